// Memory for the run's large tables, taken straight from the system.
//
// The functions here are the system's. The records layer takes its tables from the memory in
// use (largeMemory()), chosen once when the program starts: the system's for the tool, the
// heap for the fault injection, which counts every block of a run and can refuse any.
#pragma once

#include <cstddef>

namespace kestro::platform {

// Room for `bytes` bytes, not initialised, backed by large pages where the system offers them.
// nullptr when there is no memory left.
void* allocateLargeBlock(std::size_t bytes);

// Gives back a block of allocateLargeBlock (nullptr does nothing).
void releaseLargeBlock(void* block);

// The two functions above as calls on one source of memory; each answers as its function does.
class LargeMemory {
  public:
    virtual ~LargeMemory() = default;

    virtual void* allocate(std::size_t bytes) = 0;
    virtual void release(void* block) = 0;

  protected:
    LargeMemory() = default;
    LargeMemory(const LargeMemory&) = default;
    LargeMemory& operator=(const LargeMemory&) = default;
};

// The system's large blocks.
LargeMemory& systemLargeMemory();

// The memory in use: the system's until useLargeMemory picks another.
LargeMemory& largeMemory();

// Picks where every later block comes from. Made once, before the first block is taken: a
// block goes back to the memory it came from.
void useLargeMemory(LargeMemory& memory);

}  // namespace kestro::platform
