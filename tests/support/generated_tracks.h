// Generated track sets for comparing the chaining through the end index with the plain scan,
// and for timing both.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/track_sets.h"

namespace kestro::testing {

// Draws from std::mt19937 by remainder, so that a seed gives the same tracks with any
// standard library.
class Draw {
  public:
    explicit Draw(std::uint32_t seed) : engine_(seed) {}
    int below(int n) { return static_cast<int>(engine_() % static_cast<std::uint32_t>(n)); }
    bool percent(int chance) { return below(100) < chance; }

  private:
    std::mt19937 engine_;
};

// `trackCount` tracks whose ends are drawn from a pool of `poolSize` points (numbers 1 to
// poolSize), so that they connect, branch, run in either direction and close into rings.
// Some tracks have one point or none, some repeat an earlier track forward or reversed, and
// inner points are fresh points or pool points that meet other tracks' ends. The same seed
// gives the same tracks.
std::vector<NumberedTrack> randomTracks(std::uint32_t seed, int trackCount, int poolSize);

// How the chain of onePerPassTracks grows, and so which join takes each link.
enum class Growth { forwardAtEnd, reversedAtEnd, forwardInFront, reversedInFront };

// `trackCount` links of one path of points 0, 1, ..., trackCount. Track 1 is the link that
// seeds the chain and every further link sits at a lower track number than the link joined
// before it, so that each pass over the tracks joins one track: trackCount + 1 passes for
// the chain.
std::vector<NumberedTrack> onePerPassTracks(int trackCount, Growth growth);

// A walk cut into pieces, for the near-miss search: `randomPieces` pieces of three random
// points, whose ends all differ from each other in at least four columns, then six pieces
// whose facing ends miss by one, two and three columns (a second; a second and a digit of the
// height; and a digit of the latitude too): the last of piece randomPieces + 1 and the first of
// piece randomPieces + 2, and likewise for + 3 and + 4, + 5 and + 6. The points are names for
// point(), such as "35.4\d\d\d0 E138.6\d\d\d0   3\d\d5.0 2024/05/01 07:\d\d:\d\d", in which
// 12 digits vary; the same seed gives the same pieces.
std::vector<std::vector<std::string>> walkPieces(std::uint32_t seed, int randomPieces);

}  // namespace kestro::testing
