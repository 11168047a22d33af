// The findings of a file: junctions of track ends, chain ends touching a track inside it, and
// near misses of chain ends. Each case loads its tracks, joins them as a run does (the chain
// ends come from joinTracks) and records what findFindings hands to its sink; one set of
// tables serves every case, as it serves every file of a check.
#include "tracks/findings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/generated_tracks.h"

namespace kestro {
namespace {

using Track = std::vector<PointRecord>;

// A record of `text` padded with blanks to 120 columns.
PointRecord record(std::string_view text) {
    PointRecord r;
    r.fill(' ');
    std::copy_n(text.begin(), std::min(text.size(), r.size()), r.begin());
    return r;
}

// `base` with column `column` (1..120) set to `c`.
PointRecord with(PointRecord base, int column, char c) {
    base[static_cast<std::size_t>(column - 1)] = c;
    return base;
}

// `base` with columns first..last changed.
PointRecord changed(PointRecord base, int first, int last) {
    for (int c = first; c <= last; ++c) {
        base[static_cast<std::size_t>(c - 1)] ^= 0x20;
    }
    return base;
}

// Point records far from each other: any two differ in 40 columns.
PointRecord far(int n) {
    PointRecord r = record("T  N");
    std::fill(r.begin() + 10, r.begin() + 50, static_cast<char>('A' + n));
    return r;
}

// " first first+1 ... last": columns as the recording sink lists them.
std::string columns(int first, int last) {
    std::string text;
    for (int c = first; c <= last; ++c) {
        text += " " + std::to_string(c);
    }
    return text;
}

std::string endName(TrackEnd end) {
    return (end.last ? "last of " : "first of ") + std::to_string(end.track);
}

// Every call of the sink as one line.
class RecordingSink final : public FindingSink {
  public:
    void junction(std::span<const TrackEnd> ends) override {
        std::string line = "junction:";
        for (const TrackEnd& end : ends) {
            line += (&end == ends.data() ? " " : ", ") + endName(end);
        }
        lines.push_back(line);
    }
    void opposed(TrackEnd a, TrackEnd b) override {
        lines.push_back("opposed: " + endName(a) + " meets " + endName(b));
    }
    void touch(TrackEnd end, std::int32_t track, std::int32_t point) override {
        lines.push_back("touch: " + endName(end) + " is point " + std::to_string(point) +
                        " of track " + std::to_string(track));
    }
    void nearMiss(TrackEnd a, TrackEnd b, std::span<const std::uint8_t> columns) override {
        std::string line = "near: " + endName(a) + " and " + endName(b) + ":";
        for (const std::uint8_t column : columns) {
            line += " " + std::to_string(column);
        }
        lines.push_back(line);
    }
    void kindEnd(FindingKind kind, std::int64_t count, SearchEnd end) override {
        std::string line = std::string(nameOf(kind).many) + ": " +
                           (end.stopped ? "at least " : "") + std::to_string(count);
        if (end.stopped) {
            line += "; within " + std::to_string(end.completeColumns) + ": " +
                    std::to_string(end.completeCount);
        }
        lines.push_back(line);
        if (kind == FindingKind::nearMiss) {
            stopped = end.stopped;
            searchEnd = end;
            nearMisses = count;
        }
    }

    std::vector<std::string> lines;
    bool stopped = false;
    SearchEnd searchEnd;
    std::int64_t nearMisses = 0;
};

// Passes each chain to the chain ends and keeps its members for the reference.
class ChainTee final : public ChainSink {
  public:
    explicit ChainTee(ChainEnds& ends) : ends_(ends) {}
    void chainComplete(const Chain& chain) override {
        ends_.chainComplete(chain);
        chains.emplace_back(chain.members.begin(), chain.members.end());
    }
    std::vector<std::vector<std::int32_t>> chains;

