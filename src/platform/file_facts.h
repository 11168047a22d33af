// Facts about files that the check's view asks of the operating system: what a name stands
// for, which file it is (file_identity.h), whether the run's open of it would be granted or
// could create it, and the view's own open, for reading only.
//
// Nothing here creates, cuts or writes a file. The run itself never uses this interface.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/files.h"

namespace kestro::platform {

// Which file a name stands for: the one definition of it, by which the check's view
// (check_view.h) keeps its files and tells two names of one file apart. The facts below make it
// from the system's answers; nothing above the seam sees it: the view hands up a number per
// file instead (view_facts.h).
struct FileIdentity {
    enum class Kind : std::uint8_t {
        spelling,      // a name whose folder does not exist, or that the system cannot resolve
        file,          // an existing file, by its volume and its number there
        nameInFolder,  // a missing file, by the folder that would hold it and its last step
    };
    Kind kind = Kind::spelling;
    std::uint64_t volume = 0;  // file, nameInFolder: the volume (device) of the file or folder
    std::uint64_t index = 0;   // file, nameInFolder: the number (inode) of the file or folder
    // nameInFolder: the last step a create would make; spelling: the whole name. Its bytes
    // belong to whoever made the identity, and must stay while it is compared.
    std::string_view leaf;
};

// Opens the existing file `path` for reading only: never created, never cut, and the open
// never waits for the other end of a FIFO. The check's view reads a file's bytes through it.
// REQUIRES: the caller has asked fileFactsOf first and opens only a regular file; a FIFO or a
// device is never opened, since opening or reading one may take data that belongs to someone
// else.
OpenResult openForReading(const char* path);

// The run's own open of the existing regular file `path` for reading and writing, but never
// creating it: the system's answer to that open of the run's, and a handle the view reads the
// file's bytes through. Nothing is written through it. REQUIRES: as for openForReading.
OpenResult openForReadingAndWriting(const char* path);

// The system's answer to a run's open of the existing `path`, of kind `kind` (fileFactsOf), for
// reading and writing, asked without creating, cutting or writing anything: for a regular file
// the access rights of the effective ids (POSIX) or the same open with OPEN_EXISTING, closed at
// once (Windows); for a folder, a socket or a name the system cannot resolve, the open itself.
// Returns 0 or the system's error code. REQUIRES: `path` is no FIFO and no device.
int probeOpen(const char* path, FileKind kind);

// The error a run's open-or-create of the missing file `path` would meet, or 0 when it would
// create it: its folder must exist, be a folder, and allow this process to add a name. A name
// that is a symbolic link to a missing file is judged where the link leads. kCreateNotAskable
// where the folder lies on a file system of the system's own (the process and kernel tables of
// POSIX systems, told by the file system's type), whose answer to a create no question gives
// without making it.
inline constexpr int kCreateNotAskable = -2;
int creationError(const char* path);

// How many more files a run started now could hold open at once, counted up to `enough`: the
// descriptors below the process's limit that no file holds yet (POSIX), or `enough` where the
// system sets no such small limit (Windows). Asked at the start, where a run holds the standard
// streams and the signal descriptor only. The process's own limit is raised as far as the
// system allows, so that the view's reads never run short where a run would not.
int descriptorsLeft(int enough);

// The system's error code for an open refused because the process holds as many files as its
// limit allows.
int tooManyOpenFilesError();

// The size up to which a run may write a file: the process's file-size limit (POSIX), or the
// largest size there is where the system sets none. A write that would go beyond it writes what
// fits, and the next one is refused with fileTooLargeError().
std::int64_t fileSizeLimit();
int fileTooLargeError();

// The room on the file system that holds (or would hold) the file `path`, as it is now: the
// bytes this process may still take there, and the size of the blocks it hands out. False when
// the system cannot tell.
bool spaceOf(const char* path, std::int64_t& freeBytes, std::int64_t& blockSize);

// The length of the existing file `path` on the disk; -1 when the system cannot tell.
std::int64_t diskSizeOf(const char* path);

// What a name stands for now, found with one question to the file system (symbolic links
// followed).
struct FileFacts {
    FileKind kind;
    int osError;  // the system's error that came with `unknown`, else 0
    // An existing file by its volume and number; a missing one by its folder and the last step
    // a create would make, after the symbolic links the name leads through; a name whose folder
    // does not exist by its spelling. The last step lies in the name or in a buffer that the
    // next call reuses.
    FileIdentity identity;
};

// The facts of `path` (NUL-terminated).
FileFacts fileFactsOf(const char* path);

// How the file system orders two last steps of names in one folder: byte for byte on POSIX
// systems, without case on Windows. Negative, 0 or positive.
int compareNamesInFolder(std::string_view a, std::string_view b);

// A hash of a last step that agrees with compareNamesInFolder: names it takes for one have one
// hash.
std::uint64_t hashNameInFolder(std::string_view leaf);

// How the system takes the last step of a name: whether two spellings that differ in the case
// of a letter name two files (POSIX systems) or one (Windows), and whether trailing dots and
// blanks are part of the name (POSIX systems) or dropped (Windows).
bool namesTellCaseApart();
bool namesKeepTrailingDotsAndBlanks();

// Called with the last step of each name a folder holds, and `context`.
using FolderNameVisit = void (*)(void* context, std::string_view name);

// Hands every name that the working folder holds, but "." and "..", to `visit`, in the
// system's order. The one listing of a folder the tool makes: a check does it when the list
// file is missing, to name the files whose names are like it. Returns 0 or the system's error
// code; names handed before an error stay handed.
int listWorkingFolder(FolderNameVisit visit, void* context);

// True when `a` and `b` stand for the same file: last steps in one folder, and spellings, are
// compared as the file system compares names (byte for byte here; without case on Windows).
inline bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.kind == b.kind && a.volume == b.volume && a.index == b.index &&
           (a.kind == FileIdentity::Kind::file || compareNamesInFolder(a.leaf, b.leaf) == 0);
}

// A hash that agrees with sameFile: identities of one file have one hash.
inline std::uint64_t hashOf(const FileIdentity& id) {
    std::uint64_t hash = (id.volume * 0x9E3779B97F4A7C15ULL) ^ id.index;
    if (id.kind != FileIdentity::Kind::file) {
        hash ^= hashNameInFolder(id.leaf) * 0xC2B2AE3D27D4EB4FULL;
    }
    return hash ^ (hash >> 29);
}

}  // namespace kestro::platform
