#include <sys/mman.h>

#include <cstdlib>

#include "faults/heap_blocks.h"

namespace kestro::testing {
namespace {

// Blocks of this size and more (the point pool, a whole output file of the in-memory platform)
// are aligned to large pages and advised into them: every run starts in a fresh copy of the
// test, and filling megabytes of small pages there cost more than the run itself.
constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

}  // namespace

void* allocateBlock(std::size_t bytes) {
    if (bytes < kLargePageBytes) {
        return std::malloc(bytes);
    }
    const std::size_t rounded = (bytes + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
    void* block = std::aligned_alloc(kLargePageBytes, rounded);
    if (block != nullptr) {
        ::madvise(block, rounded, MADV_HUGEPAGE);
    }
    return block;
}

void releaseBlock(void* block) {
    std::free(block);
}

}  // namespace kestro::testing
