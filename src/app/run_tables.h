// What a run and a check share: the list file, the name fields of a list entry and the rule that
// derives them, and the tables of the run, allocated once and reused for every entry.
#pragma once

#include <string_view>

#include "records/text_field.h"
#include "tracks/chaining.h"
#include "tracks/track_set.h"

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

inline constexpr std::string_view kListFileName = "trklist.txt";
inline constexpr int kMaxListEntries = 100000;

// The tables of the run, allocated once at the start and reused for every entry.
struct RunTables {
    EntryNames names;
    TrackSet tracks;
    ChainTables chains;
};

// The run's tables, allocated at the first call; they live until the process ends, and a
// later call (a fuzz target that runs the batch again) hands back the same ones. Ends the run
// with failure 41 when there is no memory for them.
RunTables& allocateRunTables();

}  // namespace kestro
