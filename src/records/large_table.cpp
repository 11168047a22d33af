#include "records/large_table.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace kestro {
namespace {

// The size of a large page; a table is aligned to it and sized in whole large pages, so that
// none of it falls outside them.
constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

}  // namespace

void* allocateLargeTable(std::size_t bytes) {
    const std::size_t rounded = (bytes + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
    void* table = std::aligned_alloc(kLargePageBytes, rounded);
    if (table == nullptr) {
        throw std::bad_alloc();
    }
    // Only advice: where large pages are not offered, the table works with small ones.
    ::madvise(table, rounded, MADV_HUGEPAGE);
    return table;
}

void LargeTableRelease::operator()(void* table) const {
    std::free(table);
}

}  // namespace kestro
