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

bool walkCallFrames(int maxFrames, FrameVisitor visit, void* context) {
    // One frame more than asked for: this function's own, which the listing leaves out.
    void* frames[kFrameCapacity + 1];
    const int capacity = (maxFrames < kFrameCapacity ? maxFrames : kFrameCapacity) + 1;
    const int frameCount = backtrace(frames, capacity);
    for (int i = 1; i < frameCount; ++i) {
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
