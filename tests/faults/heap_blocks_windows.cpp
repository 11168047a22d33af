#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "faults/heap_blocks.h"

namespace kestro::testing {
namespace {

// Blocks of this size and more are kept when given back, in lists by their size rounded up to
// a power of two, and handed out again: on Windows the faulted calls run one after the other
// inside the test program, and fresh megabytes from the system for each run (the folder loaded
// again, the output of the full-size file) cost more there than the run itself.
constexpr std::size_t kLargeBlockBytes = std::size_t{1} << 20;
constexpr int kLargestClass = 47;

struct FreeBlock {
    FreeBlock* next;
};

struct LargeBlocks {
    std::mutex lock;
    FreeBlock* free[kLargestClass + 1] = {};
};

LargeBlocks& largeBlocks() {
    static LargeBlocks instance;
    return instance;
}

std::uint32_t& sizeClassOf(void* block) {
    return static_cast<std::uint32_t*>(block)[1];
}

}  // namespace

void* allocateBlock(std::size_t bytes) {
    if (bytes < kLargeBlockBytes) {
        void* block = std::malloc(bytes);
        if (block != nullptr) {
            sizeClassOf(block) = 0;
        }
        return block;
    }
    std::uint32_t size = 20;
    while ((std::size_t{1} << size) < bytes) {
        ++size;
    }
    if (size > kLargestClass) {
        return nullptr;
    }
    LargeBlocks& blocks = largeBlocks();
    void* block = nullptr;
    {
        std::lock_guard guard(blocks.lock);
        if (blocks.free[size] != nullptr) {
            block = blocks.free[size];
            blocks.free[size] = blocks.free[size]->next;
        }
    }
    block = block != nullptr ? block : std::malloc(std::size_t{1} << size);
    if (block != nullptr) {
        sizeClassOf(block) = size;
    }
    return block;
}

void releaseBlock(void* block) {
    const std::uint32_t size = sizeClassOf(block);
    if (size == 0) {
        std::free(block);
        return;
    }
    LargeBlocks& blocks = largeBlocks();
    std::lock_guard guard(blocks.lock);
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = blocks.free[size];
    blocks.free[size] = freed;
}

}  // namespace kestro::testing
