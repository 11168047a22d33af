// The console's records in blocks: a check tells every list entry in a line of its own, and
// one write per line costs it more than all its other work on a small entry. Not for use
// outside src/records, but for the two functions in units.h.
#pragma once

#include <string_view>

namespace kestro::detail {

// Writes `bytes` to the standard output: at once, or into the block while the console gathers
// its records. Returns 0, or the system's error code of a write that failed.
int writeConsoleBytes(std::string_view bytes);

// Makes later console records gather into the block, or (false) go out at once again after
// what the block holds.
int gatherConsoleBytes(bool gather);

// Writes what the block holds and empties it first, so that a failure reported from here, which
// ends the run, finds nothing left to write. Returns 0, or the system's error code.
int flushConsoleBlock();

}  // namespace kestro::detail
