// Track sets for the chaining tests and benchmarks, written as letters or numbers: each
// letter or number is one point record, equal ones are records equal in all 120 columns.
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

// A track as the numbers of its points in file order; {} is a track without points. Records
// of different numbers differ only in their last columns, so every comparison of two of them
// runs over all 120 columns.
using NumberedTrack = std::vector<int>;

// Fills `tracks` as the reader would from a file with these tracks.
void loadNumberedTracks(TrackSet& tracks, const std::vector<NumberedTrack>& numberedTracks);

// The chains of the loaded tracks, each as its members in order, with the joins `chains` is set
// to make.
Chains chainsByScan(const TrackSet& tracks, ChainTables& chains);
Chains chainsByIndex(const TrackSet& tracks, ChainTables& chains);

// The same for letter tracks, with tables of their own that make `joins`.
Chains chainsByScan(const std::vector<std::string>& letterTracks,
                    ChainJoins joins = ChainJoins::turning);
Chains chainsByIndex(const std::vector<std::string>& letterTracks,
                     ChainJoins joins = ChainJoins::turning);

}  // namespace kestro::testing