  private:
    ChainEnds& ends_;
};

void loadTracks(TrackSet& tracks, const std::vector<Track>& set) {
    tracks.trackCount = 0;
    tracks.maxPointCount = 0;
    tracks.storedPoints = 0;
    for (const Track& track : set) {
        const int t = ++tracks.trackCount;
        tracks.pointOffset[t] = tracks.storedPoints;
        tracks.pointCount[t] = static_cast<int>(track.size());
        tracks.firstPoint[t].fill('\0');
        tracks.lastPoint[t].fill('\0');
        for (const PointRecord& point : track) {
            tracks.points[tracks.storedPoints++] = point;
        }
        if (!track.empty()) {
            tracks.firstPoint[t] = track.front();
            tracks.lastPoint[t] = track.back();
        }
        tracks.maxPointCount = std::max(tracks.maxPointCount, tracks.pointCount[t]);
    }
}

// The tables of a check, made once.
struct Tables {
    std::unique_ptr<TrackSet> tracks = std::make_unique<TrackSet>();
    std::unique_ptr<ChainTables> chains = std::make_unique<ChainTables>();
    std::unique_ptr<ChainEnds> ends = std::make_unique<ChainEnds>();
    std::unique_ptr<FindingTables> findings = std::make_unique<FindingTables>();
};

Tables& tables() {
    static Tables* const shared = new Tables;
    return *shared;
}

// Loads and joins `set` with `joins`, then finds its findings; `chains` gets the chains built.
RecordingSink findingsOf(const std::vector<Track>& set, int nearColumns,
                         std::vector<std::vector<std::int32_t>>* chains = nullptr,
                         ChainJoins joins = ChainJoins::turning) {
    Tables& t = tables();
    t.chains->joins = joins;
    loadTracks(*t.tracks, set);
    clearUsed(*t.chains, t.tracks->trackCount);
    t.ends->clear();
    ChainTee tee(*t.ends);
    joinTracks(*t.tracks, *t.chains, tee);
    RecordingSink sink;
    findFindings(*t.tracks, *t.ends, nearColumns, joins, *t.findings, sink);
    if (chains != nullptr) {
        *chains = tee.chains;
    }
    return sink;
}

// Tracks written as letters: each letter is one point record, equal letters equal records,
// different letters records 40 columns apart.
std::vector<Track> letters(const std::vector<std::string>& tracks) {
    std::vector<Track> set;
    for (const std::string& track : tracks) {
        Track points;
        for (const char letter : track) {
            points.push_back(far(letter - 'A'));
        }
        set.push_back(points);
    }
    return set;
}

using Lines = std::vector<std::string>;

struct Case {
    std::string_view name;
    std::vector<Track> tracks;
    int nearColumns;
    Lines expected;
};

TEST(FindingsTest, JunctionsAndTouches) {
    const Case cases[] = {
        {"three first points meet",
         letters({"AB", "AC", "AD"}),
         8,
         {"junction: first of 1, first of 2, first of 3", "junctions: 1", "touches: 0",
          "near misses: 0"}},
        {"four ends meet, named by track, a first before a last",
         letters({"XA", "AY", "ZA", "AW", "PQ"}),
         8,
         {"junction: last of 1, first of 2, last of 3, first of 4", "junctions: 1", "touches: 0",
          "near misses: 0"}},
        {"two ends are no junction",
         letters({"AB", "AC"}),
         8,
         {"junctions: 0", "touches: 0", "near misses: 0"}},
        {"a ring track gives two ends at its point",
         letters({"AXA", "AB"}),
         8,
         {"junction: first of 1, last of 1, first of 2", "junctions: 1", "touches: 0",
          "near misses: 0"}},
        {"a one-point track has one end",
         letters({"A", "AB", "CA"}),
         8,
         {"junction: first of 1, first of 2, last of 3", "junctions: 1", "touches: 0",
          "near misses: 0"}},
        {"two one-point tracks are two ends",
         letters({"A", "A"}),
         8,
         {"junctions: 0", "touches: 0", "near misses: 0"}},
        {"three one-point tracks",
         letters({"A", "A", "A"}),
         8,
         {"junction: first of 1, first of 2, first of 3", "junctions: 1", "touches: 0",
          "near misses: 0"}},
        {"tracks without points have no ends",
         letters({"", "", "", "AB"}),
         8,
         {"junctions: 0", "touches: 0", "near misses: 0"}},
        {"junctions in order of their lowest end",
         letters({"CB", "AD", "AE", "CF", "CG", "AH"}),
         0,
         {"junction: first of 1, first of 4, first of 5",
          "junction: first of 2, first of 3, first of 6", "junctions: 2", "touches: 0",
          "near misses: 0"}},
        {"touch at the second point",
         letters({"ABCD", "B"}),
         8,
         {"junctions: 0", "touch: first of 2 is point 2 of track 1", "touches: 1",
          "near misses: 0"}},
        {"touch at the second-to-last point",
         letters({"ABCD", "XC"}),
         8,
         {"junctions: 0", "touch: last of 2 is point 3 of track 1", "touches: 1",
          "near misses: 0"}},
        {"touch of the own track",
         letters({"ABCB"}),
         8,
         {"junctions: 0", "touch: last of 1 is point 2 of track 1", "touches: 1",
          "near misses: 0"}},
        {"an end point of a track is no touch",
         letters({"ABC", "CD", "DX"}),
         8,
         {"junctions: 0", "touches: 0", "near misses: 0"}},
        {"a chain of one one-point track touches once",
         letters({"ABAC", "A"}),
         8,
         {"junctions: 0", "touch: first of 2 is point 3 of track 1", "touches: 1",
          "near misses: 0"}},
        {"touches by chain end, then track, then point",
         letters({"XAYAZ", "A", "PAQ", "B", "RBS"}),
         8,
         {"junctions: 0", "touch: first of 2 is point 2 of track 1",
          "touch: first of 2 is point 4 of track 1", "touch: first of 2 is point 2 of track 3",
          "touch: first of 4 is point 2 of track 5", "touches: 4", "near misses: 0"}},
        {"both ends of a ring chain touch",
         letters({"AXAYA", "BQC"}),
         8,
         {"junctions: 0", "touch: first of 1 is point 3 of track 1",
          "touch: last of 1 is point 3 of track 1", "touches: 2", "near misses: 0"}},
        {"no tracks", {}, 8, {"junctions: 0", "touches: 0", "near misses: 0"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(findingsOf(c.tracks, c.nearColumns).lines, c.expected) << c.name;
    }
}

// Directed chains: pairs of chain ends on one record that only a turned piece would join.
TEST(FindingsTest, OpposedPairsOfDirectedChains) {
    const Case cases[] = {
        {"worked example: the last points of 1 and 2",
         letters({"ABC", "EDC", "XYA", "PQ", "QR"}),
         8,
         {"junctions: 0", "opposed: last of 1 meets last of 2", "opposed pairs: 1", "touches: 0",
          "near misses: 0"}},
        {"ring of two equal tracks: both pairs",
         letters({"AB", "AB"}),
         8,
         {"junctions: 0", "opposed: first of 1 meets first of 2",
          "opposed: last of 1 meets last of 2", "opposed pairs: 2", "touches: 0",
          "near misses: 0"}},
        {"a reversed pair is joined: none",
         letters({"AB", "BA"}),
         8,
         {"junctions: 0", "opposed pairs: 0", "touches: 0", "near misses: 0"}},
        {"a first left at a junction meets no chain end of its side",
         letters({"AB", "BC", "BD"}),
         8,
         {"junction: last of 1, first of 2, first of 3", "junctions: 1", "opposed pairs: 0",
          "touches: 0", "near misses: 0"}},
        {"a one-point piece at a chain's end is its last point",
         letters({"AB", "CB", "B"}),
         8,
         {"junction: last of 1, last of 2, first of 3", "junctions: 1",
          "opposed: last of 3 meets last of 2", "opposed pairs: 1", "touches: 0",
          "near misses: 0"}},
        {"a one-point piece that ends a chain of two",
         letters({"AB", "BC", "BD", "D", "XD"}),
         8,
         {"junction: last of 1, first of 2, first of 3",
          "junction: last of 3, first of 4, last of 5", "junctions: 2",
          "opposed: last of 4 meets last of 5", "opposed pairs: 1", "touches: 0",
          "near misses: 0"}},
        {"three first points: three pairs, and the junction",
         letters({"AB", "AC", "AD"}),
         0,
         {"junction: first of 1, first of 2, first of 3", "junctions: 1",
          "opposed: first of 1 meets first of 2", "opposed: first of 1 meets first of 3",
          "opposed: first of 2 meets first of 3", "opposed pairs: 3", "touches: 0",
          "near misses: 0"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(findingsOf(c.tracks, c.nearColumns, nullptr, ChainJoins::directed).lines,
                  c.expected)
            << c.name;
    }
}

// Chains as the search is handed them, not as a chaining makes them: a last point, a first
// point and a last point on one record. Only the two last points are a pair.
TEST(FindingsTest, OpposedPairsAreOfOneSide) {
    Tables& t = tables();
    loadTracks(*t.tracks, letters({"XR", "RY", "ZR"}));
    t.ends->clear();
    for (const std::int32_t track : {1, 2, 3}) {
        const std::int32_t members[] = {track};
        t.ends->chainComplete(Chain{members});
    }
    RecordingSink sink;
    findFindings(*t.tracks, *t.ends, 0, ChainJoins::directed, *t.findings, sink);
    EXPECT_EQ(sink.lines, (Lines{"junction: last of 1, first of 2, last of 3", "junctions: 1",
                                 "opposed: last of 1 meets last of 3", "opposed pairs: 1",
                                 "touches: 0", "near misses: 0"}));
}

TEST(FindingsTest, NearMisses) {
    const PointRecord a = far(0);
    const PointRecord m = far(1);
    const PointRecord n = far(2);
    const PointRecord z = far(3);
    const PointRecord blank = record("T  N 12.5");
    const Case cases[] = {
        {"one column, the last",
         {{a, m, z}, {with(z, 120, 'x'), n, far(4)}},
         8,
         {"junctions: 0", "touches: 0", "near: last of 1 and first of 2: 120", "near misses: 1"}},
        {"one column, the first",
         {{a, m, z}, {with(z, 1, 'x'), n, far(4)}},
         8,
         {"junctions: 0", "touches: 0", "near: last of 1 and first of 2: 1", "near misses: 1"}},
        {"K columns, the last ones",
         {{a, m, z}, {changed(z, 113, 120), n, far(4)}},
         8,
         {"junctions: 0", "touches: 0",
          "near: last of 1 and first of 2: 113 114 115 116 117 118 119 120", "near misses: 1"}},
        {"K columns, the first ones",
         {{a, m, z}, {changed(z, 1, 8), n, far(4)}},
         8,
         {"junctions: 0", "touches: 0", "near: last of 1 and first of 2: 1 2 3 4 5 6 7 8",
          "near misses: 1"}},
        {"K + 1 columns are not near",
         {{a, m, z}, {changed(z, 112, 120), n, far(4)}},
         8,
         {"junctions: 0", "touches: 0", "near misses: 0"}},
        {"K + 1 columns, the first ones",
         {{a, m, z}, {changed(z, 1, 9), n, far(4)}},
         8,
         {"junctions: 0", "touches: 0", "near misses: 0"}},
        {"K columns with a smaller K",
         {{a, m, z}, {changed(z, 60, 62), n, far(4)}},
         3,
         {"junctions: 0", "touches: 0", "near: last of 1 and first of 2: 60 61 62",
          "near misses: 1"}},
        {"K + 1 columns with a smaller K",
         {{a, m, z}, {changed(z, 60, 63), n, far(4)}},
         3,
         {"junctions: 0", "touches: 0", "near misses: 0"}},
        {"forty columns with K = 40",
         {{a, m, z}, {changed(z, 61, 100), n, far(4)}},
         40,
         // The far records differ from each other in 40 columns too.
         {"junctions: 0", "touches: 0", "near: first of 1 and last of 1:" + columns(11, 50),
          "near: first of 1 and last of 2:" + columns(11, 50),
          "near: last of 1 and first of 2:" + columns(61, 100),
          "near: last of 1 and last of 2:" + columns(11, 50), "near misses: 4"}},
        {"a tab against a blank",
         {{blank, m, z}, {n, far(5), with(blank, 9, '\t')}},
         8,
         {"junctions: 0", "touches: 0", "near: first of 1 and last of 2: 9", "near misses: 1"}},
        {"both ends of one chain",
         {{a, m, with(a, 7, 'q')}},
         8,
         {"junctions: 0", "touches: 0", "near: first of 1 and last of 1: 7", "near misses: 1"}},
        {"identical ends are no near miss",
         {{a, m, a}},
         8,
         {"junctions: 0", "touches: 0", "near misses: 0"}},
        {"every slot of an end record counts",
         {{a, m, a}, {with(a, 50, '5'), n, z}},
         8,
         {"junctions: 0", "touches: 0", "near: first of 1 and first of 2: 50",
          "near: last of 1 and first of 2: 50", "near misses: 2"}},
        {"a one-point chain is one end",
         {{with(a, 30, '3')}, {a, m, z}},
         8,
         {"junctions: 0", "touches: 0", "near: first of 1 and first of 2: 30", "near misses: 1"}},
        {"none looked for with K = 0",
         {{a, m, z}, {with(z, 120, 'x'), n, far(4)}},
         0,
         {"junctions: 0", "touches: 0", "near misses: 0"}},
        {"pairs closest first, then in order of the chain ends",
         {{with(z, 2, '2'), m, a}, {with(z, 3, '3'), n, with(a, 4, '4')}, {z, far(6), far(7)}},
         8,
         {"junctions: 0", "touches: 0", "near: first of 1 and first of 3: 2",
          "near: last of 1 and last of 2: 4", "near: first of 2 and first of 3: 3",
          "near: first of 1 and first of 2: 2 3", "near misses: 4"}},
        {"a pair of fewer columns is told before all of more, wherever its ends are",
         {{changed(a, 61, 63), m, changed(z, 70, 71)},
          {a, n, z},
          {far(6), far(7), with(z, 9, '9')}},
         8,
         {"junctions: 0", "touches: 0", "near: last of 2 and last of 3: 9",
          "near: last of 1 and last of 2: 70 71", "near: first of 1 and first of 2: 61 62 63",
          "near: last of 1 and last of 3: 9 70 71", "near misses: 4"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(findingsOf(c.tracks, c.nearColumns).lines, c.expected) << c.name;
    }
}

// A record that differs from others of this kind only in its last columns, where it holds
// `number`.
PointRecord numbered(int number) {
    PointRecord r = record("T  N");
    const std::string digits = std::to_string(number);
    std::copy(digits.begin(), digits.end(), r.end() - static_cast<std::ptrdiff_t>(digits.size()));
    return r;
}

std::string shownEnd(int slot) {
    return endName({slot / 2 + 1, slot % 2 == 1});
}

TEST(FindingsTest, TwentyOfEachKindAreShownAndAllCounted) {
    // 25 junctions of three tracks each.
    std::vector<Track> junctions;
    for (int j = 0; j < 25; ++j) {
        for (int k = 0; k < 3; ++k) {
            junctions.push_back({numbered(j), numbered(1000 + 3 * j + k)});
        }
    }
    Lines expected;
    for (int j = 0; j < 20; ++j) {
        expected.push_back("junction: first of " + std::to_string(3 * j + 1) + ", first of " +
                           std::to_string(3 * j + 2) + ", first of " + std::to_string(3 * j + 3));
    }
    expected.insert(expected.end(), {"junctions: 25", "touches: 0", "near misses: 0"});
    EXPECT_EQ(findingsOf(junctions, 0).lines, expected);

    // Two chain ends on a point that is inside track 1 fifteen times: the shown touches run on
    // from the first end to the second.
    const PointRecord x = far(23);
    Track inside{far(0)};
    inside.insert(inside.end(), 15, x);
    inside.push_back(far(1));
    std::vector<Track> touches{inside, {x}, {x}};
    std::vector<std::vector<std::int32_t>> chains;
    expected.clear();
    expected.push_back("junctions: 0");
    for (int p = 2; p <= 16; ++p) {
        expected.push_back("touch: first of 2 is point " + std::to_string(p) + " of track 1");
    }
    for (int p = 2; p <= 6; ++p) {
        expected.push_back("touch: first of 3 is point " + std::to_string(p) + " of track 1");
    }
    expected.insert(expected.end(), {"touches: 30", "near misses: 0"});
    EXPECT_EQ(findingsOf(touches, 8, &chains).lines, expected);
    EXPECT_EQ(chains, (std::vector<std::vector<std::int32_t>>{{1}, {2, 3}}));

    // Twelve chain ends that differ only in column 120: 66 pairs, shown in slot order.
    std::vector<Track> near;
    for (int t = 0; t < 6; ++t) {
        near.push_back({with(far(0), 120, static_cast<char>('a' + 2 * t)),
                        with(far(0), 120, static_cast<char>('a' + 2 * t + 1))});
    }
    expected = {"junctions: 0", "touches: 0"};
    for (int a = 0, shown = 0; a < 12; ++a) {
        for (int b = a + 1; b < 12 && shown < 20; ++b, ++shown) {
            expected.push_back("near: " + shownEnd(a) + " and " + shownEnd(b) + ": 120");
        }
    }
    expected.push_back("near misses: 66");
    EXPECT_EQ(findingsOf(near, 8).lines, expected);
}

TEST(FindingsTest, EveryPointEqualIsOneJunctionAndCountedTouches) {
    // 40 tracks of 50 equal points join into one chain: its two ends are inside every track
    // 48 times, and all 80 track ends meet at the one point.
    const std::vector<Track> set(40, Track(50, far(9)));
    std::vector<std::vector<std::int32_t>> chains;
    const RecordingSink sink = findingsOf(set, 8, &chains);
    ASSERT_EQ(chains.size(), 1U);
    ASSERT_EQ(sink.lines.size(), 1U + 1U + 20U + 1U + 1U);
    std::string junction = "junction:";
    for (int t = 1; t <= 40; ++t) {
        junction += (t == 1 ? " first of " : ", first of ") + std::to_string(t) + ", last of " +
                    std::to_string(t);
    }
    EXPECT_EQ(sink.lines[0], junction);
    EXPECT_EQ(sink.lines[1], "junctions: 1");
    EXPECT_EQ(sink.lines[2], "touch: first of 1 is point 2 of track 1");
    EXPECT_EQ(sink.lines[21], "touch: first of 1 is point 21 of track 1");
    EXPECT_EQ(sink.lines[22], "touches: " + std::to_string(2 * 40 * 48));
    EXPECT_EQ(sink.lines[23], "near misses: 0");
}

// `ends` chain ends (two per track) that all differ in at most two columns: every pair is a
// near miss, and every pair a candidate to compare.
std::vector<Track> allNear(int ends) {
    std::vector<Track> set;
    for (int e = 0; e < ends; e += 2) {
        Track track;
        for (int k = e; k < e + 2; ++k) {
            track.push_back(with(with(far(0), 119, static_cast<char>(33 + k / 90)), 120,
                                 static_cast<char>(33 + k % 90)));
        }
        set.push_back(track);
    }
    return set;
}

// The 1-column pairs of allNear(ends): those equal in column 119 or in column 120.
std::int64_t oneColumnPairs(int ends) {
    const auto pairs = [](std::int64_t n) { return n * (n - 1) / 2; };
    const int q = ends / 90;
    const int r = ends % 90;
    return q * pairs(90) + pairs(r) + r * pairs(q + 1) + (90 - r) * pairs(q);
}

// The first 20 pairs of allNear, closest first: end 0 with ends 1 to 20, all in column 120.
Lines firstPairsOfAllNear() {
    Lines lines;
    for (int slot = 1; slot <= 20; ++slot) {
        lines.push_back("near: first of 1 and " + shownEnd(slot) + ": 120");
    }
    return lines;
}

TEST(FindingsTest, TheNearMissSearchStopsAtItsBound) {
    // The search compares the pairs of 1 column, then every pair again for those of 2: 2,770
    // ends take 163,815 + 3,835,065 = 3,998,880 comparisons, within the bound; 2,772 take
    // 164,016 + 3,840,606 = 4,004,622, past it.
    EXPECT_EQ(oneColumnPairs(2770), 163815);
    const RecordingSink within = findingsOf(allNear(2770), 8);
    EXPECT_FALSE(within.stopped);
    EXPECT_EQ(within.lines.back(), "near misses: " + std::to_string(2770 * 2769 / 2));
    const RecordingSink past = findingsOf(allNear(2772), 8);
    EXPECT_TRUE(past.stopped);
    ASSERT_EQ(past.lines.size(), 2U + 20U + 1U);
    EXPECT_EQ(Lines(past.lines.begin() + 2, past.lines.end() - 1), firstPairsOfAllNear());
    // Every pair of 1 column is found; those of 2 until the bound, each counted once.
    EXPECT_EQ(past.searchEnd.completeColumns, 1);
    EXPECT_EQ(past.searchEnd.completeCount, oneColumnPairs(2772));
    EXPECT_GT(past.nearMisses, oneColumnPairs(2772));
    EXPECT_LE(past.nearMisses, kNearComparisonBound);
    // With one more end that differs in columns 1 to 4 too, the ends of the first blocks are
    // all equal: every pair is a candidate for 1 column, and the bound stops the search there.
    std::vector<Track> wide = allNear(2900);
    wide.push_back({changed(far(0), 1, 4)});
    const RecordingSink none = findingsOf(wide, 8);
    EXPECT_TRUE(none.stopped);
    EXPECT_EQ(none.searchEnd.completeColumns, 0);
    EXPECT_EQ(none.searchEnd.completeCount, 0);
    ASSERT_EQ(none.lines.size(), 2U + 20U + 1U);
    EXPECT_EQ(Lines(none.lines.begin() + 2, none.lines.end() - 1), firstPairsOfAllNear());
    // The same tables go on to the next file with a clean search.
    EXPECT_EQ(findingsOf(letters({"AB"}), 8).lines,
              (Lines{"junctions: 0", "touches: 0", "near misses: 0"}));
}

TEST(FindingsTest, ChainEndsNameEachChainsStartAndEnd) {
    auto ends = std::make_unique<ChainEnds>();
    const std::int32_t first[] = {3, 1, -2};
    const std::int32_t second[] = {-4};
    for (int file = 0; file < 2; ++file) {
        ends->clear();
        ends->chainComplete({first});
        ends->chainComplete({second});
        ASSERT_EQ(ends->ends().size(), 4U);
        const TrackEnd expected[] = {{3, false}, {2, false}, {4, true}, {4, false}};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(ends->ends()[i].track, expected[i].track) << i;
            EXPECT_EQ(ends->ends()[i].last, expected[i].last) << i;
            EXPECT_EQ(ends->chainOf(i), static_cast<std::int32_t>(i / 2)) << i;
        }
    }
    // A file without tracks has one chain without members, and no ends.
    ends->clear();
    ends->chainComplete({});
    EXPECT_TRUE(ends->ends().empty());
}

using testing::Draw;

// A generated file: point records from a small pool that differ only in a few columns, with
// few values each (so that many ends are near each other, equal, or inside other tracks);
// one-point tracks, tracks without points and rings among them.
struct GeneratedSet {
    std::vector<Track> tracks;
    int nearColumns = 0;
};

GeneratedSet generateSet(std::uint32_t seed, int maxTracks, int maxPool) {
    Draw draw(seed);
    PointRecord base = far(draw.below(20));
    const int freeCount = draw.percent(80) ? 1 + draw.below(12) : 1 + draw.below(60);
    std::vector<int> freeColumns;
    if (draw.percent(30)) {
        freeColumns = {0, 119};  // the first and last columns
    }
    while (static_cast<int>(freeColumns.size()) < freeCount) {
        const int column = draw.below(kRecordColumns);
        if (std::find(freeColumns.begin(), freeColumns.end(), column) == freeColumns.end()) {
            freeColumns.push_back(column);
        }
    }
    const char alphabet[] = {' ', '\t', '0', '1', 'x', '\x01', '\xff'};
    const int values = 2 + draw.below(3);
    // Skewed sets keep most columns at the base value: large classes of ends equal in a
    // block.
    const bool skewed = draw.percent(50);
    std::vector<PointRecord> pool(static_cast<std::size_t>(2 + draw.below(maxPool - 1)), base);
    for (PointRecord& point : pool) {
        for (const int column : freeColumns) {
            if (!skewed || draw.percent(30)) {
                point[static_cast<std::size_t>(column)] = alphabet[draw.below(values)];
            }
        }
    }
    const auto fromPool = [&] {
        return pool[static_cast<std::size_t>(draw.below(static_cast<int>(pool.size())))];
    };
    GeneratedSet set;
    const int trackCount = draw.below(maxTracks + 1);
    for (int t = 0; t < trackCount; ++t) {
        const int kind = draw.below(100);
        Track track;
        if (kind < 5) {
            // no points
        } else if (kind < 15) {
            track.push_back(fromPool());
        } else {
            for (int p = 2 + draw.below(5); p > 0; --p) {
                track.push_back(fromPool());
            }
            if (kind < 25) {
                track.back() = track.front();  // a ring
            }
        }
        set.tracks.push_back(track);
    }
    const int k = draw.below(100);
    set.nearColumns = k < 5 ? 0 : k < 20 ? draw.below(kMaxNearColumns + 1) : 1 + draw.below(8);
    return set;
}

// The findings by the plain quadratic search, as the sink would record them.
Lines referenceFindings(const std::vector<Track>& set,
                        const std::vector<std::vector<std::int32_t>>& chains, int nearColumns,
                        ChainJoins joins = ChainJoins::turning) {
    const auto size = [&](int t) {
        return static_cast<int>(set[static_cast<std::size_t>(t - 1)].size());
    };
    const auto recordOf = [&](TrackEnd end) -> const PointRecord& {
        const Track& track = set[static_cast<std::size_t>(end.track - 1)];
        return end.last ? track.back() : track.front();
    };
    Lines lines;
    std::int64_t count = 0;

    std::vector<TrackEnd> trackEnds;
    for (int t = 1; t <= static_cast<int>(set.size()); ++t) {
        for (int last = 0; last < std::min(size(t), 2); ++last) {
            trackEnds.push_back({t, last == 1});
        }
    }
    for (std::size_t i = 0; i < trackEnds.size(); ++i) {
        const PointRecord& point = recordOf(trackEnds[i]);
        bool seen = false;
        for (std::size_t j = 0; j < i; ++j) {
            seen = seen || recordOf(trackEnds[j]) == point;
        }
        std::string line = "junction:";
        int meeting = 0;
        for (std::size_t j = i; j < trackEnds.size(); ++j) {
            if (recordOf(trackEnds[j]) == point) {
                line += (meeting++ == 0 ? " " : ", ") + endName(trackEnds[j]);
            }
        }
        if (!seen && meeting >= 3 && ++count <= kShownFindings) {
            lines.push_back(line);
        }
    }
    lines.push_back("junctions: " + std::to_string(count));

    std::vector<TrackEnd> chainEnds;
    for (const std::vector<std::int32_t>& chain : chains) {
        if (chain.empty() || size(std::abs(chain.front())) == 0) {
            continue;
        }
        const std::int32_t first = chain.front();
        const std::int32_t last = chain.back();
        chainEnds.push_back({std::abs(first), first < 0 && size(-first) > 1});
        if (chain.size() > 1 || size(std::abs(first)) > 1) {
            chainEnds.push_back({std::abs(last), last > 0 && size(last) > 1});
        }
    }
    // Directed: every pair of chain starts, and of chain ends, on one record.
    if (joins == ChainJoins::directed) {
        std::vector<TrackEnd> sides;
        for (const std::vector<std::int32_t>& chain : chains) {
            if (!chain.empty() && size(chain.front()) > 0) {
                sides.push_back({chain.front(), false});
            }
            if (!chain.empty() && size(chain.back()) > 0) {
                sides.push_back({chain.back(), true});
            }
        }
        count = 0;
        for (std::size_t a = 0; a < sides.size(); ++a) {
            for (std::size_t b = a + 1; b < sides.size(); ++b) {
                const TrackEnd x = sides[a];
                const TrackEnd y = sides[b];
                if (x.last == y.last && size(y.track) > 0 && recordOf(x) == recordOf(y) &&
                    ++count <= kShownFindings) {
                    lines.push_back("opposed: " + endName(x) + " meets " + endName(y));
                }
            }
        }
        lines.push_back("opposed pairs: " + std::to_string(count));
    }

    count = 0;
    for (const TrackEnd& end : chainEnds) {
        for (int u = 1; u <= static_cast<int>(set.size()); ++u) {
            for (int p = 2; p < size(u); ++p) {
                if (set[static_cast<std::size_t>(u - 1)][static_cast<std::size_t>(p - 1)] ==
                        recordOf(end) &&
                    ++count <= kShownFindings) {
                    lines.push_back("touch: " + endName(end) + " is point " + std::to_string(p) +
                                    " of track " + std::to_string(u));
                }
            }
        }
    }
    lines.push_back("touches: " + std::to_string(count));

    // Every near pair in the order of the chain ends, then the closest first.
    std::vector<std::pair<int, std::string>> near;
    for (std::size_t a = 0; a < chainEnds.size() && nearColumns > 0; ++a) {
        for (std::size_t b = a + 1; b < chainEnds.size(); ++b) {
            const PointRecord& x = recordOf(chainEnds[a]);
            const PointRecord& y = recordOf(chainEnds[b]);
            // Raw bytes, so that a build without optimisation counts them fast enough too.
            const char* const xBytes = x.data();
            const char* const yBytes = y.data();
            int differ = 0;
            for (std::size_t c = 0; c < x.size(); ++c) {
                differ += xBytes[c] != yBytes[c] ? 1 : 0;
            }
            if (differ >= 1 && differ <= nearColumns) {
                std::string differing;
                for (std::size_t c = 0; c < x.size(); ++c) {
                    if (x[c] != y[c]) {
                        differing += " " + std::to_string(c + 1);
                    }
                }
                near.emplace_back(differ, "near: " + endName(chainEnds[a]) + " and " +
                                              endName(chainEnds[b]) + ":" + differing);
            }
        }
    }
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (std::size_t i = 0; i < near.size() && i < kShownFindings; ++i) {
        lines.push_back(near[i].second);
    }
    lines.push_back("near misses: " + std::to_string(near.size()));
    return lines;
}

TEST(FindingsTest, EqualThePlainQuadraticSearch) {
    struct Group {
        std::uint32_t firstSeed;
        int sets;
        int maxTracks;
        int maxPool;
    };
    // The last group has hundreds of distinct ends, many of them in classes big enough to be
    // kept as sets of bits.
    const Group groups[] = {{1, 3000, 30, 30}, {100001, 100, 200, 30}, {200001, 40, 400, 800}};
    int compared = 0;
    for (const Group& group : groups) {
        for (std::uint32_t seed = group.firstSeed; seed < group.firstSeed + group.sets; ++seed) {
            const GeneratedSet set = generateSet(seed, group.maxTracks, group.maxPool);
            for (const ChainJoins joins : {ChainJoins::turning, ChainJoins::directed}) {
                std::vector<std::vector<std::int32_t>> chains;
                const RecordingSink sink = findingsOf(set.tracks, set.nearColumns, &chains, joins);
                if (sink.stopped) {
                    continue;
                }
                ++compared;
                ASSERT_EQ(sink.lines, referenceFindings(set.tracks, chains, set.nearColumns, joins))
                    << "seed " << seed << ", near columns " << set.nearColumns
                    << (joins == ChainJoins::directed ? ", directed" : "");
            }
        }
    }
    EXPECT_GT(compared, 6000);
}

// The walk of the check's tests: 3,998 distinct ends, so many that K times their pairs passes the
// bound and the search goes by levels. With K = 6 every level is within the bound, and the
// findings are those of the plain search; with K = 8 the bound falls in the level of 7
// columns, and what the search tells is the plain search's within 6 columns, as far as it is
// told, and as many.
TEST(FindingsTest, TheSearchByLevelsEqualsThePlainSearch) {
    std::vector<Track> set;
    for (const std::vector<std::string>& piece : testing::walkPieces(7, 1993)) {
        Track track;
        for (const std::string& name : piece) {
            track.push_back(record("T  N" + name));
        }
        set.push_back(track);
    }
    std::vector<std::vector<std::int32_t>> chains;
    const RecordingSink within6 = findingsOf(set, 6, &chains);
    EXPECT_FALSE(within6.stopped);
    const Lines plain6 = referenceFindings(set, chains, 6);
    EXPECT_EQ(within6.lines, plain6);
    const RecordingSink stopped = findingsOf(set, 8, &chains);
    ASSERT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.searchEnd.completeColumns, 6);
    EXPECT_EQ(stopped.searchEnd.completeCount, within6.nearMisses);
    EXPECT_EQ(Lines(stopped.lines.begin(), stopped.lines.end() - 1),
              Lines(plain6.begin(), plain6.end() - 1));
}

}  // namespace
}  // namespace kestro
