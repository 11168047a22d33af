// The name fields of a list entry: the list record, and the output name and title derived
// from it.
#pragma once

#include "records/text_field.h"

namespace kestro {

// The name fields of a list entry, overwritten for every entry.
struct EntryNames {
    NameField listName{};
    NameField outputName{};
    NameField title{};
    int d = 0;  // column of the first "." of listName, 0 when there is none
};

// Derives outputName, the base columns of title, and d from listName.
void deriveNames(EntryNames& names);

}  // namespace kestro
