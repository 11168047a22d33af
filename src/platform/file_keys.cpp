// The order of file keys, the same on every platform but for how names in a folder compare.

#include "platform/file_facts.h"

namespace kestro::platform {
namespace {

int compareNumbers(std::uint64_t a, std::uint64_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

int compareFileKeys(const FileKey& a, std::string_view nameA, const FileKey& b,
                    std::string_view nameB) {
    if (a.kind != b.kind) {
        return a.kind < b.kind ? -1 : 1;
    }
    if (a.kind == FileKey::Kind::nothing) {
        // A name in a folder that does not exist stands for its spelling alone.
        return compareNamesInFolder(nameA, nameB);
    }
    if (const int order = compareNumbers(a.volume, b.volume); order != 0) {
        return order;
    }
    if (const int order = compareNumbers(a.fileIndex, b.fileIndex); order != 0) {
        return order;
    }
    if (a.kind == FileKey::Kind::file) {
        return 0;
    }
    return compareNamesInFolder(nameA.substr(a.leafStart, a.leafLength),
                                nameB.substr(b.leafStart, b.leafLength));
}

}  // namespace kestro::platform
