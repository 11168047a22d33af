// Facts about files that a check asks of the operating system: what a name stands for, which
// names stand for the same file, whether the file may be read, written or created, and the
// one open a check makes, for reading only.
//
// Nothing here creates, cuts or writes a file, and nothing opens one for writing. The run
// itself never uses this interface: it has its one open mode (units.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/files.h"

namespace kestro::platform {

// Opens the existing file `path` for reading only: never created, never cut, and the open
// never waits for the other end of a FIFO. REQUIRES: the caller has asked fileFactsOf first
// and opens only a regular file; a FIFO or a device is never opened, since opening or reading
// one may take data that belongs to someone else.
OpenResult openForReading(const char* path);

// Why a run's open is known to be refused without trying it.
enum class OpenObstacle { emptyName, directory, socket, accessDenied };

// The system's error code a run's open would meet for `obstacle`.
int refusalFor(OpenObstacle obstacle);

// The error a run's open-or-create of the missing file `path` would meet, or 0 when it would
// create it: its folder must exist, be a folder, and allow this process to add a name.
int creationError(const char* path);

// Whether this process may open the existing file `path` for writing, or for reading.
bool mayWrite(const char* path);
bool mayRead(const char* path);

// What tells two names apart. A name of a file that exists stands for that file (the volume
// and the file's number on it: device and inode here, volume serial and file index on
// Windows); a name of a missing file stands for its last step in the folder that would hold
// it; a name whose folder does not exist stands for its spelling alone.
// A key of zeros (FileKey{}) stands for nothing. Trivial, so that a table of keys for every
// list entry costs nothing before it is filled.
struct FileKey {
    enum class Kind : std::uint8_t { nothing, file, nameInFolder };
    Kind kind;
    std::uint64_t volume;
    std::uint64_t fileIndex;  // of the file, or of the folder that would hold it
    std::uint16_t leafStart;  // nameInFolder: the last step of the name it was made from
    std::uint16_t leafLength;
};

// What a name stands for now, found with one question to the file system (symbolic links
// followed).
struct FileFacts {
    FileKind kind;
    int osError;  // the system's error that came with `unknown`, else 0
    FileKey key;  // made from the name, whose bytes must stay for compareFileKeys
};

// The facts of `path` (NUL-terminated).
FileFacts fileFactsOf(const char* path);

// How the file system orders two last steps of names in one folder: byte for byte on POSIX
// systems, without case on Windows. Negative, 0 or positive.
int compareNamesInFolder(std::string_view a, std::string_view b);

// A total order of keys in which two are equal exactly when they stand for the same file.
// `nameA` and `nameB` are the names the keys were made from; last steps in one folder are
// compared as the file system compares names (byte for byte here; without case on Windows).
int compareFileKeys(const FileKey& a, std::string_view nameA, const FileKey& b,
                    std::string_view nameB);

}  // namespace kestro::platform
