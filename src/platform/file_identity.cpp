// File identity, the same on every platform but for how names in a folder compare.

#include "platform/file_identity.h"

#include "platform/file_facts.h"

namespace kestro::platform {

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.kind == b.kind && a.volume == b.volume && a.index == b.index &&
           (a.kind == FileIdentity::Kind::file || compareNamesInFolder(a.leaf, b.leaf) == 0);
}

std::uint64_t hashOf(const FileIdentity& id) {
    std::uint64_t hash = (id.volume * 0x9E3779B97F4A7C15ULL) ^ id.index;
    if (id.kind != FileIdentity::Kind::file) {
        hash ^= hashNameInFolder(id.leaf) * 0xC2B2AE3D27D4EB4FULL;
    }
    return hash ^ (hash >> 29);
}

}  // namespace kestro::platform
