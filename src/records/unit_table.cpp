// Units: opening, closing and the file system calls behind reading and writing.

#include "records/unit_table.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/file_facts.h"
#include "records/run_end.h"
#include "records/units.h"

namespace kestro {
namespace {

using detail::Access;
using detail::kFileNameCapacity;
using detail::kReadBlockBytes;
using detail::ReadBuffer;
using detail::Unit;

// Room for a partial record plus one block, the smallest buffer that can take a whole block.
constexpr std::size_t kInitialReadCapacity = 2 * kReadBlockBytes;
constexpr int kStandardOutput = 1;
constexpr mode_t kCreateMode = 0666;  // before the umask, like any other program's new file

Unit makeUnit(int number) {
    Unit unit;
    unit.number = number;
    return unit;
}

Unit gUnits[] = {makeUnit(kListUnit), makeUnit(kTrackUnit), makeUnit(kOutputUnit)};

bool isPermissionRefusal(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

int openFailureNumber(int error) {
    switch (error) {
        case ENOENT:
            return kFileNotFound;
        case ENAMETOOLONG:
            return kFileNameError;
        case EACCES:
        case EPERM:
        case EROFS:
            return kPermissionDenied;
        case ENXIO:
        case ENODEV:
            return kNoSuchDevice;
        default:
            return kOpenFailure;
    }
}

bool isBlankOrNul(char c) {
    return c == ' ' || c == '\0';
}

// Leading blanks, then trailing blanks and NUL bytes are dropped: a field of blanks and NUL
// bytes alone is an empty name. The end is scanned one byte at a time: looking each byte up in
// a set of two cost as much as the rest of the open.
std::string_view trimName(std::string_view name) {
    const std::size_t first = name.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    std::size_t end = name.size();
    while (end > first && isBlankOrNul(name[end - 1])) {
        --end;
    }
    return name.substr(first, end - first);
}

void appendName(Unit& unit, std::string_view text) {
    const std::size_t room = kFileNameCapacity - unit.fileNameLength;
    const std::size_t length = text.size() < room ? text.size() : room;
    std::memcpy(unit.fileName + unit.fileNameLength, text.data(), length);
    unit.fileNameLength += length;
}

// The working directory followed by "/", asked for once: the tool never changes its working
// directory, so every relative name of the run is taken against the same folder. Empty when
// the system cannot name it.
std::string_view workingFolder() {
    static char folder[kFileNameCapacity];
    static const std::size_t length = [] {
        if (::getcwd(folder, kFileNameCapacity - 1) == nullptr) {
            return std::size_t{0};
        }
        std::size_t folderLength = std::strlen(folder);
        if (folderLength == 0 || folder[folderLength - 1] != '/') {
            folder[folderLength++] = '/';
        }
        return folderLength;
    }();
    return {folder, length};
}

// The absolute form of the name, for failure reports: the working directory, "/" and the
// name as it stands, without removing "." or ".." steps.
void setFileName(Unit& unit, std::string_view name) {
    unit.fileNameLength = 0;
    if (name.empty()) {
        return;
    }
    if (name.front() != '/') {
        appendName(unit, workingFolder());
    }
    appendName(unit, name);
}

void ensureReadBuffer(Unit& unit) {
    ReadBuffer& input = unit.input;
    if (input.bytes == nullptr) {
        input.bytes = new (std::nothrow) char[kInitialReadCapacity];
        if (input.bytes == nullptr) {
            reportFailure(kInsufficientMemory, unit.number, 0);
        }
        input.capacity = kInitialReadCapacity;
    }
    input.begin = input.end = input.scanned = 0;
    input.fileEnded = false;
}

int openReadWriteOrReadOnly(const char* path, Access& access, int& error) {
    access = Access::readWrite;
    int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, kCreateMode);
    if (fd >= 0 || !isPermissionRefusal(errno)) {
        error = errno;
        return fd;
    }
    const int refusal = errno;
    access = Access::readOnly;
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
    error = errno;
    // A file that does not exist and could not be created was refused, not missing.
    if (fd < 0 && (error == ENOENT || isPermissionRefusal(error))) {
        error = refusal;
    }
    return fd;
}

void growReadBuffer(Unit& unit) {
    ReadBuffer& input = unit.input;
    const std::size_t capacity = input.capacity * 2;
    char* bytes = capacity > input.capacity ? new (std::nothrow) char[capacity] : nullptr;
    if (bytes == nullptr) {
        reportFailure(kInputRecordTooLong, unit.number, 0);
    }
    std::memcpy(bytes, input.bytes + input.begin, input.end - input.begin);
    delete[] input.bytes;
    input.bytes = bytes;
    input.capacity = capacity;
    input.end -= input.begin;
    input.begin = 0;
}

// Makes room for one more block after the bytes not yet taken.
void makeRoomForBlock(Unit& unit) {
    ReadBuffer& input = unit.input;
    if (input.capacity - input.end >= kReadBlockBytes) {
        return;
    }
    if (input.begin > 0) {
        std::memmove(input.bytes, input.bytes + input.begin, input.end - input.begin);
        input.end -= input.begin;
        input.begin = 0;
    }
    while (input.capacity - input.end < kReadBlockBytes) {
        growReadBuffer(unit);
    }
}

bool isWouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

// A console or FIFO handed over in non-blocking mode refuses a write while its reader lags;
// the record still goes out whole once there is room.
bool waitUntilWritable(int fd) {
    pollfd writable{fd, POLLOUT, 0};
    return ::poll(&writable, 1, -1) >= 0 || errno == EINTR;
}

// A failed cut is reported only when the write itself went through: a write failure is
// reported anyway, with its own reason.
void cutAfterWrittenBytes(const Unit& unit, bool reportCutFailure) {
    if (::ftruncate(unit.fd, static_cast<off_t>(unit.written)) != 0 && reportCutFailure) {
        reportFailure(kErrorDuringWrite, unit.number, errno);
    }
}

void closeEntry(Unit& unit) {
    if (unit.open) {
        if (!unit.openDeferred) {
            ::close(unit.fd);
        }
        unit.open = false;
        unit.openDeferred = false;
        unit.fd = -1;
    }
}

// What kind of file a name stands for, asked before the open: a FIFO must not be opened
// before its first use, and only a regular file has an end to cut.
enum class FileKind { regular, fifo, other };

FileKind kindOfFile(const char* path) {
    struct stat status {};
    if (::stat(path, &status) != 0) {
        // A file that is not there yet is created by the open as a regular file.
        return errno == ENOENT ? FileKind::regular : FileKind::other;
    }
    if (S_ISFIFO(status.st_mode)) {
        return FileKind::fifo;
    }
    return S_ISREG(status.st_mode) ? FileKind::regular : FileKind::other;
}

// Opens a FIFO unit for the direction of its first use (O_RDONLY or O_WRONLY). The open waits
// for the other end, so the lock is released meanwhile.
void openDeferredFifo(Unit& unit, int direction, detail::RecordGuard& lock) {
    if (!unit.openDeferred) {
        return;
    }
    lock.unlock();
    int fd = -1;
    do {
        fd = ::open(unit.path, direction | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    const int error = errno;
    lock.lock();
    if (fd < 0) {
        reportFailure(openFailureNumber(error), unit.number, error);
    }
    unit.fd = fd;
    unit.openDeferred = false;
}

// A name no file system takes: 43, with the system's error when it is too long.
int nameFailure(std::string_view trimmed, int& osError) {
    osError = 0;
    // No file system accepts a NUL byte inside a name.
    if (trimmed.find('\0') != std::string_view::npos) {
        return kFileNameError;
    }
    if (trimmed.size() >= kFileNameCapacity) {
        osError = ENAMETOOLONG;
        return kFileNameError;
    }
    return 0;
}

void copyPath(Unit& unit, std::string_view trimmed) {
    // An empty name has no bytes behind it.
    std::copy_n(trimmed.data(), trimmed.size(), unit.path);
    unit.path[trimmed.size()] = '\0';
}

// Everything an open does before it asks the system: the unit's file name for reports, its
// read buffer, its state, and the name to open by. Ends the run with 43 for a name no file
// system takes.
Unit& prepareUnit(int number, std::string_view name) {
    Unit& unit = detail::unitEntry(number);
    const std::string_view trimmed = trimName(name);
    setFileName(unit, trimmed);
    ensureReadBuffer(unit);
    unit.atEnd = false;
    unit.written = 0;
    unit.cutPending = false;
    unit.openDeferred = false;
    int error = 0;
    if (const int failure = nameFailure(trimmed, error); failure != 0) {
        reportFailure(failure, number, error);
    }
    copyPath(unit, trimmed);
    return unit;
}

}  // namespace

namespace detail {

int writeWhole(int fd, std::string_view bytes, std::int64_t& written) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR || (isWouldBlock(errno) && waitUntilWritable(fd))) {
                continue;
            }
            return errno;
        }
        written += count;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return 0;
}

RecordMutex& recordLock() {
    static RecordMutex lock;
    return lock;
}

Unit& unitEntry(int number) {
    for (Unit& unit : gUnits) {
        if (unit.number == number) {
            return unit;
        }
    }
    // The tool uses units 10, 20 and 30 only; anything else is a fault in the tool itself.
    std::abort();
}

bool fillReadBuffer(Unit& unit, RecordGuard& lock) {
    ReadBuffer& input = unit.input;
    if (input.fileEnded) {
        return false;
    }
    openDeferredFifo(unit, O_RDONLY, lock);
    makeRoomForBlock(unit);
    const int fd = unit.fd;
    char* destination = input.bytes + input.end;
    lock.unlock();
    ssize_t got = 0;
    do {
        got = ::read(fd, destination, kReadBlockBytes);
    } while (got < 0 && errno == EINTR);
    const int error = errno;
    lock.lock();
    if (got < 0) {
        reportFailure(kErrorDuringRead, unit.number, error);
    }
    if (got == 0) {
        input.fileEnded = true;
        return false;
    }
    input.end += static_cast<std::size_t>(got);
    return true;
}

void writeUnitBytes(int number, std::string_view bytes, RecordGuard& lock) {
    if (number == kConsoleUnit) {
        std::int64_t written = 0;
        if (const int error = detail::writeWhole(kStandardOutput, bytes, written); error != 0) {
            reportFailure(kErrorDuringWrite, number, error);
        }
        return;
    }
    Unit& unit = unitEntry(number);
    if (unit.access == Access::readOnly) {
        reportFailure(kWriteToReadOnlyFile, number, 0);
    }
    openDeferredFifo(unit, O_WRONLY, lock);
    const int error = detail::writeWhole(unit.fd, bytes, unit.written);
    // Also when the first write stops short (a full disk), the file is cut after what it took:
    // the old bytes behind it must not pass for records of this run.
    if (unit.cutPending) {
        unit.cutPending = false;
        cutAfterWrittenBytes(unit, error == 0);
    }
    if (error != 0) {
        reportFailure(kErrorDuringWrite, number, error);
    }
}

void closeAllUnits() {
    for (Unit& unit : gUnits) {
        closeEntry(unit);
    }
}

}  // namespace detail

