/*
 * Passes table memory to and from the platform's large-memory allocator, turning a null result
 * into std::bad_alloc so that callers need no check.
 */
#include "records/large_table.h"

#include <new>

#include "platform/large_memory.h"

namespace kestro {

void* allocateLargeTable(std::size_t bytes) {
    void* table = platform::largeMemory().allocate(bytes);
    if (table == nullptr) {
        throw std::bad_alloc();
    }
    return table;
}

void LargeTableRelease::operator()(void* table) const {
    platform::largeMemory().release(table);
}

}  // namespace kestro
