// The table of units, shared by the units (units.cpp), record input and record output.
// Not for use outside src/records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/files.h"
#include "records/record_lock.h"

namespace kestro::detail {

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
