// The check's report after its entry records: the traps, the notes, the files and the summary.
#pragma once

#include <string_view>

#include "app/check_tables.h"

namespace kestro::check {

// Reports a record per trap, each naming the entries involved, in this order: outputs that
// replace each other, outputs that replace a listed track file or the list, the list file
// itself (missing, not a regular file, a byte-order mark or UTF-16), the traps of single
// entries, records after the last entry a run handles, and file systems short of room. Counts
// them in check.traps.
void reportTraps(CheckTables& check);

// Reports a note per entry whose existing output file a run would replace; counts them.
void reportNotes(CheckTables& check);

// Reports a record per file that a run would create or change: its name, length and CRC-32,
// as the run would leave it (where it stops, when it stops early).
void reportChangedFiles(const CheckTables& check);

// Reports the summary: the entries, failures and traps (and notes, when `notesTold`), the
// junctions, touches and near misses of all entries, and where a run would stop.
void reportSummary(const CheckTables& check, bool notesTold);

// Names like the list file's, for a check whose folder holds no trklist.txt: a run then creates
// an empty list and ends with 0, although the list the user wrote may lie beside it under a
// name that differs only in what the user does not see, such as the extension that Windows
// hides ("trklist.txt.txt"). In list_lookalikes.cpp.

// How a name differs from the list file's is a LookalikeKind (check_report.h).

// The ways in which `name` differs from `listName` when it is like it, 0 when it is not (or is
// `listName` itself): at most one more extension after it (a dot and printable ASCII without a
// dot or blank), letters in other case where `caseTold`, and trailing dots and blanks where
// `trailingKept`; the system's own rules make the other differences the same name.
unsigned lookalikeKinds(std::string_view name, std::string_view listName, bool caseTold,
                        bool trailingKept);

// Lists the working folder and reports, after the trap of the missing list, the first five
// names like the list file's (in byte order) and how many more there are. Reports nothing when
// the folder holds none, or cannot be listed.
void reportListLookalikes(const CheckTables& check);

}  // namespace kestro::check
