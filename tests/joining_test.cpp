// Loading track files, joining their tracks and writing the joined files, end to end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/console_forms.h"
#include "support/tool_run.h"
#include "support/track_text.h"

namespace kestro::testing {
namespace {

// Runs the tool on a list of one entry, `name`, holding `trackText`; returns the run.
ToolResult runOneFile(TempDir& dir, const std::string& name, const std::string& trackText) {
    // The list holds exactly one entry, so the output to look for is the one named after `name`:
    // `route7.trk` gives `route7_conn.trk`. The folder stays with the caller, who reads that
    // output after the run.
    dir.write("trklist.txt", name + "\r\n");
    dir.write(name, trackText);
    return runTool(dir.path());
}

// Track 1 runs from A to C. Track 2 also ends at C, so it joins turned round and adds D and E;
// track 3 ends at A, where the chain begins, and goes in front. Tracks 4 and 5 meet at Q but share
// no point with the first chain, so they form a second block. The console counts describe the
// input, 5 tracks of at most 3 points, not the two chains.
TEST(JoiningTest, WorkedExampleGivesSixteenRecords) {
    TempDir dir;
    const ToolResult run = runOneFile(
        dir, "route7.trk",
        trackFile({{"A", "B", "C"}, {"E", "D", "C"}, {"X", "Y", "A"}, {"P", "Q"}, {"Q", "R"}}));
    EXPECT_EQ(visible(run.out), visible(entryLines("route7.trk", 5, 3, "route7_conn.trk") +
                                        std::string(kProgressLine)));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(visible(dir.read("route7_conn.trk")),
              visible(chainBlock("route7(00000)", {"X", "Y", "A", "B", "C", "D", "E"}) +
                      chainBlock("route7(00000)", {"P", "Q", "R"})));
}

// Tracks with points fit when an end point of one equals an end point of the other, and the shared
// point is then written once. The order of the tracks in a case matters, because it decides which
// track starts a chain and which of two candidates is taken.
TEST(JoiningTest, ChainsAreWrittenInTravelOrderWithJunctionsOnce) {
    struct Case {
        std::string name;
        std::vector<std::vector<std::string>> tracks;
        std::vector<std::vector<std::string>> chainPoints;
    };
    // In the closed ring, A B is followed by A C B turned round, so A stands at both ends. At the
    // branch point B the lower-numbered track B C is taken, and B D starts a chain of its own with
    // B written again. In the later-pass case C D does not fit A B at first; it fits once track 3
    // has moved the chain's end to C. The two tracks without points share one block that lists no
    // point.
    const Case cases[] = {
        {"file without tracks", {}, {{}}},
        {"closed ring writes its closing point twice",
         {{"A", "B"}, {"A", "C", "B"}},
         {{"A", "B", "C", "A"}}},
        {"reversed first member starts with its last point",
         {{"C", "D"}, {"C", "B", "A"}},
         {{"A", "B", "C", "D"}}},
        {"one-point member after the first adds nothing",
         {{"A", "B"}, {"B"}, {"B", "C"}},
         {{"A", "B", "C"}}},
        {"two-point member adds one", {{"A", "B"}, {"B", "C"}}, {{"A", "B", "C"}}},
        {"branch point", {{"A", "B"}, {"B", "C"}, {"B", "D"}}, {{"A", "B", "C"}, {"B", "D"}}},
        {"lower track joins in a later pass",
         {{"A", "B"}, {"C", "D"}, {"B", "C"}},
         {{"A", "B", "C", "D"}}},
        {"closed track joins forward", {{"A", "B"}, {"B", "X", "B"}}, {{"A", "B", "X", "B"}}},
        {"tracks without points fit only each other",
         {{}, {"A", "B"}, {}, {"B", "C"}},
         {{}, {"A", "B", "C"}}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const ToolResult run = runOneFile(dir, "r.trk", trackFile(c.tracks));
        std::string expected;
        // A file without tracks still expects one block, because its `chainPoints` holds one empty
        // chain; an empty outer list would expect an empty output.
        for (const auto& points : c.chainPoints) {
            expected += chainBlock("r(00000)", points);
        }
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ(visible(dir.read("r_conn.trk")), visible(expected)) << c.name;
    }
}

TEST(JoiningTest, PointsAreComparedInTheirFirst120ColumnsOnly) {
    // The text ends at column 23, so the 30-column copy that opens track 2 has lost nothing but
    // trailing blanks and must still match.
    const std::string base = padded("T  N35.12345 E139.12345", 120);
    const std::string middle = padded("T  NMIDDLE", 120);
    std::string endWithDot = padded("T  NEND", 120);
    // Index 60 is column 61, inside the compared 120 columns, so this one byte is enough to keep
    // track 4 out of the first chain.
    endWithDot[60] = '.';
    TempDir dir;
    // Track 2 begins on track 1's last point written with fewer trailing blanks; track 3 on
    // track 2's last point with bytes after column 120; track 4 on a record that differs
    // from track 3's last point in one blank.
    const ToolResult run = runOneFile(
        dir, "c.trk",
        "a\nb\nc\nd\nH\nT  NSTART\n" + base + "\nH\n" + base.substr(0, 30) + "\nT  NMIDDLE\nH\n" +
            middle + "after column 120\nT  NEND\nH\n" + endWithDot + "\nT  NOTHER\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(visible(dir.read("c_conn.trk")),
              visible(chainBlock("c(00000)", {"START", base.substr(4), "MIDDLE", "END"}) +
                      chainBlock("c(00000)", {endWithDot.substr(4), "OTHER"})));
}

// Four items are taken as the header before records are sorted into tracks, and an item is not the
// same as a line: blank lines add none, and a quoted item may cover several. A case that shifts
// this boundary shows it by which H record is still free to start a track.
TEST(JoiningTest, HeaderItemsAndRecordKinds) {
    struct Case {
        std::string name;
        std::string text;
        int tracks;
        int maxPoints;
        std::vector<std::vector<std::string>> chainPoints;
    };
    // In the second case the items are a, b, c and the H of `H  first`, so A lies before the first
    // track and only B is written. In the last case both tracks consist of the single point A;
    // they join, and A is written once.
    const Case cases[] = {
        {"only the header", "a\nb\nc\nd\n", 0, 0, {{}}},
        {"a blank record makes an H record the fourth item",
         "a\n\nb\nc\nH  first\nT  NA\nH\nT  NB\n",
         1,
         1,
         {{"B"}}},
        {"quoted item runs over records", "'a\nb'\nc\nd\ne\nH\nT  NA\n", 1, 1, {{"A"}}},
        {"points before the first H belong to no track",
         "a\nb\nc\nd\nT  NX\nT  NY\nH\nT  NA\n",
         1,
         1,
         {{"A"}}},
        {"two H records in a row", "a\nb\nc\nd\nH\nH\nT  NA\n", 2, 1, {{}, {"A"}}},
        {"only capital H and exact T  N count",
         "a\nb\nc\nd\nHEADER\nT  NA\nh\nT  NB\n H\nT N\nt  NC\nT  nD\nT  NE extra\n",
         1,
         3,
         {{"A", "B", "E extra"}}},
        {"H starts a track whatever follows",
         "a\nb\nc\nd\nH\tx\nT  NA\nHzz\nT  NA\n",
         2,
         1,
         {{"A"}}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const ToolResult run = runOneFile(dir, "h.trk", c.text);
        // The console is checked apart from the chains because joining hides the track count: the
        // last case reports 2 tracks although its output has one block with one point.
        EXPECT_EQ(visible(run.out),
                  visible(entryLines("h.trk", c.tracks, c.maxPoints, "h_conn.trk") +
                          std::string(kProgressLine)))
            << c.name;
        std::string expected;
        for (const auto& points : c.chainPoints) {
            expected += chainBlock("h(00000)", points);
        }
        EXPECT_EQ(visible(dir.read("h_conn.trk")), visible(expected)) << c.name;
    }
}

TEST(JoiningTest, NothingOfThePreviousTrackFileIsReadWithTheNext) {
    // The read buffer is reused for every track file. The byte after two.trk's closing quote,
    // at the end of the file, held one.trk's quote: read as a doubled quote, the quoted item
    // would run on past the end of two.trk and fail with 24.
    TempDir dir;
    dir.write("trklist.txt", "one.trk\ntwo.trk\n");
    // Counted from zero, the quote on the fifth line is byte 9. The file two.trk is nine bytes
    // long with its closing quote at byte 8, so the two quotes are neighbours in the buffer.
    // Changing the length of any earlier line in either file makes the test pass without testing
    // anything.
    dir.write("one.trk", "a\nb\nc\ndd\n'\nH\nT  NA\n");
    dir.write("two.trk", "a\nb\nc\n'd'");
    const ToolResult run = runTool(dir.path());
    EXPECT_EQ(run.status, 0) << visible(run.err);
    EXPECT_EQ(visible(run.out),
              visible(entryLines("one.trk", 1, 1, "one_conn.trk") +
                      entryLines("two.trk", 0, 0, "two_conn.trk") + std::string(kProgressLine)));
    EXPECT_EQ(visible(dir.read("two_conn.trk")), visible(chainBlock("two(00000)", {})));
}

TEST(JoiningTest, ExistingOutputsAreCutAndASecondEntryWithTheSameBaseReplacesTheFirst) {
    TempDir dir;
    // Only the part before the dot goes into the output name, so both entries write `a_conn.trk`
    // and the second one's content must be what remains.
    dir.write("trklist.txt", "a.trk\na.other\n");
    dir.write("a.trk", trackFile({{"A", "B"}}));
    dir.write("a.other", trackFile({{"C"}}));
    // Much longer than a block of one point, so that bytes left behind by an output that is not
    // cut would show in the comparison.
    dir.write("a_conn.trk", std::string(5000, 'x'));
    const ToolResult run = runTool(dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("a_conn.trk"), chainBlock("a(00000)", {"C"}));
}

TEST(JoiningTest, TracksWithoutPointsNeverFitRecordsLeftByAnEarlierFile) {
    TempDir dir;
    dir.write("trklist.txt", "first.trk\nsecond.trk\n");
    dir.write("first.trk", trackFile({{"A", "B"}, {"B", "C"}}));
    // Track 2 of the second file has no points; the first file's track 2 ended on C.
    dir.write("second.trk", trackFile({{"C", "D"}, {}}));
    const ToolResult run = runTool(dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    // If track 2 were still taken to end on C, it would fit track 1, which begins there, and one
    // block would be written instead of two.
    EXPECT_EQ(dir.read("second_conn.trk"),
              chainBlock("second(00000)", {"C", "D"}) + chainBlock("second(00000)", {}));
}

// The limits: a count that reaches its capacity stops the run at once with a report on the
// console, exit status 3, the outputs of earlier entries complete and none for this entry.
struct LimitCase {
    std::string name;
    std::string text;
    std::string report;  // the console lines after the list name, which the report's break ends
};

// Four one-letter records, one for each header item, so that the next record appended is the first
// that can start a track.
std::string header() {
    return "a\nb\nc\nd\n";
}

// Each track has one point, numbered like the track. No two points are equal, so no tracks join,
// and the largest point count is 1.
std::string tracksOf(int count) {
    std::string text = header();
    for (int t = 0; t < count; ++t) {
        text += "H\nT  N" + std::to_string(t) + "\n";
    }
    return text;
}

// A single track holds all the points, so the point limit is reached while the track count is
// still 1.
std::string pointsOf(int count) {
    std::string text = header() + "H\n";
    for (int p = 0; p < count; ++p) {
        text += "T  N" + std::to_string(p) + "\n";
    }
    return text;
}

// `count` data records: tracks of a thousand records without points, and a last one.
std::string recordsOf(int count, std::string_view lastLineEnd) {
    // This H is record 1, the loop adds records 2 to count - 1, and the final `x` is record
    // `count`. The four header records are not part of that number.
    std::string text = header() + "H\n";
    // An H at each multiple of 1000 keeps the track count far below its own limit: 99,998 records
    // give the first H and 99 more, 100 tracks.
    for (int r = 2; r < count; ++r) {
        text += (r % 1000 == 0 ? "H" : "other") + std::string("\n");
    }
    return text + "x" + std::string(lastLineEnd);
}

TEST(JoiningTest, LimitsStopTheRunAtTheirEdge) {
    const std::string divide = "THE FILE MUST BE DIVIDED.\r\n";
    // The record limit is met by the 99,999th record after the header, while its report names
    // 100000. The last two cases differ only in the final LF, so a last record that ends with the
    // file has to count like any other.
    const LimitCase cases[] = {
        {"2000th track", tracksOf(2000), "\r\nDATA OVER     2000\r\n" + divide},
        {"2000th point", pointsOf(2000),
         "\r\nPOINT OVER     2000\r\nPARAMETER(NNL) MUST BE REVISED IN TRAVENLOCKE_NEW.\r\n"},
        {"99,999th record", recordsOf(99999, "\n"), "\r\nLINES OVER   100000\r\n" + divide},
        {"99,999th record is the last, without LF", recordsOf(99999, ""),
         "\r\nLINES OVER   100000\r\n" + divide},
    };
    for (const LimitCase& c : cases) {
        TempDir dir;
        // The entry before the large file shows that finished work is kept, and the one after it
        // that the run does not go on.
        dir.write("trklist.txt", "ok.trk\nbig.trk\nnever.trk\n");
        dir.write("ok.trk", trackFile({{"A", "B"}}));
        dir.write("big.trk", c.text);
        const ToolResult run = runTool(dir.path());
        EXPECT_EQ(visible(run.out),
                  visible(entryLines("ok.trk", 1, 2, "ok_conn.trk") + std::string(kProgressLine) +
                          runNameField("big.trk") + c.report))
            << c.name;
        EXPECT_EQ(run.err, "") << c.name;
        EXPECT_EQ(run.status, 3) << c.name;
        EXPECT_EQ(dir.read("ok_conn.trk"), chainBlock("ok(00000)", {"A", "B"})) << c.name;
        EXPECT_FALSE(dir.exists("big_conn.trk")) << c.name;
        // The test writes no `never.trk`, so a file of that name could only come from the run
        // going on to the third entry.
        EXPECT_FALSE(dir.exists("never.trk")) << c.name;
    }
}

// The counterpart of the test above: each count stays one short of the value that stops a run
// there, so the pair fixes both sides of each edge.
TEST(JoiningTest, LimitsAreNotReachedOneBelowTheirEdge) {
    struct Case {
        std::string name;
        std::string text;
        int tracks;
        int maxPoints;
    };
    // Together the three tracks hold 5997 points, which shows that the point limit applies to each
    // track and not to the file. The track number in each name keeps the points distinct, so the
    // tracks do not join.
    std::string manyFullTracks = header();
    for (int t = 0; t < 3; ++t) {
        manyFullTracks += "H\n";
        for (int p = 0; p < 1999; ++p) {
            manyFullTracks += "T  N" + std::to_string(t) + "/" + std::to_string(p) + "\n";
        }
    }
    const Case cases[] = {
        {"1999 tracks", tracksOf(1999), 1999, 1},
        {"1999 points", pointsOf(1999), 1, 1999},
        {"1999 points in each of three tracks", manyFullTracks, 3, 1999},
        {"99,998 records", recordsOf(99998, "\n"), 100, 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const ToolResult run = runOneFile(dir, "big.trk", c.text);
        EXPECT_EQ(visible(run.out),
                  visible(entryLines("big.trk", c.tracks, c.maxPoints, "big_conn.trk") +
                          std::string(kProgressLine)))
            << c.name;
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_TRUE(dir.exists("big_conn.trk")) << c.name;
    }
}

}  // namespace
}  // namespace kestro::testing
