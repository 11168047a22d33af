#include "faults/allocation_faults.h"

#ifndef _WIN32
#include <sys/mman.h>
#endif

#include <cstdlib>
#include <new>

#include "platform/memory/in_memory.h"

namespace kestro::testing {
namespace {

// Blocks of this size and more (the point pool, a whole output file of the in-memory platform)
// are aligned to large pages and advised into them on POSIX systems: every run starts in a
// fresh forked copy of the test, and filling megabytes of small pages there cost more than the
// run itself. (Windows has no fork: each run there is a process of its own from the start.)
constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

// Every block carries a header in front of it that tells whether it was counted, so that
// giving it back can be counted too. Its size keeps the block aligned as malloc's are.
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

void* allocateBlock(std::size_t bytes) {
#ifdef _WIN32
    return std::malloc(bytes);
#else
    if (bytes < kLargePageBytes) {
        return std::malloc(bytes);
    }
    const std::size_t rounded = (bytes + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
    void* block = std::aligned_alloc(kLargePageBytes, rounded);
    if (block != nullptr) {
        ::madvise(block, rounded, MADV_HUGEPAGE);
    }
    return block;
#endif
}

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
    std::free(block);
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
