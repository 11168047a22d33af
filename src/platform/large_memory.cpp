// The system's large blocks as the interface the records layer takes its tables from, and the
// memory in use.

#include "platform/large_memory.h"

namespace kestro::platform {
namespace {

// Each call goes straight to the function that does it.
class SystemLargeMemory final : public LargeMemory {
  public:
    void* allocate(std::size_t bytes) override { return allocateLargeBlock(bytes); }
    void release(void* block) override { releaseLargeBlock(block); }
};

SystemLargeMemory gSystem;
LargeMemory* gInUse = &gSystem;

}  // namespace

LargeMemory& systemLargeMemory() {
    return gSystem;
}

LargeMemory& largeMemory() {
    return *gInUse;
}

void useLargeMemory(LargeMemory& memory) {
    gInUse = &memory;
}

}  // namespace kestro::platform