void guardStandardStreams() {
    constexpr int kStandardStreams = 3;
    for (int fd = 0; fd < kStandardStreams; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            // The lowest free descriptor is this one, since those below it are open.
            static_cast<void>(::open("/dev/null", O_RDWR));
        }
    }
}

void openUnit(int number, std::string_view name) {
    std::unique_lock lock(detail::recordLock());
    Unit& unit = prepareUnit(number, name);
    const FileKind kind = kindOfFile(unit.path);
    if (kind == FileKind::fifo) {
        unit.access = Access::readWrite;
        unit.openDeferred = true;
        unit.open = true;
        return;
    }

    // Opening a special file may block until a peer appears; an interrupt must still get in.
    lock.unlock();
    Access access = Access::readWrite;
    int error = 0;
    const int fd = openReadWriteOrReadOnly(unit.path, access, error);
    lock.lock();
    if (fd < 0) {
        reportFailure(openFailureNumber(error), number, error);
    }
    unit.cutPending = kind == FileKind::regular;
    unit.fd = fd;
    unit.access = access;
    unit.open = true;
}

void openUnitForReading(int number, std::string_view name) {
    std::unique_lock lock(detail::recordLock());
    Unit& unit = prepareUnit(number, name);
    int error = 0;
    const int fd = platform::openForReading(unit.path, error);
    if (fd < 0) {
        reportFailure(openFailureNumber(error), number, error);
    }
    unit.fd = fd;
    unit.access = Access::readOnly;
    unit.open = true;
}

