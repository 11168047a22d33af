// The check's report after its entry lines: the traps, the notes and the summary.
#pragma once

#include <string_view>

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

// Names like the list file's, for a check whose folder holds no trklist.txt: a run then creates
// an empty list and ends with 0, although the list the user wrote may lie beside it under a
// name that differs only in what the user does not see, such as the extension that Windows
// hides ("trklist.txt.txt"). In list_lookalikes.cpp.

// How a name of the folder differs from the list file's name, one bit each.
enum LookalikeKind : unsigned {
    kSecondExtension = 1U << 0,       // "trklist.txt.txt", "trklist.txt.bak"
    kOtherLetterCase = 1U << 1,       // "Trklist.TXT", where names tell case apart
    kTrailingDotsOrBlanks = 1U << 2,  // "trklist.txt ", where names keep them
};

// The ways in which `name` differs from `listName` when it is like it, 0 when it is not (or is
// `listName` itself): at most one more extension after it (a dot and printable ASCII without a
// dot or blank), letters in other case where `caseTold`, and trailing dots and blanks where
// `trailingKept`; the system's own rules make the other differences the same name.
unsigned lookalikeKinds(std::string_view name, std::string_view listName, bool caseTold,
                        bool trailingKept);

// Lists the working folder and prints, after the trap of the missing list, a line for each of
// the first five names like the list file's (in byte order), how many more there are, and why
// such a name can come about. Prints nothing when the folder holds none, or cannot be listed.
void printListLookalikes();

}  // namespace kestro::check
