// A check: what a run in the working directory would do, entry by entry, and every trap in its
// way, told on the standard output without creating, cutting or writing any file.
#pragma once

#include "tracks/findings.h"

namespace kestro {

// What the command line asks of a check.
struct CheckOptions {
    bool verbose = false;                   // -v: the notes and the changed files too
    int nearColumns = kDefaultNearColumns;  // --near=K
    bool json = false;    // --json: the report as JSON Lines, with everything -v and --chains add
    bool chains = false;  // --chains: a line per chain a run writes
    ChainJoins joins = ChainJoins::turning;  // --directed: foretell a directed run
};

// Reads "trklist.txt" and every listed track file with the run's reader, its limits and its
// chaining, opening files for reading only and never a FIFO or a device, and prints one line
// per list entry, each followed by why the pieces of its loaded track file were not joined
// (junctions, touches, and near misses within `nearColumns` columns, none looked for when 0),
// then a line per trap, then (with `verbose`) a note per existing output file that a run would
// replace and a line per file it would create or change, then a summary; with `json`, the same
// report as JSON Lines; with `chains`, each entry's lines end with one per chain a run writes.
// A failure or a limit that would end a run at an
// entry is told on that entry's line, and the check goes on with the next entry.
// Returns true when a run would end with status 0 and no trap was found. Only the check's own
// failures end it early: a console that cannot be written (38), no memory for its tables (41).
bool runCheck(const CheckOptions& options);

}  // namespace kestro
