#include "support/track_sets.h"

#include <memory>

namespace kestro::testing {
namespace {

class ChainCollector final : public ChainSink {
  public:
    void chainComplete(const Chain& chain) override {
        chains.emplace_back(chain.members.begin(), chain.members.end());
    }
    Chains chains;
};

PointRecord letterRecord(char letter) {
    PointRecord record;
    record.fill(' ');
    record[0] = 'T';
    record[3] = 'N';
    record[4] = letter;
    return record;
}

}  // namespace

void loadLetterTracks(TrackSet& tracks, const std::vector<std::string>& letterTracks) {
    tracks.trackCount = 0;
    tracks.maxPointCount = 0;
    tracks.storedPoints = 0;
    for (const std::string& letters : letterTracks) {
        const int t = ++tracks.trackCount;
        tracks.pointOffset[t] = tracks.storedPoints;
        tracks.pointCount[t] = static_cast<int>(letters.size());
        tracks.firstPoint[t].fill('\0');
        tracks.lastPoint[t].fill('\0');
        for (const char letter : letters) {
            tracks.points[tracks.storedPoints++] = letterRecord(letter);
        }
        if (!letters.empty()) {
            tracks.firstPoint[t] = letterRecord(letters.front());
            tracks.lastPoint[t] = letterRecord(letters.back());
        }
        tracks.maxPointCount = std::max(tracks.maxPointCount, tracks.pointCount[t]);
    }
}

Chains chainsByScan(const TrackSet& tracks, ChainTables& chains) {
    ChainCollector collector;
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

Chains chainsByScan(const std::vector<std::string>& letterTracks) {
    auto tracks = std::make_unique<TrackSet>();
    auto chains = std::make_unique<ChainTables>();
    loadLetterTracks(*tracks, letterTracks);
    return chainsByScan(*tracks, *chains);
}

Chains chainsByIndex(const std::vector<std::string>& letterTracks) {
    auto tracks = std::make_unique<TrackSet>();
    auto chains = std::make_unique<ChainTables>();
    loadLetterTracks(*tracks, letterTracks);
    return chainsByIndex(*tracks, *chains);
}

}  // namespace kestro::testing
