#include "faults/allocation_faults.h"

#ifndef _WIN32
#include <sys/mman.h>
#endif

#include <cstdlib>
#include <mutex>
#include <new>

#include "platform/memory/in_memory.h"

namespace kestro::testing {
namespace {

#ifdef _WIN32
// Blocks of this size and more are kept when given back, in lists by their size rounded up to
// a power of two, and handed out again: on Windows the faulted calls run one after the other
// inside the test program, and fresh megabytes from the system for each run (the folder loaded
// again, the output of the full-size file) cost more there than the run itself.
constexpr std::size_t kLargeBlockBytes = std::size_t{1} << 20;
constexpr int kLargestClass = 47;
#else
// Blocks of this size and more (the point pool, a whole output file of the in-memory platform)
// are aligned to large pages and advised into them: every run starts in a fresh copy of the
// test, and filling megabytes of small pages there cost more than the run itself.
constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;
#endif

// Every block carries a header in front of it that tells whether it was counted, so that
// giving it back can be counted too (and, on Windows, the list a large block goes back to).
// Its size keeps the block aligned as malloc's are.
constexpr std::size_t kHeaderBytes = alignof(std::max_align_t);
constexpr std::uint32_t kCountedMark = 0x6b657374;

struct Counter {
    bool counting = false;
    bool recording = false;
    bool busy = false;  // recording allocates itself
    std::int64_t count = 0;
    std::int64_t failing = 0;
    std::int64_t live = 0;
    std::vector<AllocationRecord> records;
};

Counter& counter() {
    static Counter instance;
    return instance;
}

bool counts() {
    const Counter& c = counter();
    return c.counting && !c.busy && !platform::memory::insidePlatformCall();
}

#ifdef _WIN32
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
#else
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
#endif

// The block for an allocation of `bytes`, or nullptr when it is the one to fail or the heap
// is exhausted.
void* allocate(std::size_t bytes, bool nothrow) {
    Counter& c = counter();
    const bool counted = counts();
    if (counted) {
        ++c.count;
        if (c.recording) {
            c.busy = true;
            c.records.push_back({bytes, nothrow});
            c.busy = false;
        }
        if (c.count == c.failing) {
            return nullptr;
        }
    }
    auto* block = static_cast<unsigned char*>(allocateBlock(kHeaderBytes + bytes));
    if (block == nullptr) {
        return nullptr;
    }
    *reinterpret_cast<std::uint32_t*>(block) = counted ? kCountedMark : 0;
    c.live += counted ? 1 : 0;
    return block + kHeaderBytes;
}

void release(void* user) {
    if (user == nullptr) {
        return;
    }
    auto* block = static_cast<unsigned char*>(user) - kHeaderBytes;
    if (*reinterpret_cast<std::uint32_t*>(block) == kCountedMark) {
        --counter().live;
    }
    releaseBlock(block);
}

void* allocateOrThrow(std::size_t bytes) {
    void* block = allocate(bytes, false);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

}  // namespace

void startCountingAllocations(bool record) {
    Counter& c = counter();
    c.records.reserve(record ? 4096 : 0);
    c.count = 0;
    c.live = 0;
    c.recording = record;
    c.counting = true;
}

void stopCountingAllocations() {
    counter().counting = false;
}

void failAllocation(std::int64_t n) {
    counter().failing = n;
}

std::int64_t allocationCount() {
    return counter().count;
}

const std::vector<AllocationRecord>& recordedAllocations() {
    return counter().records;
}

std::int64_t liveAllocations() {
    return counter().live;
}

}  // namespace kestro::testing

void* operator new(std::size_t bytes) {
    return kestro::testing::allocateOrThrow(bytes);
}
void* operator new[](std::size_t bytes) {
    return kestro::testing::allocateOrThrow(bytes);
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    return kestro::testing::allocate(bytes, true);
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    return kestro::testing::allocate(bytes, true);
}
void operator delete(void* block) noexcept {
    kestro::testing::release(block);
}
void operator delete[](void* block) noexcept {
    kestro::testing::release(block);
}
void operator delete(void* block, std::size_t) noexcept {
    kestro::testing::release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    kestro::testing::release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    kestro::testing::release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    kestro::testing::release(block);
}
