/*
 * Turns tracks written as letters or numbers into a filled TrackSet, runs a chain join over it and
 * hands back the members of each chain. Both loaders go through one template and differ only in
 * the function that makes a record from a point. The overloads for letter tracks build their own
 * tables, load them and pass on to the overloads for loaded tracks, which call clearUsed before
 * the join.
 */
#include "support/track_sets.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace kestro::testing {
namespace {

class ChainCollector final : public ChainSink {
  public:
    void chainComplete(const Chain& chain) override {
        // Copies the members, so the result does not depend on the chain's own storage after the
        // call.
        chains.emplace_back(chain.members.begin(), chain.members.end());
    }
    Chains chains;
};

PointRecord pointMarkRecord() {
    PointRecord record;
    record.fill(' ');
    record[0] = 'T';
    record[3] = 'N';
    return record;
}

PointRecord letterRecord(char letter) {
    PointRecord record = pointMarkRecord();
    record[4] = letter;
    return record;
}

PointRecord numberRecord(int number) {
    PointRecord record = pointMarkRecord();
    char digits[16];
    const int length = std::snprintf(digits, sizeof digits, "%d", number);
    // Right-aligned: 42 fills the last two columns and leaves the blanks before them, so two
    // numbers differ only at the record's end.
    std::copy_n(digits, length, record.end() - length);
    return record;
}

// Stores the tracks one after the other as the reader does; a track without points gets
// NUL records as its ends, like the reader gives it.
template <typename Track, typename RecordOf>
void loadTracks(TrackSet& tracks, const std::vector<Track>& pointTracks, RecordOf recordOf) {
    tracks.trackCount = 0;
    tracks.maxPointCount = 0;
    tracks.storedPoints = 0;
    for (const Track& track : pointTracks) {
        // Tracks count from 1, points from 0. For "AB", "", "C" the offsets are 0, 2, 2, the
        // counts 2, 0, 1 and storedPoints ends at 3; the empty track shares its offset with the
        // next one.
        const int t = ++tracks.trackCount;
        tracks.pointOffset[t] = tracks.storedPoints;
        tracks.pointCount[t] = static_cast<int>(track.size());
        tracks.firstPoint[t].fill('\0');
        tracks.lastPoint[t].fill('\0');
        for (const auto point : track) {
            tracks.points[tracks.storedPoints++] = recordOf(point);
        }
        if (!track.empty()) {
            tracks.firstPoint[t] = recordOf(track.front());
            tracks.lastPoint[t] = recordOf(track.back());
        }
        tracks.maxPointCount = std::max(tracks.maxPointCount, tracks.pointCount[t]);
    }
}

}  // namespace

void loadLetterTracks(TrackSet& tracks, const std::vector<std::string>& letterTracks) {
    loadTracks(tracks, letterTracks, letterRecord);
}

void loadNumberedTracks(TrackSet& tracks, const std::vector<NumberedTrack>& numberedTracks) {
    loadTracks(tracks, numberedTracks, numberRecord);
}

Chains chainsByScan(const TrackSet& tracks, ChainTables& chains) {
    ChainCollector collector;
    // Must precede the join and cover the tracks loaded now, as the caller may pass the same
    // tables again.
    clearUsed(chains, tracks.trackCount);
    joinTracksByScan(tracks, chains, collector);
    return collector.chains;
}

Chains chainsByIndex(const TrackSet& tracks, ChainTables& chains) {
    ChainCollector collector;
    clearUsed(chains, tracks.trackCount);
    joinTracks(tracks, chains, collector);
    return collector.chains;
}

Chains chainsByScan(const std::vector<std::string>& letterTracks, ChainJoins joins) {
    auto tracks = std::make_unique<TrackSet>();
    auto chains = std::make_unique<ChainTables>();
    // Set before the join, which is told the kind of joins only through these tables.
    chains->joins = joins;
    loadLetterTracks(*tracks, letterTracks);
    return chainsByScan(*tracks, *chains);
}

Chains chainsByIndex(const std::vector<std::string>& letterTracks, ChainJoins joins) {
    auto tracks = std::make_unique<TrackSet>();
    auto chains = std::make_unique<ChainTables>();
    chains->joins = joins;
    loadLetterTracks(*tracks, letterTracks);
    return chainsByIndex(*tracks, *chains);
}

}  // namespace kestro::testing
