// The failure report and the one place where the run ends.

#include "records/run_end.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "records/unit_table.h"
#include "records/units.h"

namespace kestro {
namespace {

constexpr int kStandardError = 2;
// The message line and the call-stack listing together are cut to this many characters.
constexpr std::size_t kReportLimit = 16383;
// The operating system's line comes before the message line and is not part of the limit.
constexpr std::size_t kOsLineCapacity = 512;

constexpr FailureMessage kCatalogue[] = {
    {kPermissionDenied, Severity::severe, "permission to access file denied, unit %d, file %s"},
    {kInputRecordTooLong, Severity::severe, "input record too long, unit %d, file %s"},
    {kEndOfFileDuringRead, Severity::severe, "end-of-file during read, unit %d, file %s"},
    {kFileNotFound, Severity::severe, "file not found, unit %d, file %s"},
    {kOpenFailure, Severity::severe, "open failure, unit %d, file %s"},
    {kErrorDuringWrite, Severity::severe, "error during write, unit %d, file %s"},
    {kErrorDuringRead, Severity::severe, "error during read, unit %d, file %s"},
    {kInsufficientMemory, Severity::severe, "insufficient virtual memory"},
    {kNoSuchDevice, Severity::severe, "no such device, unit %d, file %s"},
    {kFileNameError, Severity::severe, "file name specification error, unit %d, file %s"},
    {kWriteToReadOnlyFile, Severity::severe, "write to READONLY file, unit %d, file %s"},
    {kListInputSyntaxError, Severity::severe, "list-directed I/O syntax error, unit %d, file %s"},
    {kOutputOverflowsRecord, Severity::severe,
     "output statement overflows record, unit %d, file %s"},
    {kConsoleInterrupt, Severity::error, "program aborting due to %s event"},
};

[[noreturn]] void exitProcess(int status) {
    ::_exit(status);
}

ListingAppender gListingAppender = nullptr;
ProcessEnder gProcessEnder = exitProcess;
bool gUnitsClosed = false;

std::string_view severityPrefix(Severity severity) {
    switch (severity) {
        case Severity::info:
            return "kestro: info";
        case Severity::warning:
            return "kestro: warning";
        case Severity::error:
            return "kestro: error";
        case Severity::severe:
            break;
    }
    return "kestro: severe";
}

// Text of bounded length, built in place; what goes beyond the capacity is cut off.
class BoundedText {
  public:
    BoundedText(char* storage, std::size_t capacity) : storage_(storage), capacity_(capacity) {}

    void append(std::string_view text) {
        const std::size_t room = capacity_ - length_;
        const std::size_t taken = text.size() < room ? text.size() : room;
        std::memcpy(storage_ + length_, text.data(), taken);
        length_ += taken;
    }
    void appendDecimal(int value) {
        char digits[16];
        char* start = digits + sizeof digits;
        auto magnitude =
            value < 0 ? 0U - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        do {
            *--start = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) {
            *--start = '-';
        }
        append({start, static_cast<std::size_t>(digits + sizeof digits - start)});
    }
    // Fills "%d" with `number` and "%s" with `text`, in order.
    void appendFilled(std::string_view pattern, int number, std::string_view text) {
        for (std::size_t at = 0; at < pattern.size(); ++at) {
            if (pattern[at] == '%' && at + 1 < pattern.size() &&
                (pattern[at + 1] == 'd' || pattern[at + 1] == 's')) {
                pattern[++at] == 'd' ? appendDecimal(number) : append(text);
            } else {
                append(pattern.substr(at, 1));
            }
        }
    }
    std::size_t length() const { return length_; }
    void setLength(std::size_t length) { length_ = length < capacity_ ? length : capacity_; }
    char* data() const { return storage_; }
    std::string_view view() const { return {storage_, length_}; }

  private:
    char* storage_;
    std::size_t capacity_;
    std::size_t length_ = 0;
};

// A message without a file part, such as 41 for the run's tables, may come with no unit.
bool namesFile(const FailureMessage& message) {
    return message.text.find("%s") != std::string_view::npos;
}

void appendMessageLine(BoundedText& line, const FailureMessage& message, int unit,
                       std::string_view fillText) {
    line.append(severityPrefix(message.severity));
    line.append(" (");
    line.appendDecimal(message.number);
    line.append("): ");
    line.appendFilled(message.text, unit, fillText);
    line.append("\r\n");
}

// The standard error is a text stream: every LF goes out as CR LF. The whole text goes out
// in one write request where the system allows.
void writeToStandardError(std::string_view text) {
    static char translated[2 * (kOsLineCapacity + kReportLimit)];
    std::size_t length = 0;
    for (const char c : text) {
        if (c == '\n') {
            translated[length++] = '\r';
        }
        translated[length++] = c;
    }
    const char* next = translated;
    while (length > 0) {
        const ssize_t written = ::write(kStandardError, next, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;  // nowhere left to report to; the exit status still tells
        }
        next += written;
        length -= static_cast<std::size_t>(written);
    }
}

[[noreturn]] void endRun(int status) {
    std::unique_lock lock(detail::recordLock());
    if (!gUnitsClosed) {
        gUnitsClosed = true;
        detail::closeAllUnits();
    }
    gProcessEnder(status);
    std::abort();  // a process ender must not return
}

}  // namespace

const FailureMessage& failureMessage(int number) {
    for (const FailureMessage& message : kCatalogue) {
        if (message.number == number) {
            return message;
        }
    }
    std::abort();
}

void reportFailure(int number, int unit, int osError) {
    std::unique_lock lock(detail::recordLock());
    static char report[kOsLineCapacity + kReportLimit];
    std::size_t osLineLength = 0;
    if (osError != 0) {
        BoundedText osLine(report, kOsLineCapacity);
        osLine.append("kestro: ");
        osLine.append(::strerror(osError));
        osLine.append("\n");
        osLineLength = osLine.length();
    }
    BoundedText line(report + osLineLength, kReportLimit);
    const FailureMessage& message = failureMessage(number);
    appendMessageLine(line, message, unit, namesFile(message) ? unitFileName(unit) : "");
    if (gListingAppender != nullptr) {
        line.setLength(gListingAppender(line.data(), line.length(), kReportLimit));
    }
    writeToStandardError({report, osLineLength + line.length()});
    endRun(number);
}

void stopRun() {
    endRun(kLimitStopStatus);
}

void finishRun() {
    endRun(kNormalEndStatus);
}

void endRunOnInterrupt(std::string_view eventName, int status) {
    std::unique_lock lock(detail::recordLock());
    char storage[256];
    BoundedText line(storage, sizeof storage);
    appendMessageLine(line, failureMessage(kConsoleInterrupt), 0, eventName);
    writeToStandardError(line.view());
    endRun(status);
}

void setListingAppender(ListingAppender appender) {
    gListingAppender = appender;
}

void setProcessEnder(ProcessEnder ender) {
    gProcessEnder = ender != nullptr ? ender : exitProcess;
}

void rearmRunEnd() {
    std::lock_guard lock(detail::recordLock());
    gUnitsClosed = false;
}

}  // namespace kestro
