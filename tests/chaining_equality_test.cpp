// The chaining through the end index must give exactly the chains of the plain scan: the same
// chains in the same order, each with the same members in the same order and orientation.
// Generated track sets try the shapes where an index can go wrong (shared ends, branches,
// rings, repeated and reversed tracks, one-point and pointless tracks, inner points that meet
// other ends); one set of tables serves every set, as it serves every file of a run. Every set
// is chained twice, with all four joins and directed (joins 1 and 2 only), each mode by the
// index against the scan in the same mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "support/generated_tracks.h"
#include "support/track_sets.h"

namespace kestro {
namespace {

using testing::Chains;
using testing::chainsByIndex;
using testing::chainsByScan;
using testing::Growth;
using testing::loadNumberedTracks;
using testing::NumberedTrack;
using testing::onePerPassTracks;
using testing::randomTracks;

bool allForward(const Chains& chains) {
    return std::ranges::all_of(chains, [](const std::vector<int>& members) {
        return std::ranges::all_of(members, [](int member) { return member > 0; });
    });
}

struct ChainsOfBoth {
    Chains turning;
    Chains directed;
};

class ChainingEqualityTest : public ::testing::Test {
  protected:
    // The chains of the loaded set by the index with all four joins, after checking them
    // against the scan; the directed chains of the set likewise, each member forward.
    ChainsOfBoth expectSameChains(const std::vector<NumberedTrack>& set, const std::string& label) {
        loadNumberedTracks(*tracks_, set);
        ChainsOfBoth both{expectSameChainsWith(ChainJoins::turning, label),
                          expectSameChainsWith(ChainJoins::directed, label + ", directed")};
        EXPECT_TRUE(allForward(both.directed)) << label;
        return both;
    }

    Chains expectSameChainsWith(ChainJoins joins, const std::string& label) {
        chains_->joins = joins;
        const Chains byScan = chainsByScan(*tracks_, *chains_);
        const Chains byIndex = chainsByIndex(*tracks_, *chains_);
        EXPECT_EQ(byIndex, byScan) << label;
        return byIndex;
    }

    std::unique_ptr<TrackSet> tracks_ = std::make_unique<TrackSet>();
    std::unique_ptr<ChainTables> chains_ = std::make_unique<ChainTables>();
};

// Sets of many sizes; small pools give long chains with many branches, large ones many short
// chains. The sizes of one group are drawn from its range, so that a file of the run often
// has fewer or more tracks than the one before it.
struct RandomGroup {
    int sets;
    int minTracks;
    int maxTracks;
};

constexpr RandomGroup kRandomGroups[] = {
    {2400, 0, 24},
    {500, 25, 150},
    {60, 151, 800},
    {12, 801, 1999},
};

// Pool sizes relative to the track count: from one point for every track to twice as many
// points as tracks.
int poolSizeFor(int variant, int trackCount) {
    switch (variant % 6) {
        case 0:
            return 1;
        case 1:
            return 2;
        case 2:
            return 3 + trackCount / 16;
        case 3:
            return 1 + trackCount / 3;
        case 4:
            return 1 + trackCount;
        default:
            return 1 + 2 * trackCount;
    }
}

TEST_F(ChainingEqualityTest, RandomSetsGiveTheChainsOfTheScan) {
    std::uint32_t seed = 1;
    for (const RandomGroup& group : kRandomGroups) {
        const int span = group.maxTracks - group.minTracks + 1;
        for (int set = 0; set < group.sets; ++set, ++seed) {
            const int trackCount =
                group.minTracks +
                static_cast<int>(seed * 2654435761U % static_cast<std::uint32_t>(span));
            const int poolSize = poolSizeFor(set, trackCount);
            expectSameChains(randomTracks(seed, trackCount, poolSize),
                             "seed " + std::to_string(seed) + ", " + std::to_string(trackCount) +
                                 " tracks, pool of " + std::to_string(poolSize));
            if (HasFailure()) {
                return;
            }
        }
    }
}

TEST_F(ChainingEqualityTest, FullFileOfTracksGivesTheChainsOfTheScan) {
    for (const int poolSize : {1, 2, 40, 700, 1999, 4000}) {
        expectSameChains(randomTracks(static_cast<std::uint32_t>(poolSize), 1999, poolSize),
                         "1999 tracks, pool of " + std::to_string(poolSize));
    }
}

struct GrowthCase {
    Growth growth;
    std::string_view name;
    std::int32_t member;  // the member that each link after the seed adds
};

TEST_F(ChainingEqualityTest, OneJoinPerPassGivesTheChainOfTheScan) {
    const GrowthCase cases[] = {
        {Growth::forwardAtEnd, "forward at the end", +1},
        {Growth::reversedAtEnd, "reversed at the end", -1},
        {Growth::forwardInFront, "forward in front", +1},
        {Growth::reversedInFront, "reversed in front", -1},
    };
    for (const GrowthCase& c : cases) {
        for (const int trackCount : {1, 2, 3, 10, 1999}) {
            const ChainsOfBoth both = expectSameChains(
                onePerPassTracks(trackCount, c.growth),
                std::string(c.name) + ", " + std::to_string(trackCount) + " tracks");
            const Chains& chains = both.turning;
            // Grown forward, the directed chaining joins the same one chain.
            if (c.member > 0) {
                EXPECT_EQ(both.directed, chains) << c.name;
            }
            // Every link joins the one chain, the lowest track number last.
            ASSERT_EQ(chains.size(), 1U) << c.name;
            const std::vector<int>& members = chains.front();
            ASSERT_EQ(members.size(), static_cast<std::size_t>(trackCount)) << c.name;
            const bool atEnd =
                c.growth == Growth::forwardAtEnd || c.growth == Growth::reversedAtEnd;
            const int lastJoined = atEnd ? members.back() : members.front();
            EXPECT_EQ(lastJoined, trackCount == 1 ? 1 : 2 * c.member) << c.name;
        }
    }
}

}  // namespace
}  // namespace kestro
