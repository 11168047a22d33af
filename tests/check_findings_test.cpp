// Why pieces were not joined, end to end: the junction, touch and near lines a check prints
// after an entry, their caps, the near-miss search's bound and --near=K, each in a folder of its
// own that the check leaves exactly as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/check_json_run.h"
#include "support/console_forms.h"
#include "support/generated_tracks.h"
#include "support/tool_run.h"
#include "support/track_text.h"

namespace kestro::testing {
namespace {

// A point name unlike every other one of `far`: two runs of ten capital letters, so that two of
// them differ in at least ten columns, more than the default near-miss bound.
std::string far(int i) {
    return std::string(10, static_cast<char>('A' + i / 26)) +
           std::string(10, static_cast<char>('A' + i % 26));
}

const std::string kBase(20, 'm');  // lower case: far from every far() name

using Tracks = std::vector<std::vector<std::string>>;

// The line of point p of track t in trackFile(tracks): four header records, then each track's
// "H" record and its points.
int lineOf(const Tracks& tracks, int t, int p) {
    int line = 4;
    for (int k = 1; k < t; ++k) {
        line += 1 + static_cast<int>(tracks[static_cast<std::size_t>(k - 1)].size());
    }
    return line + 1 + p;
}

// "last of 2 (line 11)": an end as the finding lines name it, with the line of its record.
std::string endOf(const Tracks& tracks, bool last, int t) {
    const int p = last ? static_cast<int>(tracks[static_cast<std::size_t>(t - 1)].size()) : 1;
    return std::string(last ? "last of " : "first of ") + std::to_string(t) + " (line " +
           std::to_string(lineOf(tracks, t, p)) + ")";
}

// kBase with `columns` of its first bytes replaced by `start`, `start` + 1, ...
std::string changed(int columns, char start) {
    std::string name = kBase;
    for (int i = 0; i < columns; ++i) {
        name[static_cast<std::size_t>(i)] = static_cast<char>(start + i);
    }
    return name;
}

// The summary of a check of f.trk alone, with the findings of `findings`.
std::string summary(CheckSummary findings) {
    findings.entries = 1;
    return checkSummary(findings);
}

struct FindingCase {
    std::string name;
    std::vector<std::vector<std::string>> tracks;  // of f.trk, the only entry
    std::vector<std::string> arguments;
    std::vector<std::string> lines;  // the whole output, line by line
};

// Two tracks whose facing ends `a` (last of 1) and `b` (first of 2) are the only near pair.
std::vector<std::vector<std::string>> facing(const std::string& a, const std::string& b) {
    return {{far(0), a}, {b, far(1)}};
}

const std::string kTwoChains = checkEntryLine(1, "f.trk", EntryCounts{2, 2, 2, "f_conn.trk"});

FindingCase capsCase() {
    FindingCase c{"twenty lines of each kind, then how many more", {}, {"--check"}, {}};
    // 22 junctions of three ends: last of 3i+1, first of 3i+2, first of 3i+3.
    for (int i = 0; i < 22; ++i) {
        const std::string junction = far(4 * i + 3);
        c.tracks.push_back({far(4 * i), junction});
        c.tracks.push_back({junction, far(4 * i + 1)});
        c.tracks.push_back({junction, far(4 * i + 2)});
    }
    // Track 68's first point is points 2 to 23 of track 67: 22 touches.
    std::vector<std::string> touched = {far(100)};
    for (int i = 0; i < 22; ++i) {
        touched.push_back(far(101));
    }
    touched.push_back(far(102));
    c.tracks.push_back(touched);
    c.tracks.push_back({far(101), far(103)});
    // Seven one-point tracks, 69 to 75, that differ in column 5 alone: 21 near pairs.
    for (char letter = 'a'; letter <= 'g'; ++letter) {
        c.tracks.push_back({std::string(1, letter)});
    }
    c.lines.push_back(checkEntryLine(1, "f.trk", EntryCounts{75, 24, 53, "f_conn.trk"}));
    for (int i = 0; i < 20; ++i) {
        c.lines.push_back("junction: entry 1 f.trk: 3 track ends meet at one point: " +
                          endOf(c.tracks, true, 3 * i + 1) + ", " +
                          endOf(c.tracks, false, 3 * i + 2) + ", " +
                          endOf(c.tracks, false, 3 * i + 3) + "; a run joins last of " +
                          std::to_string(3 * i + 1) + " and first of " + std::to_string(3 * i + 2) +
                          ", first of " + std::to_string(3 * i + 3) + " starts chain " +
                          std::to_string(2 * i + 2));
    }
    c.lines.push_back("junction: entry 1 f.trk: 2 more junctions");
    for (int point = 2; point <= 21; ++point) {
        c.lines.push_back("touch: entry 1 f.trk: " + endOf(c.tracks, false, 68) + " is point " +
                          std::to_string(point) + " of track 67 (line " +
                          std::to_string(lineOf(c.tracks, 67, point)) + "), inside it");
    }
    c.lines.push_back("touch: entry 1 f.trk: 2 more touches");
    int shown = 0;
    for (int a = 69; a <= 75 && shown < 20; ++a) {
        for (int b = a + 1; b <= 75 && shown < 20; ++b, ++shown) {
            c.lines.push_back("near: entry 1 f.trk: " + endOf(c.tracks, false, a) + " and " +
                              endOf(c.tracks, false, b) + " differ in 1 column: 5: " +
                              std::string(1, static_cast<char>('a' + a - 69)) + "/" +
                              std::string(1, static_cast<char>('a' + b - 69)));
        }
    }
    c.lines.push_back("near: entry 1 f.trk: 1 more near miss");
    c.lines.push_back(summary({.junctions = 22, .touches = 22, .nearMisses = 21}));
    return c;
}

// A one-track chain whose two ends differ in `columns`, each "C: m/a", so that its near line
// lists columns of `width` characters: up to 80 the list is whole, past it the last column
// gives way to ", ...".
FindingCase nearLineCase(std::size_t width, const std::vector<int>& columns) {
    std::string first(116, 'm');
    std::string last = first;
    std::string list;
    for (const int column : columns) {
        last[static_cast<std::size_t>(column - 5)] = 'a';
        list += (list.empty() ? "" : ", ") + std::to_string(column) + ": m/a";
    }
    EXPECT_EQ(list.size(), width) << "the case's columns";
    if (list.size() > 80) {
        list = list.substr(0, list.rfind(", ")) + ", ...";
    }
    return {"a near line whose columns take " + std::to_string(width) + " characters",
            {{first, last}},
            {"--check", "--near=40"},
            {checkEntryLine(1, "f.trk", EntryCounts{1, 2, 1, "f_conn.trk"}),
             "near: entry 1 f.trk: first of 1 (line 6) and last of 1 (line 7) differ in " +
                 std::to_string(columns.size()) + " columns: " + list,
             summary({.nearMisses = 1})}};
}

std::vector<FindingCase> findingCases() {
    const std::string j = far(3);
    const std::string t = far(3);
    const std::string lastColumnA = std::string(115, 'm') + "a";  // 120 columns with "T  N"
    const std::string lastColumnB = std::string(115, 'm') + "b";
    std::string tab = kBase;
    tab[2] = '\t';
    std::string blank = kBase;
    blank[2] = ' ';
    const std::string nearMissIn1 =
        "near: entry 1 f.trk: last of 1 (line 7) and first of 2 (line 9) differ in 1 column: 5: "
        "a/b";
    return {
        {"a junction of three ends",
         {{far(0), j}, {j, far(1)}, {j, far(2)}},
         {"--check"},
         {checkEntryLine(1, "f.trk", EntryCounts{3, 2, 2, "f_conn.trk"}),
          "junction: entry 1 f.trk: 3 track ends meet at one point: last of 1 (line 7), "
          "first of 2 (line 9), first of 3 (line 12); a run joins last of 1 and first of 2, "
          "first of 3 starts chain 2",
          summary({.junctions = 1})}},
        {"a junction of four ends",
         {{far(0), j}, {j, far(1)}, {far(2), j}, {j, far(4)}},
         {"--check"},
         {checkEntryLine(1, "f.trk", EntryCounts{4, 2, 2, "f_conn.trk"}),
          "junction: entry 1 f.trk: 4 track ends meet at one point: last of 1 (line 7), "
          "first of 2 (line 9), last of 3 (line 13), first of 4 (line 15); a run joins last of 1 "
          "and first of 2, a run joins last of 3 and first of 4",
          summary({.junctions = 1})}},
        {"a closed track gives two of a junction's ends",
         {{j, far(1), j}, {j, far(2)}},
         {"--check"},
         {checkEntryLine(1, "f.trk", EntryCounts{2, 3, 1, "f_conn.trk"}),
          "junction: entry 1 f.trk: 3 track ends meet at one point: first of 1 (line 6), "
          "last of 1 (line 8), first of 2 (line 10); a run joins last of 1 and first of 2, first "
          "of 1 starts chain 1",
          summary({.junctions = 1})}},
        {"an end touches the second point of a track",
         {{far(0), t, far(1), far(2)}, {t, far(4)}},
         {"--check"},
         {checkEntryLine(1, "f.trk", EntryCounts{2, 4, 2, "f_conn.trk"}),
          "touch: entry 1 f.trk: first of 2 (line 11) is point 2 of track 1 (line 7), inside it",
          summary({.touches = 1})}},
        {"an end touches the second-to-last point of a track",
         {{far(0), far(1), t, far(2)}, {far(4), t}},
         {"--check"},
         {checkEntryLine(1, "f.trk", EntryCounts{2, 4, 2, "f_conn.trk"}),
          "touch: entry 1 f.trk: last of 2 (line 12) is point 3 of track 1 (line 8), inside it",
          summary({.touches = 1})}},
        {"an end touches its own track",
         {{far(0), far(1), far(0), far(2)}},
         {"--check"},
         {checkEntryLine(1, "f.trk", EntryCounts{1, 4, 1, "f_conn.trk"}),
          "touch: entry 1 f.trk: first of 1 (line 6) is point 3 of track 1 (line 8), inside it",
          summary({.touches = 1})}},
        {"a near miss in one column, the first a point can differ in",
         facing(changed(1, 'a'), changed(1, 'b')),
         {"--check"},
         {kTwoChains, nearMissIn1, summary({.nearMisses = 1})}},
        {"a near miss in K columns",
         facing(kBase, changed(8, 'a')),
         {"--check"},
         {kTwoChains,
          "near: entry 1 f.trk: last of 1 (line 7) and first of 2 (line 9) differ in 8 columns: 5: "
          "m/a, 6: m/b, "
          "7: m/c, 8: m/d, 9: m/e, 10: m/f, 11: m/g, 12: m/h",
          summary({.nearMisses = 1})}},
        {"K + 1 columns are no near miss",
         facing(kBase, changed(9, 'a')),
         {"--check"},
         {kTwoChains, summary({})}},
        {"a near miss in the last column",
         facing(lastColumnA, lastColumnB),
         {"--check"},
         {kTwoChains,
          "near: entry 1 f.trk: last of 1 (line 7) and first of 2 (line 9) differ in 1 column: "
          "120: a/b",
          summary({.nearMisses = 1})}},
        {"a tab against a blank",
         facing(blank, tab),
         {"--check"},
         {kTwoChains,
          "near: entry 1 f.trk: last of 1 (line 7) and first of 2 (line 9) differ in 1 column: 7: "
          "<sp>/<tab>",
          summary({.nearMisses = 1})}},
        {"a byte outside printable ASCII",
         facing("\xE9" + kBase.substr(1), changed(1, 'e')),
         {"--check"},
         {kTwoChains,
          "near: entry 1 f.trk: last of 1 (line 7) and first of 2 (line 9) differ in 1 column: 5: "
          "<xE9>/e",
          summary({.nearMisses = 1})}},
        {"both ends of one chain, an almost closed ring",
         {{changed(2, 'a'), far(1), changed(2, 'x')}},
         {"--check"},
         {checkEntryLine(1, "f.trk", EntryCounts{1, 3, 1, "f_conn.trk"}),
          "near: entry 1 f.trk: first of 1 (line 6) and last of 1 (line 8) differ in 2 columns: 5: "
          "a/x, 6: b/y",
          summary({.nearMisses = 1})}},
        {"--near=0 looks for no near miss",
         facing(changed(1, 'a'), changed(1, 'b')),
         {"--check", "--near=0"},
         {kTwoChains, summary({})}},
        {"--near=3 takes 3 columns, not 4",
         {{far(0), changed(3, 'a')},
          {changed(3, 'x'), far(1)},
          {far(2), std::string(20, 'k')},
          {"wxyz" + std::string(16, 'k'), far(4)}},
         {"--near=3", "--check"},
         {checkEntryLine(1, "f.trk", EntryCounts{4, 2, 4, "f_conn.trk"}),
          "near: entry 1 f.trk: last of 1 (line 7) and first of 2 (line 9) differ in 3 columns: 5: "
          "a/x, 6: b/y, "
          "7: c/z",
          summary({.nearMisses = 1})}},
        {"the columns of a near line stop before the one past 80 characters",
         {{std::string(40, 'a'), std::string(40, 'b')}},
         {"--check", "--near=40"},
         {checkEntryLine(1, "f.trk", EntryCounts{1, 2, 1, "f_conn.trk"}),
          "near: entry 1 f.trk: first of 1 (line 6) and last of 1 (line 7) differ in 40 columns: "
          "5: a/b, 6: a/b, "
          "7: a/b, 8: a/b, 9: a/b, 10: a/b, 11: a/b, 12: a/b, 13: a/b, ...",
          summary({.nearMisses = 1})}},
        nearLineCase(78, {5, 10, 11, 12, 13, 14, 15, 16, 17}),
        nearLineCase(79, {10, 11, 12, 13, 14, 15, 16, 17, 18}),
        nearLineCase(80, {10, 11, 12, 13, 14, 15, 16, 17, 100}),
        nearLineCase(81, {10, 11, 12, 13, 14, 15, 16, 100, 101}),
        capsCase(),
    };
}

// Runs a check in a folder that holds `files`; expects `lines` on the standard output, nothing
// on the standard error, `status`, and every file as it was, with none added.
std::set<std::string> expectCheck(const std::string& label,
                                  const std::map<std::string, std::string>& files,
                                  const std::vector<std::string>& arguments, int status,
                                  const std::vector<std::string>& lines) {
    TempDir dir;
    for (const auto& [name, bytes] : files) {
        dir.write(name, bytes);
    }
    const auto before = dir.files();
    ToolOptions options;
    options.arguments = arguments;
    const ToolResult run = runTool(dir.path(), options);
    std::string expected;
    for (const std::string& line : lines) {
        expected += withDirectory(line, dir.str()) + "\r\n";
    }
    EXPECT_EQ(visible(run.out), visible(expected)) << label;
    EXPECT_EQ(run.err, "") << label;
    EXPECT_EQ(run.status, status) << label;
    EXPECT_EQ(dir.files(), before) << label;
    return expectJsonTellsTheText(dir.path(), options, label);
}

// Findings are no traps: a folder with findings and nothing else ends 0.
TEST(CheckFindingsTest, EachFindingIsToldAfterItsEntry) {
    std::set<std::string> told;
    for (const FindingCase& c : findingCases()) {
        told.merge(expectCheck(c.name,
                               {{"trklist.txt", "f.trk\r\n"}, {"f.trk", trackFile(c.tracks)}},
                               c.arguments, 0, c.lines));
    }
    // The JSON Lines of the table tell every kind of finding, and how many more.
    EXPECT_EQ(told, (std::set<std::string>{"chain", "check", "entry", "file", "junction", "more",
                                           "near", "summary", "touch"}));
}

// "opposed: entry 1 f.trk: last of 1 (line 7) meets last of 2 (line 11): a run without
// --directed would turn 2 around"; with `turned` 0, "...: a run without --directed would not
// join them either"
std::string opposedLine(const Tracks& tracks, bool last, int a, int b, int turned) {
    return "opposed: entry 1 f.trk: " + endOf(tracks, last, a) + " meets " +
           endOf(tracks, last, b) + ": a run without --directed would " +
           (turned != 0 ? "turn " + std::to_string(turned) + " around" : "not join them either");
}

FindingCase opposedCapsCase() {
    FindingCase c{"twenty opposed pairs, then how many more", {}, {"--directed", "--check"}, {}};
    // Eleven pairs of equal tracks: each pair's firsts and lasts, 22 opposed pairs.
    for (int i = 0; i < 11; ++i) {
        c.tracks.push_back({far(2 * i), far(2 * i + 1)});
        c.tracks.push_back({far(2 * i), far(2 * i + 1)});
    }
    c.lines.push_back(checkEntryLine(1, "f.trk", EntryCounts{22, 2, 22, "f_conn.trk"}));
    // A run without the option joins each pair's lasts, turning the second, into a ring.
    for (int i = 0; i < 10; ++i) {
        c.lines.push_back(opposedLine(c.tracks, false, 2 * i + 1, 2 * i + 2, 0));
        c.lines.push_back(opposedLine(c.tracks, true, 2 * i + 1, 2 * i + 2, 2 * i + 2));
    }
    c.lines.push_back("opposed: entry 1 f.trk: 2 more opposed pairs");
    c.lines.push_back(summary({.opposed = 22}));
    return c;
}

// A directed check tells, after the junctions, each pair of chain ends on one point record that
// only a piece turned around would join, and tallies them in its summary; and of each pair,
// which piece a run without the option turns to join them, or that it does not join them
// either, having taken another piece at that point or closed a ring there.
TEST(CheckFindingsTest, DirectedCheckTellsTheOpposedPairs) {
    const std::string a = far(0);
    const std::string b = far(1);
    const std::string c = far(2);
    const Tracks worked = {{a, b, c},
                           {far(4), far(3), c},
                           {far(23), far(24), a},
                           {far(15), far(16)},
                           {far(16), far(17)}};
    const Tracks ring = {{a, b}, {a, b}};
    const Tracks reversed = {{a, b}, {b, a}};
    const Tracks junction = {{a, b}, {c, b}, {far(5), b}};
    const Tracks onePoint = {{c, a}, {a}, {far(5), a}};
    const FindingCase cases[] = {
        {"the worked example: the last points of 1 and 2",
         worked,
         {"--directed", "--check"},
         {checkEntryLine(1, "f.trk", EntryCounts{5, 3, 3, "f_conn.trk"}),
          opposedLine(worked, true, 1, 2, 2), summary({.opposed = 1})}},
        {"the ring of two equal tracks: their firsts and their lasts",
         ring,
         {"--check", "--directed"},
         {checkEntryLine(1, "f.trk", EntryCounts{2, 2, 2, "f_conn.trk"}),
          opposedLine(ring, false, 1, 2, 0), opposedLine(ring, true, 1, 2, 2),
          summary({.opposed = 2})}},
        {"a reversed pair is joined: none",
         reversed,
         {"--directed", "--check"},
         {checkEntryLine(1, "f.trk", EntryCounts{2, 2, 1, "f_conn.trk"}),
          summary({.opposed = 0, .rings = 1})}},
        {"three last points: a junction, and three opposed pairs",
         junction,
         {"--directed", "--check"},
         {checkEntryLine(1, "f.trk", EntryCounts{3, 2, 3, "f_conn.trk"}),
          "junction: entry 1 f.trk: 3 track ends meet at one point: " + endOf(junction, true, 1) +
              ", " + endOf(junction, true, 2) + ", " + endOf(junction, true, 3) +
              "; last of 1 ends chain 1, last of 2 ends chain 2, last of 3 ends chain 3",
          opposedLine(junction, true, 1, 2, 2), opposedLine(junction, true, 1, 3, 0),
          opposedLine(junction, true, 2, 3, 0), summary({.junctions = 1, .opposed = 3})}},
        {"a one-point track ends a chain: its one end is its first",
         onePoint,
         {"--directed", "--check"},
         {checkEntryLine(1, "f.trk", EntryCounts{3, 2, 2, "f_conn.trk"}),
          "junction: entry 1 f.trk: 3 track ends meet at one point: " + endOf(onePoint, true, 1) +
              ", " + endOf(onePoint, false, 2) + ", " + endOf(onePoint, true, 3) +
              "; a run joins last of 1 and first of 2, first of 2 ends chain 1, last of 3 ends "
              "chain 2",
          "opposed: entry 1 f.trk: " + endOf(onePoint, false, 2) + " meets " +
              endOf(onePoint, true, 3) + ": a run without --directed would turn 3 around",
          summary({.junctions = 1, .opposed = 1})}},
        {"without --directed the ring is joined and nothing is opposed",
         ring,
         {"--check"},
         {checkEntryLine(1, "f.trk", EntryCounts{2, 2, 1, "f_conn.trk"}),
          "reversed: entry 1 f.trk: 1 track a run writes last to first: 2 (line 8)",
          summary({.reversedTracks = 1, .rings = 1})}},
        opposedCapsCase(),
    };
    std::set<std::string> told;
    for (const FindingCase& f : cases) {
        told.merge(expectCheck(f.name,
                               {{"trklist.txt", "f.trk\r\n"}, {"f.trk", trackFile(f.tracks)}},
                               f.arguments, 0, f.lines));
    }
    EXPECT_TRUE(told.contains("opposed"));
    EXPECT_TRUE(told.contains("more"));
}

// The manual page's example ("Why two pieces were not joined"), whole, as the check prints it
// (the page folds its two long lines).
TEST(CheckFindingsTest, ConsoleShowsTheManualsExample) {
    const std::string walk =
        "TRACKFILE\nVERSION 2\n'Walk, five pieces'\nWGS84\n"
        "H  UP\n"
        "T  N35.36061 E138.72744   3776.0 2024/05/01 06:00:00\n"
        "T  N35.41873 E138.65219   3412.4 2024/05/01 06:13:27\n"
        "H  WEST\n"
        "T  N35.41873 E138.65219   3412.4 2024/05/01 06:13:27\n"
        "T  N35.52946 E138.58391   2950.9 2024/05/01 07:21:48\n"
        "T  N35.67218 E138.49563   2601.7 2024/05/01 08:37:15\n"
        "T  N35.78394 E138.31087   2185.3 2024/05/01 09:54:36\n"
        "H  EAST\n"
        "T  N35.41873 E138.65219   3412.4 2024/05/01 06:13:27\n"
        "T  N35.29504 E138.81376   3069.8 2024/05/01 07:45:52\n"
        "H  LOOP\n"
        "T  N35.52946 E138.58391   2950.9 2024/05/01 07:21:48\n"
        "T  N35.63729 E138.94652   2537.1 2024/05/01 10:28:09\n"
        "H  DOWN\n"
        "T  N35.78394 E138.31087   2185.3 2024/05/01 09:54:37\n"
        "T  N35.81265 E138.17948   1763.6 2024/05/01 11:39:41\n";
    expectCheck(
        "the manual's example", {{"trklist.txt", "walk.trk\n"}, {"walk.trk", walk}}, {"--check"}, 0,
        {checkEntryLine(1, "walk.trk", EntryCounts{5, 4, 4, "walk_conn.trk"}),
         "junction: entry 1 walk.trk: 3 track ends meet at one point: last of 1 (line "
         "7), first of 2 (line 9), first of 3 (line 14); a run joins last of 1 and first of 2, "
         "first of 3 starts chain 2",
         "touch: entry 1 walk.trk: first of 4 (line 17) is point 2 of track 2 (line 10), "
         "inside it",
         "near: entry 1 walk.trk: last of 2 (line 12) and first of 5 (line 20) differ in "
         "1 column: 52: 6/7",
         summary({.junctions = 1, .touches = 1, .nearMisses = 1})});
}

// The manual page's directed example, whole: two survey lines that end on one benchmark. The
// same folder checked without the option tells the reversal instead.
TEST(CheckFindingsTest, ConsoleShowsTheManualsDirectedExample) {
    const std::string survey =
        "TRACKFILE\nVERSION 2\n'Survey, two lines'\nWGS84\n"
        "H  LINE 1\n"
        "T  N35.10432 E139.10875 BENCH NORTH\n"
        "T  N35.26919 E139.27306 BENCH MIDDLE\n"
        "H  LINE 2\n"
        "T  N35.43187 E139.44560 BENCH SOUTH\n"
        "T  N35.26919 E139.27306 BENCH MIDDLE\n";
    const std::map<std::string, std::string> files = {{"trklist.txt", "survey.trk\n"},
                                                      {"survey.trk", survey}};
    expectCheck("the manual's directed example", files, {"--directed", "--check"}, 0,
                {checkEntryLine(1, "survey.trk", EntryCounts{2, 2, 2, "survey_conn.trk"}),
                 "opposed: entry 1 survey.trk: last of 1 (line 7) meets last of 2 (line 10): a "
                 "run without --directed would turn 2 around",
                 summary({.opposed = 1})});
    expectCheck("the manual's directed example, checked without the option", files, {"--check"}, 0,
                {checkEntryLine(1, "survey.trk", EntryCounts{2, 2, 1, "survey_conn.trk"}),
                 "reversed: entry 1 survey.trk: 1 track a run writes last to first: 2 (line 8)",
                 summary({.reversedTracks = 1})});
}

// The lines an end names are the track file's own: header items, blank records among them and
// records a run passes over count, so that "go to line" lands on the record to mend.
TEST(CheckFindingsTest, EndsNameTheLinesOfTheirRecordsInTheFile) {
    const std::string t = far(3);
    const std::string file =
        "TRACKFILE\r\n\r\nVERSION 2\r\n'x'\r\n1,2,3\r\n"
        "H  ONE\r\n" +
        point(far(0)) +
        "\r\n"
        "C  a comment before the touched point\r\n" +
        point(t) + "\r\n" + point(far(1)) + "\r\n" + point(far(2)) +
        "\r\nW  waypoint\r\nH  TWO\r\n" + point(t) + "\r\n" + point(far(4)) + "\r\n";
    expectCheck("a comment before the touched point",
                {{"trklist.txt", "f.trk\r\n"}, {"f.trk", file}}, {"--check"}, 0,
                {checkEntryLine(1, "f.trk", EntryCounts{2, 4, 2, "f_conn.trk"}),
                 ignoredLine({1, "f.trk", 2, {{1, "\"C\"", 8}, {1, "\"W\"", 12}}}),
                 "touch: entry 1 f.trk: first of 2 (line 14) is point 2 of track 1 (line 9), "
                 "inside it",
                 summary({.touches = 1, .recordsNotWritten = 2})});
}

// A junction's other ends start or end chains, as the run's order decides; the tracks a run
// turns around are named with their "H" records' lines, 20 of them, then how many more; a chain
// whose first and last written points are one record is a ring, a one-point chain none.
TEST(CheckFindingsTest, JunctionsSayWhatARunJoinsAndReversalsAndRingsAreTold) {
    const std::string j = far(3);
    expectCheck("a junction whose third end ends a chain",
                {{"trklist.txt", "f.trk\r\n"},
                 {"f.trk", trackFile({{far(0), j}, {far(1), j}, {far(2), j}})}},
                {"--check"}, 0,
                {checkEntryLine(1, "f.trk", EntryCounts{3, 2, 2, "f_conn.trk"}),
                 "junction: entry 1 f.trk: 3 track ends meet at one point: last of 1 (line 7), "
                 "last of 2 (line 10), last of 3 (line 13); a run joins last of 1 and last of 2, "
                 "last of 3 ends chain 2",
                 reversedLine({1, "f.trk", 1, {{2, 8}}, 0}),
                 summary({.junctions = 1, .reversedTracks = 1})});
    // Track 1 runs from point 1 to 2, track t from t + 1 back to t: every later one reversed.
    Tracks path = {{far(1), far(2)}};
    ReversedLine reversed{1, "f.trk", 21, {}, 1};
    for (int t = 2; t <= 22; ++t) {
        path.push_back({far(t + 1), far(t)});
        if (t <= 21) {
            reversed.tracks.emplace_back(t, 3 * t + 2);
        }
    }
    expectCheck("21 reversed tracks", {{"trklist.txt", "f.trk\r\n"}, {"f.trk", trackFile(path)}},
                {"--check"}, 0,
                {checkEntryLine(1, "f.trk", EntryCounts{22, 2, 1, "f_conn.trk"}),
                 reversedLine(reversed), summary({.reversedTracks = 21})});
    expectCheck(
        "rings: two pieces round a lake, a closed track; a one-point track is none",
        {{"trklist.txt", "f.trk\r\n"},
         {"f.trk", trackFile({{far(0), far(1), far(2)},
                              {far(0), far(4), far(2)},
                              {far(5), far(6), far(5)},
                              {far(7)}})}},
        {"--check"}, 0,
        {checkEntryLine(1, "f.trk", EntryCounts{4, 3, 3, "f_conn.trk"}),
         reversedLine({1, "f.trk", 1, {{2, 9}}, 0}), summary({.reversedTracks = 1, .rings = 2})});
}

// The findings of an entry a run would not reach still stand, after its line; an entry whose
// file stops at a limit or cannot be read has none, and findings change no exit status.
TEST(CheckFindingsTest, EntriesAfterARunsStopHaveFindingsAndUnloadedOnesNone) {
    const std::string j = far(3);
    // 2,000 tracks of one point each, all equal: the limit comes before any finding.
    std::string tooMany = "a\r\nb\r\nc\r\nd\r\n";
    for (int i = 0; i < 2000; ++i) {
        tooMany += "H  T\r\nT  NX\r\n";
    }
    expectCheck(
        "after a stop",
        {{"trklist.txt", "gone.trk\r\nf.trk\r\nmany.trk\r\n"},
         {"f.trk", trackFile({{far(0), j}, {j, far(1)}, {j, far(2)}})},
         {"many.trk", tooMany}},
        {"--check"}, 1,
        {checkEntryLine(1, "gone.trk",
                        "does not exist; a run would create it empty, then fail here: kestro: "
                        "severe (24): end-of-file during read, unit 20, file @/gone.trk"),
         checkEntryLine(2, "f.trk", EntryCounts{3, 2, 2, "f_conn.trk"}) + afterStop(1),
         "junction: entry 2 f.trk: 3 track ends meet at one point: last of 1 (line 7), first of "
         "2 (line 9), first of 3 (line 12); a run joins last of 1 and first of 2, first of 3 "
         "starts chain 2",
         checkEntryLine(
             3, "many.trk",
             "a run would stop here at the limit of 1999 tracks per file (exit status 3)") +
             afterStop(1),
         trapLine("entry 1 gone.trk does not exist: a run would create it empty and fail with 24"),
         checkSummary(
             {.entries = 3, .failures = 2, .traps = 1, .junctions = 1, .end = stopsAt(1, 24)})});
}

// An output that cannot be written still has its entry's findings: the tracks were read.
TEST(CheckFindingsTest, AnEntryWhoseOutputFailsHasItsFindings) {
    KESTRO_LINUX_ONLY("the failure report for a folder opened as a file differs under Wine");
    TempDir dir;
    dir.write("trklist.txt", "f.trk\r\n");
    dir.write("f.trk", trackFile(facing(changed(1, 'a'), changed(1, 'b'))));
    std::filesystem::create_directory(dir.path() / "f_conn.trk");
    ToolOptions options;
    options.arguments = {"--check"};
    const ToolResult run = runTool(dir.path(), options);
    const std::vector<std::string> lines = consoleLines(run.out);
    ASSERT_EQ(lines.size(), 3U) << visible(run.out);
    EXPECT_TRUE(lines[0].starts_with(kTwoChains + "; a run would fail here: ")) << lines[0];
    EXPECT_EQ(lines[1],
              "near: entry 1 f.trk: last of 1 (line 7) and first of 2 (line 9) differ in 1 column: "
              "5: a/b");
    EXPECT_EQ(lines[2],
              checkSummary({.entries = 1, .failures = 1, .nearMisses = 1, .end = stopsAt(1, 30)}));
    const std::set<std::string> told = expectJsonTellsTheText(dir.path(), options, "output fails");
    EXPECT_EQ(told.count("failure"), 1U);
}

// 1,999 tracks whose 3,998 ends differ in columns 5 and 6 alone: every pair of them is within
// the bound of columns, and there are near 8 million pairs, past the search's bound. With
// `wide`, the last track's ends differ in columns 7 and 8 too, from all others.
std::string pastTheSearchsBound(bool wide = false) {
    const std::string digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+-";
    auto code = [&](int i) {
        return std::string(1, digits[static_cast<std::size_t>(i / 64)]) +
               digits[static_cast<std::size_t>(i % 64)];
    };
    std::vector<std::vector<std::string>> tracks;
    for (int t = 0; t < 1999; ++t) {
        tracks.push_back({code(2 * t), code(2 * t + 1)});
    }
    if (wide) {
        tracks.back() = {code(3996) + "zz", code(3997) + "zz"};
    }
    return trackFile(tracks);
}

// The near misses a check of `file` alone finds with --near=K, where its search is complete.
long long nearMissesWithin(const std::string& file, int k) {
    TempDir dir;
    dir.write("trklist.txt", "big.trk\r\n");
    dir.write("big.trk", file);
    ToolOptions options;
    options.arguments = {"--check", "--near=" + std::to_string(k)};
    const CheckConsole console = readCheckConsole(runTool(dir.path(), options).out);
    EXPECT_TRUE(console.summary && !console.summary->nearSearchStopped) << k;
    return console.summary ? console.summary->nearMisses : -1;
}

// Which pairs of the level it stops in the search meets first is its own affair: those lines
// are checked for their form. The pairs of 1 column come first: where they are all found (the
// search stopped among those of 2), what it says it found is what a complete search of 1 column
// finds; where the pairs of 1 column are too many (the wide file: the first block of columns,
// 5 and 6, is equal in all ends but two), no level is complete.
TEST(CheckFindingsTest, TheNearMissSearchStopsAtItsBound) {
    const struct {
        bool wide;
        int completeColumns;
    } cases[] = {{false, 1}, {true, 0}};
    for (const auto& c : cases) {
        const std::string file = pastTheSearchsBound(c.wide);
        TempDir dir;
        dir.write("trklist.txt", "big.trk\r\n");
        dir.write("big.trk", file);
        const auto before = dir.files();
        ToolOptions options;
        options.arguments = {"--check"};
        const ToolResult run = runTool(dir.path(), options);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(dir.files(), before);
        const std::vector<std::string> lines = consoleLines(run.out);
        ASSERT_EQ(lines.size(), 23U) << visible(run.out.substr(0, 4000));
        EXPECT_EQ(lines[0],
                  checkEntryLine(1, "big.trk", EntryCounts{1999, 2, 1999, "big_conn.trk"}));
        for (std::size_t i = 1; i <= 20; ++i) {
            const std::optional<NearLine> near = readNearLine(lines[i]);
            ASSERT_TRUE(near.has_value()) << lines[i];
            EXPECT_EQ(near->columns, 1) << lines[i];
            EXPECT_TRUE(std::regex_match(near->list, std::regex(R"([56]: \S/\S)"))) << lines[i];
        }
        const std::optional<NearSearchStop> stop = readNearStop(lines[21]);
        ASSERT_TRUE(stop.has_value()) << lines[21];
        EXPECT_EQ(stop->comparisons, 4000000);
        EXPECT_GE(stop->nearMisses, 20);
        EXPECT_EQ(stop->completeColumns, c.completeColumns) << lines[21];
        if (c.completeColumns > 0) {
            EXPECT_EQ(stop->completeCount, nearMissesWithin(file, c.completeColumns));
            EXPECT_GT(stop->nearMisses, stop->completeCount);
        }
        EXPECT_EQ(lines[21], nearStopLine(1, "big.trk", *stop));
        EXPECT_EQ(lines[22], summary({.nearMisses = stop->nearMisses, .nearSearchStopped = true}));
        expectJsonTellsTheText(dir.path(), options, c.wide ? "wide" : "narrow");
    }
}

// The summary's count stays a lower bound through the entries after the one whose search
// stopped, and adds theirs to it.
TEST(CheckFindingsTest, ASummaryAfterAStoppedSearchStaysALowerBound) {
    TempDir dir;
    dir.write("trklist.txt", "big.trk\r\nf.trk\r\n");
    dir.write("big.trk", pastTheSearchsBound());
    dir.write("f.trk", trackFile(facing(changed(1, 'a'), changed(1, 'b'))));
    ToolOptions options;
    options.arguments = {"--check"};
    const ToolResult run = runTool(dir.path(), options);
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> lines = consoleLines(run.out);
    ASSERT_EQ(lines.size(), 25U) << visible(run.out.substr(0, 4000));
    const std::optional<NearSearchStop> stopped = readNearStop(lines[21]);
    ASSERT_TRUE(stopped.has_value()) << lines[21];
    EXPECT_EQ(lines[22], "entry 2 f.trk: 2 tracks (largest 2 points), 2 chains -> f_conn.trk");
    EXPECT_EQ(lines[23],
              "near: entry 2 f.trk: last of 1 (line 7) and first of 2 (line 9) differ in 1 column: "
              "5: a/b");
    EXPECT_EQ(lines[24], checkSummary({.entries = 2,
                                       .nearMisses = stopped->nearMisses + 1,
                                       .nearSearchStopped = true}));
    const std::set<std::string> told =
        expectJsonTellsTheText(dir.path(), options, "a search stopped, then another entry");
    EXPECT_EQ(told.count("search_stopped"), 1U);
}

// The walk: random pieces, then six pieces whose facing ends miss by one, two and three columns.
constexpr int kRandomWalkPieces = 1993;  // with the six, the most tracks a file may have
constexpr int kWalkPieces = kRandomWalkPieces + 6;

// The near line of the walk's miss by `columns` columns, between the last of piece
// kRandomWalkPieces + 2 * columns - 1 and the first of the piece after it.
std::string walkMissLine(const std::vector<std::vector<std::string>>& pieces, int columns) {
    const int last = kRandomWalkPieces + 2 * columns - 1;
    const std::string& a = pieces[static_cast<std::size_t>(last - 1)].back();
    const std::string& b = pieces[static_cast<std::size_t>(last)].front();
    std::string list;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            // Columns 1 to 4 of a point record are "T  N".
            list += (list.empty() ? "" : ", ") + std::to_string(i + 5) + ": " + a[i] + "/" + b[i];
        }
    }
    return "near: entry 1 walk.trk: " + endOf(pieces, true, last) + " and " +
           endOf(pieces, false, last + 1) + " differ in " + std::to_string(columns) +
           (columns == 1 ? " column: " : " columns: ") + list;
}

