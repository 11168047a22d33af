// Which file a name stands for: the one definition of it, by which the check's view
// (check_view.h) keeps its files and tells two names of one file apart. The file facts
// (file_facts.h) make it from the system's answers; nothing above the seam sees it: the view
// hands up a number per file instead (view_facts.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace kestro::platform {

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

// True when `a` and `b` stand for the same file: last steps in one folder, and spellings, are
// compared as the file system compares names (byte for byte here; without case on Windows).
bool sameFile(const FileIdentity& a, const FileIdentity& b);

// A hash that agrees with sameFile: identities of one file have one hash.
std::uint64_t hashOf(const FileIdentity& id);

}  // namespace kestro::platform
