// The check's records of why pieces were not joined: the junctions, touches and near misses of
// one entry's track file, told after the entry's own record.
#pragma once

#include "app/check_tables.h"
#include "tracks/track_set.h"

namespace kestro::check {

// Finds the findings of entry `number`, whose track file `tracks` holds and whose chains left
// check.chainEnds, reports at most kShownFindings of each kind and a record of how many more,
// and adds them to the check's tallies.
void reportFindings(CheckTables& check, const TrackSet& tracks, int number);

}  // namespace kestro::check