// What a check of the walk with --near=K tells: its near lines, closest first, and where its
// search stopped, if it did.
struct WalkCheck {
    std::vector<std::string> nearLines;
    std::vector<int> columns;  // of each near line
    std::optional<NearSearchStop> stop;
    std::optional<CheckSummary> summary;
};

WalkCheck checkWalk(const std::string& walk, int k) {
    TempDir dir;
    dir.write("trklist.txt", "walk.trk\r\n");
    dir.write("walk.trk", walk);
    ToolOptions options;
    options.arguments = {"--check", "--near=" + std::to_string(k)};
    const ToolResult run = runTool(dir.path(), options);
    EXPECT_EQ(run.status, 0) << k;
    EXPECT_EQ(run.err, "") << k;
    const CheckConsole console = readCheckConsole(run.out);
    WalkCheck check;
    check.summary = console.summary;
    EXPECT_EQ(
        console.lines.front(),
        checkEntryLine(1, "walk.trk", EntryCounts{kWalkPieces, 3, kWalkPieces, "walk_conn.trk"}))
        << k;
    for (const std::string& line : console.lines) {
        if (const std::optional<NearLine> near = readNearLine(line)) {
            check.nearLines.push_back(line);
            check.columns.push_back(near->columns);
        } else if (const std::optional<NearSearchStop> stop = readNearStop(line)) {
            check.stop = stop;
        }
    }
    return check;
}

