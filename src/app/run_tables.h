// What a run and a check share: the list file and the tables of the run (the name fields of a
// list entry among them), allocated once and reused for every entry.
#pragma once

#include <string_view>

#include "app/entry_names.h"
#include "tracks/chaining.h"
#include "tracks/track_set.h"

namespace kestro {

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
