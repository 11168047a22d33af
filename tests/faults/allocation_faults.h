// The run's heap allocations, counted and made to fail one at a time. Linking
// allocation_faults.cpp replaces the program's global operator new and delete (the plain and
// the nothrow forms, single and array); what the in-memory platform allocates for its own file
// system is left out of the count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestro::testing {

struct AllocationRecord {
    std::size_t bytes = 0;
    bool nothrow = false;  // the caller asked for nullptr instead of std::bad_alloc
};

// From now on every allocation is counted, and recorded when `record` is set; one made while
// counting stays counted as live until it is given back.
void startCountingAllocations(bool record);
void stopCountingAllocations();

// Makes allocation number `n` (from 1, since counting started) fail: std::bad_alloc, or
// nullptr for the nothrow forms.
void failAllocation(std::int64_t n);

std::int64_t allocationCount();
const std::vector<AllocationRecord>& recordedAllocations();
// Allocations made while counting and not given back since.
std::int64_t liveAllocations();

}  // namespace kestro::testing