// Closest first: at every K, the miss by d columns is the first near line of d columns, for every
// d up to K, whatever the search meets on the way; and where the bound stops the search, every
// near miss of the columns it says is found is there, as many as a check with that K finds.
TEST(CheckFindingsTest, NearMissesComeClosestFirstAtEveryK) {
    const std::vector<std::vector<std::string>> pieces = walkPieces(7, kRandomWalkPieces);
    ASSERT_EQ(pieces.size(), static_cast<std::size_t>(kWalkPieces));
    const std::string walk = trackFile(pieces);
    std::optional<NearSearchStop> stopAt8;
    for (const int k : {1, 2, 3, 8, 40}) {
        const WalkCheck check = checkWalk(walk, k);
        ASSERT_TRUE(check.summary.has_value()) << k;
        const int misses = std::min(k, 3);
        ASSERT_GE(check.nearLines.size(), static_cast<std::size_t>(misses)) << k;
        for (int d = 1; d <= misses; ++d) {
            EXPECT_EQ(check.nearLines[static_cast<std::size_t>(d - 1)], walkMissLine(pieces, d))
                << k;
        }
        EXPECT_TRUE(std::is_sorted(check.columns.begin(), check.columns.end())) << k;
        if (k <= 3) {
            // The random ends are at least four columns apart: the misses are all there is.
            EXPECT_EQ(check.nearLines.size(), static_cast<std::size_t>(misses)) << k;
            EXPECT_FALSE(check.stop.has_value()) << k;
            EXPECT_EQ(checkSummary(*check.summary), summary({.nearMisses = misses})) << k;
            continue;
        }
        EXPECT_EQ(check.nearLines.size(), 20U) << k;
        ASSERT_TRUE(check.stop.has_value()) << k;
        EXPECT_EQ(check.stop->comparisons, 4000000) << k;
        EXPECT_GE(check.stop->completeColumns, 3) << k;
        EXPECT_LT(check.stop->completeColumns, 8) << k;
        EXPECT_EQ(checkSummary(*check.summary),
                  summary({.nearMisses = check.stop->nearMisses, .nearSearchStopped = true}))
            << k;
        // The search stops at the same place at any larger K.
        if (stopAt8) {
            EXPECT_EQ(*check.stop, *stopAt8) << k;
        } else {
            stopAt8 = check.stop;
        }
    }
    ASSERT_TRUE(stopAt8.has_value());
    // What a stopped search says is found is all there is within those columns.
    const WalkCheck complete = checkWalk(walk, stopAt8->completeColumns);
    EXPECT_FALSE(complete.stop.has_value());
    ASSERT_TRUE(complete.summary.has_value());
    EXPECT_EQ(complete.summary->nearMisses, stopAt8->completeCount);
    const WalkCheck at8 = checkWalk(walk, 8);
    const std::size_t shared = std::min<std::size_t>(complete.nearLines.size(), 20);
    EXPECT_EQ(
        std::vector<std::string>(at8.nearLines.begin(), at8.nearLines.begin() + shared),
        std::vector<std::string>(complete.nearLines.begin(), complete.nearLines.begin() + shared));
}

