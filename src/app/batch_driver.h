// The run over the list file "trklist.txt": one job per record, one after the other.
#pragma once

namespace kestro {

// Handles every entry of the list file in the working directory and closes it; returns at the
// end of the list or after kMaxListEntries entries (run_tables.h). Any failure ends the run inside.
void runBatch();

}  // namespace kestro
