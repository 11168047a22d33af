// Names like the list file's, for a check whose folder holds no trklist.txt: a run then creates
// an empty list and ends with 0, although the list the user wrote may lie beside it under a
// name that differs only in what the user does not see, such as the extension that Windows
// hides ("trklist.txt.txt").
#pragma once

#include <string_view>

namespace kestro::check {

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
