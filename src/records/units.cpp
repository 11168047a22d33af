// Units: opening, closing and the file system calls behind reading and writing.

#include "records/units.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "platform/file_system.h"
#include "platform/standard_streams.h"
#include "platform/system_errors.h"
#include "records/failure_report.h"
#include "records/unit_table.h"

namespace kestro {
namespace {

using detail::Access;
using detail::kFileNameCapacity;
using detail::kReadBlockBytes;
using detail::ReadBuffer;
using detail::Unit;

// Room for a partial record plus one block, the smallest buffer that can take a whole block.
constexpr std::size_t kInitialReadCapacity = 2 * kReadBlockBytes;

Unit makeUnit(int number) {
    Unit unit;
    unit.number = number;
    return unit;
}

Unit gUnits[] = {makeUnit(kListUnit), makeUnit(kTrackUnit), makeUnit(kOutputUnit)};

int failureNumberOf(platform::OpenFault fault) {
    switch (fault) {
        case platform::OpenFault::fileNotFound:
            return kFileNotFound;
        case platform::OpenFault::nameError:
            return kFileNameError;
        case platform::OpenFault::permissionDenied:
            return kPermissionDenied;
        case platform::OpenFault::noSuchDevice:
            return kNoSuchDevice;
        case platform::OpenFault::openFailure:
            break;
    }
    return kOpenFailure;
}

[[noreturn]] void reportOpenRefusal(const Unit& unit, int error) {
    reportFailure(failureNumberOf(platform::classifyOpenRefusal(error, unit.path)), unit.number,
                  error);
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
    // copy_n, not memcpy: an absolute name has an empty prefix with no bytes behind it at all.
    std::copy_n(text.data(), length, unit.fileName + unit.fileNameLength);
    unit.fileNameLength += length;
}

// The absolute form of the name, for failure reports: the working folder and a separator in
// front where the name needs them, and the name as it stands, without removing "." or ".."
// steps.
void setFileName(Unit& unit, std::string_view name) {
    unit.fileNameLength = 0;
    if (name.empty()) {
        return;
    }
    appendName(unit, platform::fileSystem().absoluteNamePrefix(name));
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

platform::FileHandle openReadWriteOrReadOnly(const char* path, Access& access, int& error) {
    access = Access::readWrite;
    platform::OpenResult opened =
        platform::fileSystem().open(path, platform::OpenMode::readWriteCreate);
    if (opened.file != platform::kNoFile || !platform::isPermissionRefusal(opened.error)) {
        error = opened.error;
        return opened.file;
    }
    const int refusal = opened.error;
    access = Access::readOnly;
    opened = platform::fileSystem().open(path, platform::OpenMode::readOnly);
    error = opened.error;
    // A file that does not exist and could not be created was refused, not missing.
    if (opened.file == platform::kNoFile &&
        (platform::isMissingFile(error) || platform::isPermissionRefusal(error))) {
        error = refusal;
    }
    return opened.file;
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

// A failed cut is reported only when the write itself went through: a write failure is
// reported anyway, with its own reason.
void cutAfterWrittenBytes(const Unit& unit, bool reportCutFailure) {
    if (const int error = platform::fileSystem().cut(unit.file, unit.written);
        error != 0 && reportCutFailure) {
        reportFailure(kErrorDuringWrite, unit.number, error);
    }
}

// Returns the system's answer to the close: 0, or its error code.
int closeEntry(Unit& unit) {
    int error = 0;
    if (unit.open) {
        if (!unit.openDeferred) {
            error = platform::fileSystem().close(unit.file);
        }
        unit.open = false;
        unit.openDeferred = false;
        unit.file = platform::kNoFile;
    }
    return error;
}

// Opens a FIFO unit for the direction of its first use (readOnly or writeOnly). The open waits
// for the other end, so the lock is released meanwhile.
void openDeferredFifo(Unit& unit, platform::OpenMode direction, detail::RecordGuard& lock) {
    if (!unit.openDeferred) {
        return;
    }
    lock.unlock();
    const platform::OpenResult opened = platform::fileSystem().open(unit.path, direction);
    lock.lock();
    if (opened.file == platform::kNoFile) {
        reportOpenRefusal(unit, opened.error);
    }
    unit.file = opened.file;
    unit.openDeferred = false;
}

// A name no file system takes: 43, with the system's error when it is too long; or one the
// system keeps for a device: 42.
int nameFailure(std::string_view trimmed, int& osError) {
    osError = 0;
    // No file system accepts a NUL byte inside a name.
    if (trimmed.find('\0') != std::string_view::npos) {
        return kFileNameError;
    }
    if (trimmed.size() >= kFileNameCapacity) {
        osError = platform::fileSystem().nameTooLongError();
        return kFileNameError;
    }
    // Reading the console or a printer as a track file is never what a user means.
    if (platform::fileSystem().namesReservedDevice(trimmed)) {
        return kNoSuchDevice;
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
// system takes, and 42 for a name the system keeps for a device.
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
    openDeferredFifo(unit, platform::OpenMode::readOnly, lock);
    makeRoomForBlock(unit);
    const platform::FileHandle file = unit.file;
    char* destination = input.bytes + input.end;
    lock.unlock();
    int error = 0;
    const std::int64_t got = platform::fileSystem().read(file, destination, kReadBlockBytes, error);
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
        if (const int error = writeConsoleBytes(bytes); error != 0) {
            reportFailure(kErrorDuringWrite, number, error);
        }
        return;
    }
    Unit& unit = unitEntry(number);
    if (unit.access == Access::readOnly) {
        reportFailure(kWriteToReadOnlyFile, number, 0);
    }
    openDeferredFifo(unit, platform::OpenMode::writeOnly, lock);
    const int error = platform::fileSystem().writeWhole(unit.file, bytes, unit.written);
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

}  // namespace detail

void closeAllUnits() {
    // The run ends anyway, with its own report or status; nothing is left to report to.
    static_cast<void>(detail::flushConsoleBlock());
    for (Unit& unit : gUnits) {
        static_cast<void>(closeEntry(unit));
    }
}

void gatherConsoleRecords(bool gather) {
    const detail::RecordGuard lock(detail::recordLock());
    if (const int error = detail::gatherConsoleBytes(gather); error != 0) {
        reportFailure(kErrorDuringWrite, kConsoleUnit, error);
    }
}

void flushConsoleRecords() {
    const detail::RecordGuard lock(detail::recordLock());
    if (const int error = detail::flushConsoleBlock(); error != 0) {
        reportFailure(kErrorDuringWrite, kConsoleUnit, error);
    }
}

void guardStandardStreams() {
    platform::standardStreams().guard();
}

int enterFolder(const char* name) {
    return platform::enterFolder(name);
}

void openUnit(int number, std::string_view name) {
    std::unique_lock lock(detail::recordLock());
    Unit& unit = prepareUnit(number, name);
    // Asked before the open: a FIFO must not be opened before its first use, and only a
    // regular file (or one the open creates) has an end to cut.
    const platform::FileKind kind = platform::fileSystem().kindOf(unit.path);
    if (kind == platform::FileKind::fifo) {
        unit.access = Access::readWrite;
        unit.openDeferred = true;
        unit.open = true;
        return;
    }

    // Opening a special file may block until a peer appears; an interrupt must still get in.
    lock.unlock();
    Access access = Access::readWrite;
    int error = 0;
    const platform::FileHandle file = openReadWriteOrReadOnly(unit.path, access, error);
    lock.lock();
    if (file == platform::kNoFile) {
        reportOpenRefusal(unit, error);
    }
    // A file whose kind the system could not tell is cut like a regular one: old bytes left
    // behind the new records would pass for this run's. A file that refuses the cut ends the
    // run with 38.
    unit.cutPending = kind == platform::FileKind::regular || kind == platform::FileKind::missing ||
                      kind == platform::FileKind::unknown;
    unit.file = file;
    unit.access = access;
    unit.open = true;
}

std::string_view fileNameOf(std::string_view field) {
    return trimName(field);
}

bool namesInAnsiCodePage() {
    return platform::fileSystem().namesInAnsiCodePage();
}

void closeUnit(int number) {
    std::lock_guard lock(detail::recordLock());
    Unit& unit = detail::unitEntry(number);
    const bool recordsWritten = unit.open && unit.written > 0;
    // A file system may take records at the write and fail to keep them only at the close (a
    // delayed write, a quota met on a network share); the run must not end as if they were
    // kept. A file only read has nothing to lose.
    if (const int error = closeEntry(unit); error != 0 && recordsWritten) {
        reportFailure(kErrorDuringWrite, number, error);
    }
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

namespace detail {

RecordMutex& recordLock() {
    static RecordMutex lock;
    return lock;
}

namespace {

// Large enough for a few hundred entry lines, small enough that a long check shows its lines
// as it goes.
constexpr std::size_t kBlockBytes = 1 << 15;

char gBlock[kBlockBytes];
std::size_t gBlockUsed = 0;
bool gGathering = false;

}  // namespace

int writeConsoleBytes(std::string_view bytes) {
    if (!gGathering) {
        return platform::standardStreams().writeOutput(bytes);
    }
    if (kBlockBytes - gBlockUsed < bytes.size()) {
        if (const int error = flushConsoleBlock(); error != 0) {
            return error;
        }
        if (bytes.size() > kBlockBytes) {
            return platform::standardStreams().writeOutput(bytes);
        }
    }
    std::copy_n(bytes.data(), bytes.size(), gBlock + gBlockUsed);
    gBlockUsed += bytes.size();
    return 0;
}

int gatherConsoleBytes(bool gather) {
    gGathering = gather;
    return gather ? 0 : flushConsoleBlock();
}

int flushConsoleBlock() {
    const std::string_view block(gBlock, gBlockUsed);
    gBlockUsed = 0;
    return block.empty() ? 0 : platform::standardStreams().writeOutput(block);
}

}  // namespace detail

}  // namespace kestro
