/*
 * Replaces the program's global operator new and delete so that a test can count heap allocations,
 * record them and make a chosen one fail. The operators shown go through allocate and release,
 * which share one Counter and keep a mark in front of each block. Counting begins with
 * startCountingAllocations, which resets the count and the live total but leaves the number set by
 * failAllocation in place.
 */
#include "faults/allocation_faults.h"

#include <new>

#include "faults/heap_blocks.h"
#include "platform/memory/in_memory.h"

namespace kestro::testing {
namespace {

// Every block carries a header of kBlockHeaderBytes in front of it; its first word tells
// whether it was counted, so that giving it back can be counted too.
constexpr std::size_t kHeaderBytes = kBlockHeaderBytes;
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

// A function-local static is built on first use, so an operator new that runs during another
// file's static initialization still finds it ready.
Counter& counter() {
    static Counter instance;
    return instance;
}

bool counts() {
    const Counter& c = counter();
    return c.counting && !c.busy && !platform::memory::insidePlatformCall();
}

// The block for an allocation of `bytes`, or nullptr when it is the one to fail or the heap
// is exhausted.
void* allocate(std::size_t bytes, bool nothrow) {
    Counter& c = counter();
    const bool counted = counts();
    if (counted) {
        ++c.count;
        if (c.recording) {
            // Growing the vector comes back into allocate; busy keeps that nested request from
            // being counted, recorded or failed.
            c.busy = true;
            c.records.push_back({bytes, nothrow});
            c.busy = false;
        }
        // Checked after counting and recording, so the failed request appears in both.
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
    // The mark decides, not the current counting state, so a counted block freed after counting
    // stops still lowers live.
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
    // Reserved before counting is switched on, so this allocation stays out of the figures.
    c.records.reserve(record ? 4096 : 0);
    c.count = 0;
    c.live = 0;
    c.recording = record;
    c.counting = true;
}

void stopCountingAllocations() {
    counter().counting = false;
}

// Matches by equality: with n = 3, counted requests 1 and 2 go on to the heap, 3 fails and 4 goes
// on again. Zero fails none, since count is at least 1 when compared.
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
// The size is not needed, as the block's start is found from the fixed header offset.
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
