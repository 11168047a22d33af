// The active call frames of the calling thread, as the system can name them.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestro::platform {

// One frame: the file name of the module holding its code address (no folder; empty when no
// module holds it) and the address, relative to the module's load address where one holds it.
using FrameVisitor = void (*)(void* context, std::string_view module, std::uintptr_t address);

// Calls `visit` for each active frame of the caller, innermost (the caller itself) first, at
// most `maxFrames`. Returns false when frames were left over (the walk did not reach the end).
// On Windows the walk ends at the first frame that no module holds.
bool walkCallFrames(int maxFrames, FrameVisitor visit, void* context);

// Walks the stack once, so that the first report does not have to load the unwinder.
void primeCallFrames();

}  // namespace kestro::platform
