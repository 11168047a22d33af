#include "support/generated_tracks.h"

#include <algorithm>
#include <array>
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

// The digits of a walk's point that vary, and where they stand in its name.
constexpr int kWalkDigits = 12;
using WalkDigits = std::array<char, kWalkDigits>;

WalkDigits randomWalkDigits(Draw& draw) {
    WalkDigits digits;
    for (int i = 0; i < kWalkDigits; ++i) {
        // Digits 8 and 10 are the tens of the minutes and of the seconds.
        digits[static_cast<std::size_t>(i)] =
            static_cast<char>('0' + draw.below(i == 8 || i == 10 ? 6 : 10));
    }
    return digits;
}

std::string walkName(const WalkDigits& d) {
    return std::string("35.4") + d[0] + d[1] + d[2] + "0 E138.6" + d[3] + d[4] + d[5] + "0   3" +
           d[6] + d[7] + "5.0 2024/05/01 07:" + d[8] + d[9] + ":" + d[10] + d[11];
}

int differingDigits(const WalkDigits& a, const WalkDigits& b) {
    int count = 0;
    for (int i = 0; i < kWalkDigits; ++i) {
        count += a[static_cast<std::size_t>(i)] != b[static_cast<std::size_t>(i)] ? 1 : 0;
    }
    return count;
}

// The ends of a walk's pieces so far; a new end keeps at least four columns from each.
class WalkEnds {
  public:
    bool farFromAll(const WalkDigits& digits) const {
        return std::all_of(ends_.begin(), ends_.end(), [&](const WalkDigits& end) {
            return differingDigits(end, digits) >= 4;
        });
    }
    WalkDigits drawFar(Draw& draw) {
        WalkDigits digits = randomWalkDigits(draw);
        while (!farFromAll(digits)) {
            digits = randomWalkDigits(draw);
        }
        ends_.push_back(digits);
        return digits;
    }
    void add(const WalkDigits& digits) { ends_.push_back(digits); }

  private:
    std::vector<WalkDigits> ends_;
};

// `digits` with its first `columns` of: the last digit of the seconds, one of the height, one
// of the latitude, each one up.
WalkDigits missedBy(WalkDigits digits, int columns) {
    constexpr std::size_t kChanged[] = {11, 7, 2};
    for (int i = 0; i < columns; ++i) {
        char& digit = digits[kChanged[i]];
        digit = digit == '9' ? '0' : static_cast<char>(digit + 1);
    }
    return digits;
}

}  // namespace

std::vector<std::vector<std::string>> walkPieces(std::uint32_t seed, int randomPieces) {
    Draw draw(seed);
    WalkEnds ends;
    std::vector<std::vector<std::string>> pieces;
    for (int p = 0; p < randomPieces; ++p) {
        const WalkDigits first = ends.drawFar(draw);
        const WalkDigits inside = randomWalkDigits(draw);
        pieces.push_back({walkName(first), walkName(inside), walkName(ends.drawFar(draw))});
    }
    for (int columns = 1; columns <= 3; ++columns) {
        const WalkDigits start = ends.drawFar(draw);
        // The two ends that miss each other are near no other end.
        WalkDigits meet;
        WalkDigits missed;
        do {
            meet = randomWalkDigits(draw);
            missed = missedBy(meet, columns);
        } while (!ends.farFromAll(meet) || !ends.farFromAll(missed));
        ends.add(meet);
        ends.add(missed);
        const WalkDigits finish = ends.drawFar(draw);
        pieces.push_back({walkName(start), walkName(randomWalkDigits(draw)), walkName(meet)});
        pieces.push_back({walkName(missed), walkName(randomWalkDigits(draw)), walkName(finish)});
    }
    return pieces;
}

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
