// The call-stack listing that ends every failure report.
#pragma once

#include <cstddef>
#include <string_view>

namespace kestro {

// True when the value of KESTRO_DISABLE_STACK_TRACE switches the listing off: its first
// character is t, T, y or Y, or it is made of digits only and its number is not 0.
bool listingSwitchedOff(std::string_view value);

// Appends the listing to the report text of `length` bytes in `text` (room for `capacity`)
// unless the environment switches it off, and returns the new length: a header line, then one
// line per active call frame of the calling thread, innermost first, each naming the module,
// the code address relative to the module's load address, and "Unknown" for the routine,
// line and source. What goes beyond `capacity` is cut off.
std::size_t appendCallStackListing(char* text, std::size_t length, std::size_t capacity);

// Walks the stack once, so that the first report does not have to load the unwinder.
void primeCallStackListing();

}  // namespace kestro
