/*
 * Holds the plain scan and the end index to chains written out in the tests. Tracks are spelled as
 * letters and chained with all four joins or directed. The first two tests go through tables of
 * small sets; the last two load a track set themselves, to change a point after loading and to
 * chain several sets with the same tables.
 */
#include "tracks/chaining.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/track_sets.h"

namespace kestro {
namespace {

using testing::Chains;
using testing::chainsByIndex;
using testing::chainsByScan;
using testing::loadLetterTracks;

struct Case {
    std::string_view name;
    // Equal letters are equal points. Only the first and last letter can join; "B" has one point
    // as both its ends, and "" has no point.
    std::vector<std::string> tracks;  // each letter is one point record
    // Track numbers count from 1 and are negative for a track turned around. {{}} is one chain
    // without members, not an empty list of chains.
    Chains expected;
};

// The chains of every case, built both by the scan and through the end index.
TEST(JoinTracksTest, BuildsTheChainsInOrderAndOrientation) {
    // In the worked example track 1 runs from A to C. Track 2 ends on C, so it is added as -2 and
    // the chain now ends on E; track 3 ends on A and goes in front, giving 3, 1, -2. Forward joins
    // win over turned ones: "AB" with "AXA" gives 2, 1 and not -2, 1.
    const Case cases[] = {
        {"no tracks: one chain without members", {}, {{}}},
        {"one track", {"AB"}, {{1}}},
        {"worked example", {"ABC", "EDC", "XYA", "PQ", "QR"}, {{3, 1, -2}, {4, 5}}},
        {"lower track fits only in a later pass", {"AB", "CD", "BC"}, {{1, 3, 2}}},
        {"same ends same direction close a ring", {"AB", "AB"}, {{1, -2}}},
        {"reverse of a track joins forward first", {"AB", "BA"}, {{1, 2}}},
        {"branch point", {"AB", "BC", "BD"}, {{1, 2}, {3}}},
        {"closed track joins forward at the end", {"AB", "BXB"}, {{1, 2}}},
        {"closed track joins forward in front", {"AB", "AXA"}, {{2, 1}}},
        {"closed seed has equal ends", {"AXA", "AB", "CA"}, {{3, 1, 2}}},
        {"one-point track joins by its point", {"AB", "B", "BC"}, {{1, 2, 3}}},
        {"track with both ends at the end takes join 1", {"AB", "BB"}, {{1, 2}}},
        {"join 4 puts a reversed track in front", {"AB", "AC"}, {{-2, 1}}},
        {"join 3 adds a reversed track", {"AB", "CB"}, {{1, -2}}},
        {"inside points never join", {"ABC", "BX"}, {{1}, {2}}},
        {"extended end no longer joins", {"AB", "BC", "BD", "DE"}, {{1, 2}, {3, 4}}},
        {"seed pushed from position 1", {"BC", "AB", "ZA"}, {{3, 2, 1}}},
        {"fronts within one pass", {"EF", "DE", "CD", "BC", "AB"}, {{5, 4, 3, 2, 1}}},
        {"one join per pass", {"AB", "EF", "DE", "CD", "BC"}, {{1, 5, 4, 3, 2}}},
        {"ring then more at the same point", {"AB", "BA", "AC"}, {{1, 2, 3}}},
        {"tracks without points fit only each other", {"", "AB", "", "B"}, {{1, 3}, {2, 4}}},
        {"all tracks without points", {"", "", ""}, {{1, 2, 3}}},
        {"unrelated tracks each alone", {"AB", "CD", "EF"}, {{1}, {2}, {3}}},
    };
    for (const Case& c : cases) {
        // Both ways are compared with the written chains, not just with each other, so an error
        // they share still fails.
        EXPECT_EQ(chainsByScan(c.tracks), c.expected) << "scan: " << c.name;
        EXPECT_EQ(chainsByIndex(c.tracks), c.expected) << "index: " << c.name;
    }
}

// A directed chaining makes joins 1 and 2 only, in the same order: every member is forward, and
// a track that fits only turned around starts a chain of its own.
TEST(JoinTracksTest, DirectedChainsTakeEveryTrackForward) {
    // In the last row track 4 joins track 1 at B, while track 2 only shares its last point and is
    // passed over. Track 2 then seeds the next chain, where track 3 ends on its C and goes in
    // front: 3, 2.
    const Case cases[] = {
        {"no tracks: one chain without members", {}, {{}}},
        {"one track", {"AB"}, {{1}}},
        {"worked example", {"ABC", "EDC", "XYA", "PQ", "QR"}, {{3, 1}, {2}, {4, 5}}},
        {"ring of two equal tracks stays apart", {"AB", "AB"}, {{1}, {2}}},
        {"reversed pair joins as before", {"AB", "BA"}, {{1, 2}}},
        {"two last points stay apart", {"AB", "CB"}, {{1}, {2}}},
        {"two first points stay apart", {"AB", "AC"}, {{1}, {2}}},
        {"a forward fit after a turned one", {"AB", "CB", "BD"}, {{1, 3}, {2}}},
        {"a forward fit in front after a turned one", {"AB", "AC", "ZA"}, {{3, 1}, {2}}},
        {"lower track fits only in a later pass", {"AB", "CD", "BC"}, {{1, 3, 2}}},
        {"branch point", {"AB", "BC", "BD"}, {{1, 2}, {3}}},
        {"closed track joins forward at the end", {"AB", "BXB"}, {{1, 2}}},
        {"closed track joins forward in front", {"AB", "AXA"}, {{2, 1}}},
        {"closed seed has equal ends", {"AXA", "AB", "CA"}, {{3, 1, 2}}},
        {"one-point track joins by its point", {"AB", "B", "BC"}, {{1, 2, 3}}},
        {"seed pushed from position 1", {"BC", "AB", "ZA"}, {{3, 2, 1}}},
        {"ring then more at the same point", {"AB", "BA", "AC"}, {{1, 2, 3}}},
        {"tracks without points fit only each other", {"", "AB", "", "B"}, {{1, 3}, {2, 4}}},
        {"turned seeds of later chains", {"AB", "CB", "DC", "BE"}, {{1, 4}, {3, 2}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chainsByScan(c.tracks, ChainJoins::directed), c.expected) << "scan: " << c.name;
        EXPECT_EQ(chainsByIndex(c.tracks, ChainJoins::directed), c.expected) << "index: " << c.name;
    }
}

TEST(JoinTracksTest, PointsEqualOnlyInAll120Columns) {
    // Track 2 begins on A but for column 120; unchanged, it would join in front as -2.
    auto tracksOwner = std::make_unique<TrackSet>();
    TrackSet& tracks = *tracksOwner;
    loadLetterTracks(tracks, {"AB", "AC", "BD"});
    // Index 119 is column 120. The change must follow the loading, which fills the points, and
    // come before the chaining.
    tracks.firstPoint[2][119] = 'x';
    auto chainsOwner = std::make_unique<ChainTables>();
    ChainTables& chains = *chainsOwner;
    EXPECT_EQ(chainsByIndex(tracks, chains), (Chains{{1, 3}, {2}}));
    EXPECT_EQ(chainsByScan(tracks, chains), (Chains{{1, 3}, {2}}));
}

TEST(JoinTracksTest, TablesAreReusedAcrossFiles) {
    auto tracksOwner = std::make_unique<TrackSet>();
    auto chainsOwner = std::make_unique<ChainTables>();
    TrackSet& tracks = *tracksOwner;
    ChainTables& chains = *chainsOwner;
    loadLetterTracks(tracks, {"AB", "BC", "CD", "XY"});
    EXPECT_EQ(chainsByIndex(tracks, chains), (Chains{{1, 2, 3}, {4}}));
    // Two tracks after four: nothing of the earlier tracks 3 and 4 may remain. The index runs
    // before the scan, so it meets the tables as the larger set left them.
    loadLetterTracks(tracks, {"QR", "RS"});
    EXPECT_EQ(chainsByIndex(tracks, chains), (Chains{{1, 2}}));
    EXPECT_EQ(chainsByScan(tracks, chains), (Chains{{1, 2}}));
    // The same tables, directed for another run: the ring of two equal tracks stays apart, and
    // a file after it chains as directed too.
    chains.joins = ChainJoins::directed;
    // With all four joins track 2 would be added as -2, the chain would end on A, and track 3
    // would stand alone.
    loadLetterTracks(tracks, {"AB", "AB", "BC"});
    EXPECT_EQ(chainsByIndex(tracks, chains), (Chains{{1, 3}, {2}}));
    // The joins are not set again, because they belong to the tables and loading takes only the
    // track set. All four joins would give one chain here, 1, -2, through the shared last point R.
    loadLetterTracks(tracks, {"QR", "SR"});
    EXPECT_EQ(chainsByIndex(tracks, chains), (Chains{{1}, {2}}));
    EXPECT_EQ(chainsByScan(tracks, chains), (Chains{{1}, {2}}));
}

}  // namespace
}  // namespace kestro
