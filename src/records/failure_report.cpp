// The failure report and the other reports that end the run.

#include "records/failure_report.h"

#include <chrono>
#include <cstdlib>
#include <span>
#include <thread>

#include "platform/process.h"
#include "platform/standard_streams.h"
#include "platform/system_errors.h"
#include "records/bounded_text.h"
#include "records/run_end.h"
#include "records/unit_table.h"
#include "records/units.h"

namespace kestro {
namespace {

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

// How long an interrupt waits for a record being written, and a failure for an interrupt that
// is on its way.
constexpr auto kInterruptWaitForRecord = std::chrono::seconds(1);
constexpr auto kFailureWaitForInterrupt = std::chrono::seconds(5);

ListingAppender gListingAppender = nullptr;
InterruptProbe gInterruptProbe = nullptr;
FailureCatcher gFailureCatcher = nullptr;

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

// Fills "%d" with `number` and "%s" with `text`, in order.
void appendFilled(BoundedText& line, std::string_view pattern, int number, std::string_view text) {
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        if (pattern[at] == '%' && at + 1 < pattern.size() &&
            (pattern[at + 1] == 'd' || pattern[at + 1] == 's')) {
            pattern[++at] == 'd' ? line.appendDecimal(number) : line.append(text);
        } else {
            line.append(pattern.substr(at, 1));
        }
    }
}

// Only a message with a file name in its text asks the unit for one: a failure such as no
// memory for the run's tables concerns no unit.
bool namesFile(const FailureMessage& message) {
    return message.text.find("%s") != std::string_view::npos;
}

void appendMessage(BoundedText& line, const FailureMessage& message, int unit,
                   std::string_view fillText) {
    line.append(severityPrefix(message.severity));
    line.append(" (");
    line.appendDecimal(message.number);
    line.append("): ");
    appendFilled(line, message.text, unit, fillText);
}

void appendMessageLine(BoundedText& line, const FailureMessage& message, int unit,
                       std::string_view fillText) {
    appendMessage(line, message, unit, fillText);
    line.append("\r\n");
}

// The standard error is a text stream: every LF goes out as CR LF. The whole text goes out
// in one write request where the system allows; `scratch` has room for twice the text.
void writeToStandardError(std::string_view text, std::span<char> scratch) {
    std::size_t length = 0;
    for (const char c : text) {
        if (c == '\n') {
            scratch[length++] = '\r';
        }
        scratch[length++] = c;
    }
    // Nowhere left to report to when this fails; the exit status still tells.
    platform::standardStreams().writeError({scratch.data(), length});
}

// A failure that an interrupt brought about (a console pipe closed by the same Ctrl-C, a
// terminal that hung up) is the interrupt's to report: its thread is given the time to end
// the run with message 200.
void waitForArrivingInterrupt() {
    if (gInterruptProbe != nullptr && gInterruptProbe()) {
        std::this_thread::sleep_for(kFailureWaitForInterrupt);
    }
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

void appendFailureLine(BoundedText& line, int number, int unit) {
    const FailureMessage& message = failureMessage(number);
    appendMessage(line, message, unit, namesFile(message) ? unitFileName(unit) : "");
}

std::string_view osErrorText(int osError) {
    // Reports are built one at a time, under the record lock.
    static char text[kOsLineCapacity];
    return platform::describeError(osError, text, sizeof text);
}

void reportFailure(int number, int unit, int osError) {
    detail::RecordGuard lock(detail::recordLock());
    if (gFailureCatcher != nullptr) {
        gFailureCatcher({number, unit, osError});
        std::abort();  // a catcher must not return
    }
    waitForArrivingInterrupt();
    static char report[kOsLineCapacity + kReportLimit];
    std::size_t osLineLength = 0;
    if (osError != 0) {
        BoundedText osLine(report, 0, kOsLineCapacity);
        osLine.append("kestro: ");
        osLine.append(osErrorText(osError));
        osLine.append("\n");
        osLineLength = osLine.length();
    }
    BoundedText line(report + osLineLength, 0, kReportLimit);
    appendFailureLine(line, number, unit);
    line.append("\r\n");
    if (gListingAppender != nullptr) {
        line.setLength(gListingAppender(line.data(), line.length(), kReportLimit));
    }
    static char translated[2 * sizeof report];
    writeToStandardError({report, osLineLength + line.length()}, translated);
    endRun(number);
}

void reportUsageError(std::string_view line) {
    detail::RecordGuard lock(detail::recordLock());
    char storage[1024];
    BoundedText text(storage, 0, sizeof storage - 1);
    text.append(line);
    storage[text.length()] = '\n';
    char translated[2 * sizeof storage];
    writeToStandardError({storage, text.length() + 1}, translated);
    endRun(kUsageErrorStatus);
}

void endRunOnInterrupt(std::string_view eventName, int status, ProcessEnder ender) {
    detail::RecordGuard lock(detail::recordLock(), std::defer_lock);
    const bool recordsAtRest = lock.try_lock_for(kInterruptWaitForRecord);
    char storage[256];
    BoundedText line(storage, 0, sizeof storage);
    appendMessageLine(line, failureMessage(kConsoleInterrupt), 0, eventName);
    char translated[2 * sizeof storage];
    writeToStandardError(line.view(), translated);
    if (recordsAtRest) {
        endRun(status, ender);
    }
    // A record is stuck in a write that nobody takes; ending the process closes the files all
    // the same, and what was written before stays written.
    endProcess(status, ender);
}

void setListingAppender(ListingAppender appender) {
    gListingAppender = appender;
}

void setInterruptProbe(InterruptProbe probe) {
    gInterruptProbe = probe;
}

void setFailureCatcher(FailureCatcher catcher) {
    gFailureCatcher = catcher;
}

std::string_view manualReference() {
    return platform::manualReference();
}

std::string_view systemHelpArgument() {
    return platform::systemHelpArgument();
}

}  // namespace kestro
