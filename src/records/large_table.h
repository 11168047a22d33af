// Memory for the tables of the run that a file may fill with megabytes of records.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

namespace kestro {

// Gives back the memory of a table from allocateLargeTable.
struct LargeTableRelease {
    void operator()(void* table) const;
};

// Room for `bytes` bytes, not initialised, backed by large pages where the system offers
// them: filling a table of megabytes then costs a few page faults rather than thousands.
// Throws std::bad_alloc when there is no memory left.
void* allocateLargeTable(std::size_t bytes);

template <typename T>
using LargeTable = std::unique_ptr<T[], LargeTableRelease>;

// A table of `count` elements, left as uninitialised as the elements allow.
template <typename T>
LargeTable<T> makeLargeTable(std::size_t count) {
    static_assert(std::is_trivially_default_constructible_v<T> &&
                  std::is_trivially_destructible_v<T>);
    return LargeTable<T>(static_cast<T*>(allocateLargeTable(count * sizeof(T))));
}

}  // namespace kestro
