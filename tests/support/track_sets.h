// Track sets for the chaining tests, written as letters: each letter is one point record,
// equal letters are records equal in all 120 columns.
#pragma once

#include <string>
#include <vector>

#include "tracks/chaining.h"
#include "tracks/track_set.h"

namespace kestro::testing {

using Chains = std::vector<std::vector<int>>;

// Fills `tracks` as the reader would from a file with these tracks; "" is a track without
// points.
void loadLetterTracks(TrackSet& tracks, const std::vector<std::string>& letterTracks);

// The chains of the loaded tracks, each as its members in order.
Chains chainsByScan(const TrackSet& tracks, ChainTables& chains);
Chains chainsByIndex(const TrackSet& tracks, ChainTables& chains);

// The same for letter tracks, with tables of their own.
Chains chainsByScan(const std::vector<std::string>& letterTracks);
Chains chainsByIndex(const std::vector<std::string>& letterTracks);

}  // namespace kestro::testing
