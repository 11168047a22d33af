// The check's lines of why pieces were not joined: the junctions, touches and near misses of
// one entry's track file, told after the entry's own line.
#pragma once

#include "app/check_tables.h"
#include "tracks/track_set.h"

namespace kestro::check {

// Finds the findings of entry `number`, whose track file `tracks` holds and whose chains left
// check.chainEnds, prints at most kShownFindings lines of each kind and a line for the rest,
// and adds them to the check's tallies.
void printFindings(CheckTables& check, const TrackSet& tracks, int number);

}  // namespace kestro::check
