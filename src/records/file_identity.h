// What a name stands for, as the records layer hands it to the check: the kind of file, and a
// key that tells the names of one file from the names of others. The layers above the records
// see files only through these, never through the platform seam.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestro {

enum class FileKind {
    missing,  // nothing of that name (yet)
    regular,
    fifo,    // a named pipe that blocks its opener until the other end comes
    device,  // a character or block device
    directory,
    other,    // a socket, or anything else the system names
    unknown,  // the system could not tell (a folder on the path that may not be entered)
};

// Which file a name stands for: an existing file by its volume and its number there, a missing
// one by the folder that would hold it and its last step, a name whose folder does not exist by
// its spelling alone. A key of zeros (FileKey{}) stands for nothing. Trivial, so that a table of
// keys for every list entry costs nothing before it is filled.
struct FileKey {
    enum class Kind : std::uint8_t { nothing, file, nameInFolder };
    Kind kind;
    std::uint64_t volume;
    std::uint64_t fileIndex;  // of the file, or of the folder that would hold it
    std::uint16_t leafStart;  // nameInFolder: the last step of the name it was made from
    std::uint16_t leafLength;
};

// A total order of keys in which two are equal exactly when they stand for the same file.
// `nameA` and `nameB` are the names the keys were made from; last steps in one folder are
// compared as the file system compares names (byte for byte on POSIX systems; without case on
// Windows). Negative, 0 or positive.
int compareFileKeys(const FileKey& a, std::string_view nameA, const FileKey& b,
                    std::string_view nameB);

// A hash of a key that agrees with compareFileKeys: keys it takes for one file have one hash.
std::uint64_t hashFileKey(const FileKey& key, std::string_view name);

}  // namespace kestro
