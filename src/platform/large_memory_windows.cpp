#include <windows.h>

#include "platform/large_memory.h"

namespace kestro::platform {

// Pages straight from the system: only the pages a table fills take memory. Large pages need a
// privilege that a user's console rarely holds, so they are not asked for.
void* allocateLargeBlock(std::size_t bytes) {
    return ::VirtualAlloc(nullptr, bytes == 0 ? 1 : bytes, MEM_RESERVE | MEM_COMMIT,
                          PAGE_READWRITE);
}

void releaseLargeBlock(void* block) {
    if (block != nullptr) {
        ::VirtualFree(block, 0, MEM_RELEASE);
    }
}

}  // namespace kestro::platform
