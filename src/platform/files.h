// Files as the operating system holds them: opening, reading, writing, cutting and closing,
// the kind of a file, the working folder and the names the system reserves (what tells two
// names of one file apart is in file_facts.h).
//
// Every name is a NUL-terminated run of bytes, passed to the system as it stands (on Windows
// in the ANSI code page, as the bytes of a list record are). No operation here reports a
// failure itself: each returns the system's error code, and the records layer decides what it
// means for the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestro::platform {

// A descriptor on POSIX systems, a handle on Windows.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

enum class OpenMode {
    // Reading and writing from the first byte; created empty when it does not exist, never
    // shortened at open. Shared with other openers for reading and writing.
    readWriteCreate,
    // An existing file, for reading only; nothing is created.
    readOnly,
    // An existing file, for writing only (the writing end of a FIFO); nothing is created.
    writeOnly,
};

struct OpenResult {
    FileHandle file = kNoFile;  // kNoFile when the system refused the open
    int error = 0;              // the system's error code for a refusal
};

// Opens `path` in `mode`. An open that waits for the other end of a FIFO waits until it comes.
OpenResult openFile(const char* path, OpenMode mode);

// Reads at most `capacity` bytes into `destination`. Returns the number of bytes read, 0 at
// the end of the file, or -1 with the system's error code in `error`.
std::int64_t readFile(FileHandle file, char* destination, std::size_t capacity, int& error);

// Writes all of `bytes`, adding what the system took to `written`; a file in non-blocking mode
// is waited for. Returns 0, or the error of the request the system refused.
int writeWhole(FileHandle file, std::string_view bytes, std::int64_t& written);

// Cuts the file off after its first `length` bytes. Returns 0 or the system's error code.
int cutFile(FileHandle file, std::int64_t length);

// Closes the file. Returns 0, or the system's error code: a file system may report a write it
// had delayed only here.
int closeFile(FileHandle file);

enum class FileKind {
    missing,  // nothing of that name (yet)
    regular,
    fifo,    // a named pipe that blocks its opener until the other end comes
    device,  // a character or block device
    directory,
    other,    // a socket, or anything else the system names
    unknown,  // the system could not tell (a folder on the path that may not be entered)
};

// What `path` stands for, without opening it.
FileKind kindOfFile(const char* path);

// Makes the folder `path` the working folder, taken relative to the working folder before.
// Only before the working folder is first asked for (workingFolder), which then names the last
// folder entered. Returns 0 or the system's error code.
int enterFolder(const char* path);

// The working folder followed by the separator, asked for once: after the folders of the
// command line are entered, the tool never changes it. Empty when the system cannot name it.
std::string_view workingFolder();

// What goes in front of `name` to give its absolute form, without normalising it: empty for
// an absolute name, the working folder (or only its drive, for a name rooted on Windows'
// current drive) otherwise.
std::string_view absoluteNamePrefix(std::string_view name);

// True when the last part of `name` is one that the system reserves for a device whatever the
// folder: on Windows CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9, COM and LPT followed by a
// superscript 1, 2 or 3, CONIN$ and CONOUT$, in any case and with any extension, compared after
// the name's conversion from the ANSI code page. Never true on POSIX systems, where devices are
// files of their own kind.
bool namesReservedDevice(std::string_view name);

// True when the system takes the bytes of a name in an ANSI code page (Windows' ANSI
// functions), false when it takes them as they stand (POSIX systems).
bool namesInAnsiCodePage();

// The error code of a name too long for the system, for the report that refuses it.
int nameTooLongError();

}  // namespace kestro::platform
