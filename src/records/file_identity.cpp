/*
 * Carries file kinds and file keys across between the platform's types and the records layer's
 * own. Keys come in through fileKeyOf and go back through platformKey whenever two are compared,
 * because the comparison itself is the platform's. Hashing stays on this side and asks the
 * platform only for the hash of a name.
 */
#include "records/file_identity.h"

#include <cstdint>

#include "platform/file_facts.h"
#include "records/file_identity_of.h"

namespace kestro {
namespace {

// The kinds of keys stand in the same order on both sides: a key goes across as it is.
using PlatformKeyKind = platform::FileKey::Kind;
// The casts in platformKey and fileKeyOf rest on this: reordering one enum alone stops the build
// instead of changing one kind into another.
static_assert(static_cast<int>(PlatformKeyKind::nothing) ==
                  static_cast<int>(FileKey::Kind::nothing) &&
              static_cast<int>(PlatformKeyKind::file) == static_cast<int>(FileKey::Kind::file) &&
              static_cast<int>(PlatformKeyKind::nameInFolder) ==
                  static_cast<int>(FileKey::Kind::nameInFolder));

platform::FileKey platformKey(const FileKey& key) {
    return {static_cast<PlatformKeyKind>(static_cast<std::uint8_t>(key.kind)), key.volume,
            key.fileIndex, key.leafStart, key.leafLength};
}

}  // namespace

namespace detail {

FileKind fileKindOf(platform::FileKind kind) {
    switch (kind) {
        case platform::FileKind::missing:
            return FileKind::missing;
        case platform::FileKind::regular:
            return FileKind::regular;
        case platform::FileKind::fifo:
            return FileKind::fifo;
        case platform::FileKind::device:
            return FileKind::device;
        case platform::FileKind::directory:
            return FileKind::directory;
        case platform::FileKind::other:
            return FileKind::other;
        case platform::FileKind::unknown:
            break;
    }
    return FileKind::unknown;
}

FileKey fileKeyOf(const platform::FileKey& key) {
    return {static_cast<FileKey::Kind>(static_cast<std::uint8_t>(key.kind)), key.volume,
            key.fileIndex, key.leafStart, key.leafLength};
}

}  // namespace detail

std::uint64_t hashFileKey(const FileKey& key, std::string_view name) {
    switch (key.kind) {
        case FileKey::Kind::nothing:
            return platform::hashNameInFolder(name);
        case FileKey::Kind::file:
            // The product wraps modulo 2^64; the multiplier is odd, so two volumes with the same
            // file index still get different hashes.
            return (key.volume * 0x9E3779B97F4A7C15ULL) ^ key.fileIndex;
        case FileKey::Kind::nameInFolder:
            break;
    }
    // Needs the very name the key was made from: with leafStart 2 and leafLength 5, "a/b.txt"
    // contributes the hash of "b.txt". A leafStart beyond the end of the name makes substr throw.
    return ((key.volume * 0x9E3779B97F4A7C15ULL) ^ key.fileIndex) +
           platform::hashNameInFolder(name.substr(key.leafStart, key.leafLength)) * 31;
}

int compareFileKeys(const FileKey& a, std::string_view nameA, const FileKey& b,
                    std::string_view nameB) {
    return platform::compareFileKeys(platformKey(a), nameA, platformKey(b), nameB);
}

}  // namespace kestro
