#include <windows.h>

#include <algorithm>

#include "platform/call_frames.h"

namespace kestro::platform {
namespace {

constexpr int kFrameCapacity = 256;

std::string_view baseName(std::string_view path) {
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// The module whose loaded image holds `address`, or nullptr.
HMODULE moduleHolding(void* address) {
    HMODULE module = nullptr;
    if (!::GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCSTR>(address), &module)) {
        return nullptr;
    }
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* image = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const auto offset =
        static_cast<std::uintptr_t>(static_cast<const unsigned char*>(address) - base);
    return offset < image->OptionalHeader.SizeOfImage ? module : nullptr;
}

bool isThreadStart(std::string_view module) {
    return module.size() == 9 && ::CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, module.data(),
                                                  9, "ntdll.dll", 9) == CSTR_EQUAL;
}

}  // namespace

// The walk ends at the first frame that no module's image holds, and with the system's start of
// the thread (ntdll.dll below the tool's frames): past it, Wine shows frames of its own loader
// that are no part of the process.
bool walkCallFrames(int maxFrames, FrameVisitor visit, void* context) {
    void* frames[kFrameCapacity];
    // This function's own frame is left out.
    const USHORT count = ::RtlCaptureStackBackTrace(
        1, static_cast<DWORD>(std::min(maxFrames, kFrameCapacity)), frames, nullptr);
    const HMODULE tool = ::GetModuleHandleA(nullptr);
    bool belowTool = false;
    for (USHORT i = 0; i < count; ++i) {
        const HMODULE module = moduleHolding(frames[i]);
        if (module == nullptr) {
            break;
        }
        char path[MAX_PATH];
        const DWORD length = ::GetModuleFileNameA(module, path, MAX_PATH);
        const std::string_view name = baseName({path, length});
        visit(
            context, name,
            reinterpret_cast<std::uintptr_t>(frames[i]) - reinterpret_cast<std::uintptr_t>(module));
        belowTool = belowTool || module == tool;
        if (belowTool && isThreadStart(name)) {
            break;
        }
    }
    return true;
}

void primeCallFrames() {
    void* frames[1];
    ::RtlCaptureStackBackTrace(0, 1, frames, nullptr);
}

}  // namespace kestro::platform
