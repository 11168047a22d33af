#include "diag/call_stack.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "records/bounded_text.h"

namespace kestro {
namespace {

constexpr const char* kSwitchName = "KESTRO_DISABLE_STACK_TRACE";
constexpr int kMaxFrames = 256;
constexpr std::size_t kNameColumns = 17;
constexpr std::size_t kLineColumns = 10;
constexpr std::string_view kGap = "  ";
constexpr std::string_view kUnknown = "Unknown";
constexpr std::string_view kHeader =
    "Image              PC        Routine            Line        Source             \n";
constexpr std::string_view kAbnormalEnd = "\nStack trace terminated abnormally.\n";

void appendHex8(BoundedText& listing, std::uintptr_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char hex[8];
    for (int i = 7; i >= 0; --i, value >>= 4) {
        hex[i] = kDigits[value & 0xF];
    }
    listing.append({hex, sizeof hex});
}

std::string_view baseName(const char* path) {
    if (path == nullptr || *path == '\0') {
        path = program_invocation_name;
    }
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

void appendFrame(BoundedText& listing, void* address) {
    Dl_info module{};
    std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(address);
    std::string_view moduleName = kUnknown;
    if (dladdr(address, &module) != 0) {
        moduleName = baseName(module.dli_fname);
        offset -= reinterpret_cast<std::uintptr_t>(module.dli_fbase);
    }
    listing.appendLeft(moduleName, kNameColumns);
    listing.append(kGap);
    appendHex8(listing, offset);
    listing.append(kGap);
    listing.appendLeft(kUnknown, kNameColumns);
    listing.append(kGap);
    listing.appendRight(kUnknown, kLineColumns);
    listing.append(kGap);
    listing.append(kUnknown);
    listing.append("\n");
}

}  // namespace

bool listingSwitchedOff(std::string_view value) {
    if (value.empty()) {
        return false;
    }
    if (std::string_view("tTyY").find(value.front()) != std::string_view::npos) {
        return true;
    }
    const bool digitsOnly =
        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digitsOnly && value.find_first_not_of('0') != std::string_view::npos;
}

std::size_t appendCallStackListing(char* text, std::size_t length, std::size_t capacity) {
    const char* value = std::getenv(kSwitchName);
    if (value != nullptr && listingSwitchedOff(value)) {
        return length;
    }
    void* frames[kMaxFrames];
    const int frameCount = backtrace(frames, kMaxFrames);
    BoundedText listing(text, length, capacity);
    listing.append(kHeader);
    for (int i = 0; i < frameCount; ++i) {
        appendFrame(listing, frames[i]);
    }
    if (frameCount >= kMaxFrames) {
        listing.append(kAbnormalEnd);
    }
    return listing.length();
}

void primeCallStackListing() {
    void* frames[1];
    backtrace(frames, 1);
}

}  // namespace kestro
