// The check's report after its entry lines: the traps, the notes and the summary.
#pragma once

#include "app/check_tables.h"

namespace kestro::check {

// Prints a line per trap, each naming the entries involved, in this order: outputs that
// replace each other, outputs that replace a listed track file or the list, the list file
// itself (missing, not a regular file, a byte-order mark or UTF-16), the traps of single
// entries, and records after the last entry a run handles. Counts them in check.traps.
void printTraps(CheckTables& check);

// Prints a note per entry whose existing output file a run would replace; counts them.
void printNotes(CheckTables& check);

// Prints a line per file that a run would create or change: its name, length and CRC-32, as
// the run would leave it (where it stops, when it stops early).
void printChangedFiles(const CheckTables& check);

// Prints the summary line: the entries, failures and traps (and notes, when `verbose`), the
// junctions, touches and near misses of all entries, and where a run would stop.
void printSummary(const CheckTables& check, bool verbose);

}  // namespace kestro::check
