/*
 * Adds a table of the active call frames to a report's text unless the environment turns it off.
 * appendCallStackListing wraps the caller's buffer in a BoundedText and hands it to the frame
 * walk, which passes it back to appendFrame for each line.
 */
#include "diag/call_stack.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/call_frames.h"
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

// Fills the digits from the right and keeps the low 32 bits: 0x1A2B becomes "00001A2B".
void appendHex8(BoundedText& listing, std::uintptr_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char hex[8];
    for (int i = 7; i >= 0; --i, value >>= 4) {
        hex[i] = kDigits[value & 0xF];
    }
    listing.append({hex, sizeof hex});
}

void appendFrame(void* context, std::string_view module, std::uintptr_t address) {
    // The walk carries the listing as an untyped pointer, so this type must match what
    // appendCallStackListing passes.
    BoundedText& listing = *static_cast<BoundedText*>(context);
    listing.appendLeft(module.empty() ? kUnknown : module, kNameColumns);
    listing.append(kGap);
    appendHex8(listing, address);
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
    // front() below needs at least one character.
    if (value.empty()) {
        return false;
    }
    if (std::string_view("tTyY").find(value.front()) != std::string_view::npos) {
        return true;
    }
    const bool digitsOnly =
        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Looking for a digit other than 0 avoids a conversion that a long value could overflow: "007"
    // switches off, "0" and "1x" do not.
    return digitsOnly && value.find_first_not_of('0') != std::string_view::npos;
}

std::size_t appendCallStackListing(char* text, std::size_t length, std::size_t capacity) {
    const char* value = std::getenv(kSwitchName);
    if (value != nullptr && listingSwitchedOff(value)) {
        return length;
    }
    BoundedText listing(text, length, capacity);
    listing.append(kHeader);
    // Frames listed before the walk failed stay in the text, and the closing line follows them.
    if (!platform::walkCallFrames(kMaxFrames, appendFrame, &listing)) {
        listing.append(kAbnormalEnd);
    }
    return listing.length();
}

void primeCallStackListing() {
    platform::primeCallFrames();
}

}  // namespace kestro