struct UsageCase {
    std::vector<std::string> arguments;
    std::string err;  // the whole standard error, without its line end
};

std::string badNumber(const std::string& argument) {
    return usageError("argument '" + argument + "' needs a number of columns from 0 to 40");
}

// K is 0 to 40 in plain decimal digits, one spelling each: a leading zero is refused.
TEST(CheckFindingsTest, NearTakesOnlyAColumnCountWithACheck) {
    const UsageCase cases[] = {
        {{"--check", "--near"}, badNumber("--near")},
        {{"--check", "--near="}, badNumber("--near=")},
        {{"--check", "--near=41"}, badNumber("--near=41")},
        {{"--check", "--near=100"}, badNumber("--near=100")},
        {{"--check", "--near=x"}, badNumber("--near=x")},
        {{"--check", "--near=8x"}, badNumber("--near=8x")},
        {{"--check", "--near=-1"}, badNumber("--near=-1")},
        {{"--check", "--near=+8"}, badNumber("--near=+8")},
        {{"--check", "--near= 8"}, badNumber("--near= 8")},
        {{"--check", "--near=08"}, badNumber("--near=08")},
        {{"--near=x", "--check"}, badNumber("--near=x")},
        {{"--check", "--nearly"}, usageError("unknown argument '--nearly'")},
        {{"--check", "--NEAR=8"}, usageError("unknown argument '--NEAR=8'")},
        {{"--near=8"}, usageError("argument '--near=8' needs '--check'")},
        {{"--near=8", "-v"}, usageError("argument '--near=8' needs '--check'")},
        {{"-v", "--near=8"}, usageError("argument '-v' needs '--check'")},
        {{"--check", "--near=8", "--near=8"},
         usageError("argument '--near=8' may not follow '--near=8'")},
        {{"--check", "--near=3", "--near=5"},
         usageError("argument '--near=5' may not follow '--near=3'")},
        {{"--near=8", "--help"}, usageError("argument '--help' may not follow '--near=8'")},
        {{"--version", "--near=8"}, usageError("argument '--near=8' may not follow '--version'")},
    };
    for (const UsageCase& c : cases) {
        std::string label;
        for (const std::string& argument : c.arguments) {
            label += "[" + argument + "]";
        }
        TempDir dir;
        dir.write("trklist.txt", "f.trk\r\n");
        dir.write("f.trk", trackFile({{far(0), far(1)}}));
        const auto before = dir.files();
        ToolOptions options;
        options.arguments = c.arguments;
        const ToolResult run = runTool(dir.path(), options);
        EXPECT_EQ(run.status, 64) << label;
        EXPECT_EQ(run.out, "") << label;
        EXPECT_EQ(run.err, c.err + "\r\n") << label;
        EXPECT_EQ(dir.files(), before) << label;
    }
    // K's bounds and its neighbours, in any place among the other arguments of a check, on a
    // track whose ends differ in 9 columns.
    const std::string nineColumns =
        "near: entry 1 f.trk: first of 1 (line 6) and last of 1 (line 7) differ in 9 columns: 5: "
        "m/a, 6: m/b, "
        "7: m/c, 8: m/d, 9: m/e, 10: m/f, 11: m/g, 12: m/h, 13: m/i";
    const std::string line = checkEntryLine(1, "f.trk", EntryCounts{1, 2, 1, "f_conn.trk"});
    // With -v, the output a run would write is told too.
    const std::string written = fileLine("f_conn.trk", 333, 0x4006bfae);
    const std::string verboseNone = summary({.notes = 0});
    const std::string verboseOne = summary({.notes = 0, .nearMisses = 1});
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> lines;
    } accepted[] = {
        {{"--check", "--near=0"}, {line, summary({})}},
        {{"--near=8", "--check"}, {line, summary({})}},
        {{"--check", "--near=9"}, {line, nineColumns, summary({.nearMisses = 1})}},
        {{"--near=40", "--check", "-v"}, {line, nineColumns, written, verboseOne}},
        {{"-v", "--near=7", "--check"}, {line, written, verboseNone}},
    };
    for (const auto& c : accepted) {
        std::string label;
        for (const std::string& argument : c.arguments) {
            label += "[" + argument + "]";
        }
        expectCheck(
            label, {{"trklist.txt", "f.trk\r\n"}, {"f.trk", trackFile({{kBase, changed(9, 'a')}})}},
            c.arguments, 0, c.lines);
    }
}

}  // namespace
}  // namespace kestro::testing