OpenForecast forecastOpen(int number, std::string_view name) {
    std::lock_guard lock(detail::recordLock());
    Unit& unit = detail::unitEntry(number);
    const std::string_view trimmed = trimName(name);
    setFileName(unit, trimmed);
    OpenForecast forecast;
    forecast.failure = nameFailure(trimmed, forecast.osError);
    if (forecast.failure != 0) {
        return forecast;
    }
    copyPath(unit, trimmed);
    const platform::FileFacts facts = platform::fileFactsOf(unit.path);
    forecast.kind = facts.kind;
    forecast.key = facts.key;
    int error = facts.osError;
    switch (forecast.kind) {
        case platform::FileKind::unknown:
            break;
        case platform::FileKind::missing:
            // The open creates a missing file; an empty name is refused as not found.
            error = trimmed.empty() ? ENOENT : platform::creationError(unit.path);
            break;
        case platform::FileKind::directory:
            error = EISDIR;
            break;
        case platform::FileKind::socket:
            error = ENXIO;
            break;
        case platform::FileKind::regular:
            forecast.readOnly = !platform::mayWrite(unit.path);
            // Refused for writing and again for reading only: the refusal is the first one's.
            error = forecast.readOnly && !platform::mayRead(unit.path) ? EACCES : 0;
            break;
        case platform::FileKind::fifo:
        case platform::FileKind::device:
            break;
    }
    if (error != 0) {
        forecast.failure = openFailureNumber(error);
        forecast.osError = error;
    }
    return forecast;
}

std::string_view fileNameOf(std::string_view field) {
    return trimName(field);
}

void closeUnit(int number) {
    std::lock_guard lock(detail::recordLock());
    closeEntry(detail::unitEntry(number));
}

std::string_view unitFileName(int number) {
    if (number == kConsoleUnit) {
        return kConsoleFileName;
    }
    if (number == kTextTargetUnit) {
        return kTextTargetFileName;
    }
    for (const Unit& unit : gUnits) {
        if (unit.number == number) {
            return {unit.fileName, unit.fileNameLength};
        }
    }
    return {};  // a failure that concerns no unit, such as memory for the run's tables
}

}  // namespace kestro
