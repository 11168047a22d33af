// The run over the list file "trklist.txt": one job per record, one after the other.
#pragma once

namespace kestro {

inline constexpr int kMaxListEntries = 100000;

// Handles every entry of the list file in the working directory and closes it; returns at the
// end of the list or after kMaxListEntries entries. Any failure ends the run inside.
void runBatch();

}  // namespace kestro
