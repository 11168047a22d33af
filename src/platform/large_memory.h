// Memory for the run's large tables, taken straight from the system.
#pragma once

#include <cstddef>

namespace kestro::platform {

// Room for `bytes` bytes, not initialised, backed by large pages where the system offers them.
// nullptr when there is no memory left.
void* allocateLargeBlock(std::size_t bytes);

// Gives back a block of allocateLargeBlock (nullptr does nothing).
void releaseLargeBlock(void* block);

}  // namespace kestro::platform
