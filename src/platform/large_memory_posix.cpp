#include <sys/mman.h>

#include <cstdlib>

#include "platform/large_memory.h"

namespace kestro::platform {
namespace {

// The size of a large page; a block is aligned to it and sized in whole large pages, so that
// none of it falls outside them.
constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

}  // namespace

void* allocateLargeBlock(std::size_t bytes) {
    const std::size_t rounded = (bytes + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
    void* block = std::aligned_alloc(kLargePageBytes, rounded);
    if (block != nullptr) {
        // Only advice: where large pages are not offered, the block works with small ones.
        ::madvise(block, rounded, MADV_HUGEPAGE);
    }
    return block;
}

void releaseLargeBlock(void* block) {
    std::free(block);
}

}  // namespace kestro::platform
