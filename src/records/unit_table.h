// The table of units, shared by the units (units.cpp), record input and record output, the
// lock they all hold, and the console's blocks. Not for use outside src/records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "platform/files.h"

namespace kestro::detail {

// Every record operation and the closing of the units hold this lock, so that a console
// interrupt never closes the units half-way through a record and the closing runs once. It is
// timed: an interrupt waits only so long for a record whose write is stuck (a console pipe
// that nobody reads).
using RecordMutex = std::recursive_timed_mutex;
using RecordGuard = std::unique_lock<RecordMutex>;
RecordMutex& recordLock();

// The console's records in blocks: a check tells every list entry in a line of its own, and
// one write per line costs it more than all its other work on a small entry.

// Writes `bytes` to the standard output: at once, or into the block while the console gathers
// its records. Returns 0, or the system's error code of a write that failed.
int writeConsoleBytes(std::string_view bytes);

// Makes later console records gather into the block, or (false) go out at once again after
// what the block holds.
int gatherConsoleBytes(bool gather);

// Writes what the block holds and empties it first, so that a failure reported from here, which
// ends the run, finds nothing left to write. Returns 0, or the system's error code.
int flushConsoleBlock();

// Room for the working directory, a separator and an 80-column name.
inline constexpr std::size_t kFileNameCapacity = 4096 + 1 + 80;
inline constexpr std::size_t kReadBlockBytes = 8192;

enum class Access { readWrite, readOnly };

struct ReadBuffer {
    char* bytes = nullptr;     // allocated at the unit's first open, kept for the run
    std::size_t capacity = 0;  // doubles when one record does not fit
    std::size_t begin = 0;     // first byte not yet taken
    std::size_t end = 0;       // one past the last byte read from the file
    std::size_t scanned = 0;   // bytes from `begin` known to hold no line feed
    bool fileEnded = false;    // the file has no more bytes
};

struct Unit {
    int number = 0;
    bool open = false;
    platform::FileHandle file = platform::kNoFile;
    Access access = Access::readWrite;
    bool cutPending = false;
    bool atEnd = false;        // an end of file was met; later reads meet it again
    std::int64_t written = 0;  // bytes written since the open
    char fileName[kFileNameCapacity] = {};
    std::size_t fileNameLength = 0;
    ReadBuffer input;
    // A FIFO is opened at its first read or write, for that direction alone: were the tool to
    // hold both of its ends, it would never see the last writer close it or the reader go.
    bool openDeferred = false;
    char path[kFileNameCapacity] = {};  // the name to open it by
};

// The unit with this number. REQUIRES: `number` is 10, 20 or 30.
Unit& unitEntry(int number);

// Reads the next block of the file behind `unit` into its read buffer, growing the buffer
// when it is full. Returns false at the end of the file. The lock is released while the
// file system call blocks, so that an interrupt can end the run meanwhile.
bool fillReadBuffer(Unit& unit, RecordGuard& lock);

// Hands one record's bytes to the operating system in one write request. The lock is
// released while a FIFO waits for its reader to open it.
void writeUnitBytes(int number, std::string_view bytes, RecordGuard& lock);

}  // namespace kestro::detail
