#include <dlfcn.h>
#include <execinfo.h>

#include <cerrno>
#include <cstring>

#include "platform/call_frames.h"

namespace kestro::platform {
namespace {

constexpr int kFrameCapacity = 256;

std::string_view baseName(const char* path) {
    if (path == nullptr || *path == '\0') {
        path = program_invocation_name;
    }
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

}  // namespace

// Not inlined: its own return address is where the caller's frame begins.
[[gnu::noinline]] bool walkCallFrames(int maxFrames, FrameVisitor visit, void* context) {
    // Frames of the walk itself come first and are left out: this function's own, and in a
    // sanitized build the one of the sanitizer's stand-in for backtrace as well. The caller's
    // frame is the one that returns where this function returns.
    constexpr int kWalkFrames = 2;
    void* frames[kFrameCapacity + kWalkFrames];
    const int capacity = (maxFrames < kFrameCapacity ? maxFrames : kFrameCapacity) + kWalkFrames;
    const int frameCount = backtrace(frames, capacity);
    const void* const callerReturn = __builtin_return_address(0);
    int first = 1;
    for (int i = 0; i < frameCount && i <= kWalkFrames; ++i) {
        if (frames[i] == callerReturn) {
            first = i;
            break;
        }
    }
    const int last = first + (capacity - kWalkFrames);
    for (int i = first; i < frameCount && i < last; ++i) {
        Dl_info module{};
        std::uintptr_t address = reinterpret_cast<std::uintptr_t>(frames[i]);
        std::string_view moduleName;
        if (dladdr(frames[i], &module) != 0) {
            moduleName = baseName(module.dli_fname);
            address -= reinterpret_cast<std::uintptr_t>(module.dli_fbase);
        }
        visit(context, moduleName, address);
    }
    return frameCount < capacity;
}

void primeCallFrames() {
    void* frames[1];
    backtrace(frames, 1);
}

}  // namespace kestro::platform
