#include "support/generated_tracks.h"

#include <algorithm>
#include <random>

namespace kestro::testing {
namespace {

// Inner points: fresh points, which meet nothing, or pool points, which meet other tracks'
// ends only inside a chain.
NumberedTrack trackBetween(Draw& draw, int first, int last, int poolSize, int& nextFresh) {
    NumberedTrack track{first};
    for (int inner = draw.below(3); inner > 0; --inner) {
        track.push_back(draw.percent(30) ? 1 + draw.below(poolSize) : nextFresh++);
    }
    track.push_back(last);
    return track;
}

NumberedTrack repeatOf(Draw& draw, const std::vector<NumberedTrack>& earlier) {
    NumberedTrack track =
        earlier[static_cast<std::size_t>(draw.below(static_cast<int>(earlier.size())))];
    if (draw.percent(50)) {
        std::reverse(track.begin(), track.end());
    }
    return track;
}

// The link from point k - 1 to point k, run forward or reversed.
NumberedTrack link(int k, bool reversed) {
    return reversed ? NumberedTrack{k, k - 1} : NumberedTrack{k - 1, k};
}

}  // namespace

std::vector<NumberedTrack> randomTracks(std::uint32_t seed, int trackCount, int poolSize) {
    Draw draw(seed);
    std::vector<NumberedTrack> tracks;
    tracks.reserve(static_cast<std::size_t>(trackCount));
    int nextFresh = poolSize + 1;
    while (static_cast<int>(tracks.size()) < trackCount) {
        const int kind = draw.below(100);
        if (kind < 5) {
            tracks.push_back({});
        } else if (kind < 12) {
            tracks.push_back({1 + draw.below(poolSize)});
        } else if (kind < 22 && !tracks.empty()) {
            tracks.push_back(repeatOf(draw, tracks));
        } else {
            const int first = 1 + draw.below(poolSize);
            const int last = 1 + draw.below(poolSize);
            tracks.push_back(trackBetween(draw, first, last, poolSize, nextFresh));
        }
    }
    return tracks;
}

std::vector<NumberedTrack> onePerPassTracks(int trackCount, Growth growth) {
    const bool reversed = growth == Growth::reversedAtEnd || growth == Growth::reversedInFront;
    const bool atEnd = growth == Growth::forwardAtEnd || growth == Growth::reversedAtEnd;
    std::vector<NumberedTrack> tracks(static_cast<std::size_t>(trackCount));
    if (trackCount == 0) {
        return tracks;
    }
    // Growing at the end, the chain takes links 2, 3, ..., trackCount in turn; growing in
    // front, links trackCount - 1, ..., 1. The j-th link taken sits at track trackCount + 1 - j.
    const int seedLink = atEnd ? 1 : trackCount;
    tracks[0] = link(seedLink, false);
    for (int j = 1; j < trackCount; ++j) {
        const int k = atEnd ? 1 + j : trackCount - j;
        tracks[static_cast<std::size_t>(trackCount - j)] = link(k, reversed);
    }
    return tracks;
}

}  // namespace kestro::testing
