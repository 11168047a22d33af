// Where the counted operator new of the fault-injection tests takes its blocks from, one file
// per system: both keep large blocks cheap, since each system runs the faulted runs its own way.
#pragma once

#include <cstddef>

namespace kestro::testing {

// The header in front of every block: its first four bytes are the counting's, the next four
// the blocks' own. Its size keeps the block aligned as malloc's are.
inline constexpr std::size_t kBlockHeaderBytes = alignof(std::max_align_t);

// A block of at least `bytes`, header included, or nullptr when the heap is exhausted.
void* allocateBlock(std::size_t bytes);
// Gives back a block from allocateBlock.
void releaseBlock(void* block);

}  // namespace kestro::testing
