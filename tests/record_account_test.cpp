// Every record of a track file accounted for, end to end: the ignored and cut lines a check
// prints after an entry, the records not written in its summary, and the trap of a file whose
// tracks hold no point; each in a folder of its own that the check leaves as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/check_json.h"
#include "support/console_forms.h"
#include "support/tool_run.h"
#include "support/track_text.h"

namespace kestro::testing {
namespace {

constexpr std::string_view kHeader = "TRACKFILE\r\nVERSION 2\r\n'made by the tests'\r\n1,2,3\r\n";

// A track file of four header records and then `records`, each ended by CR LF.
std::string fileOf(const std::vector<std::string>& records) {
    std::string text(kHeader);
    for (const std::string& record : records) {
        text += record + "\r\n";
    }
    return text;
}

// One track file and what a check must tell of it. An entry of `kinds` gives a number of records,
// the kind as printed and the line of its first record. `records` counts all records not written,
// also those whose kind is not listed and is only counted in `moreKinds`. Cut points are written
// in part, so they appear in `cuts` and not in `records`.
struct AccountCase {
    std::string name;
    std::string file;  // f.trk, the only entry
    std::vector<IgnoredKind> kinds;
    int records = 0;  // not written
    int moreKinds = 0;
    std::vector<CutLine> cuts;
    std::vector<std::string> traps;
};

// The text is 126 characters and the record 130 columns, so the x's end exactly at column 120 and
// the ten digits are what a run leaves out.
const std::string kLong = point(std::string(116, 'x') + "0123456789");  // 130 columns

ToolOptions checkOptions() {
    ToolOptions options;
    options.arguments = {"--check"};
    return options;
}

// A kind is named by the first column of its records, except that those beginning with T or t are
// named by their first four, padded with blanks: `W` against `"TN  "`. Records of blanks alone
// form one kind whatever their length, but ` x` is of the kind `" "`.
std::vector<AccountCase> accountCases() {
    const std::string noPointTrap =
        "trap: entry 1 f.trk holds no point in any of its tracks: its output would hold only "
        "title groups";
    return {
        {"every record written", fileOf({"H  A", point("1"), point("2")}), {}, 0, 0, {}, {}},
        {"a comment and a \"T  S\" record inside a track: 4 of 5 \"T\" records are written",
         fileOf({"H  A", point("1"), "C  a comment", point("2"), "T  S 3", point("4"), point("5")}),
         {{1, "\"C\"", 7}, {1, "\"T  S\"", 9}},
         2,
         0,
         {},
         {}},
        {"points that all begin \"T  S\": a trap",
         fileOf({"H  A", "T  S 1", "T  S 2", "H  B", "T  S 3"}),
         {{3, "\"T  S\"", 6}},
         3,
         0,
         {},
         {noPointTrap}},
        {"point records before the first \"H\"",
         fileOf({point("0"), point("00"), "H  A", point("1")}),
         {{2, "\"T  N\" before the first \"H\"", 5}},
         2,
         0,
         {},
         {}},
        {"a point longer than 120 columns is cut, trailing blanks are not",
         fileOf({"H  A", point("1"), kLong, point(std::string(116, 'y')) + "     ", kLong + "+"}),
         {},
         0,
         0,
         {{.entry = 1, .name = "f.trk", .records = 2, .firstLine = 7, .firstColumns = 130}},
         {}},
        {"one cut point",
         fileOf({"H  A", kLong}),
         {},
         0,
         0,
         {{.entry = 1, .name = "f.trk", .records = 1, .firstLine = 6, .firstColumns = 130}},
         {}},
        {"blank and empty records are one kind",
         fileOf({"H  A", "", point("1"), "   ", " x"}),
         {{2, "blanks", 6}, {1, "\" \"", 9}},
         3,
         0,
         {},
         {}},
        {"short records are padded to four columns, as a run reads them",
         fileOf({"H  A", "T", "T ", "t  n", "TN", point("1")}),
         {{2, "\"T   \"", 6}, {1, "\"t  n\"", 8}, {1, "\"TN  \"", 9}},
         4,
         0,
         {},
         {}},
        {"control bytes, bytes above 0x7F and quotes are shown in hex",
         fileOf({"H  A", "\tx", "\xC3\xA9t\xC3\xA9", "T\"\x01\x7F", "h", point("1")}),
         {{1, "\"<tab>\"", 6},
          {1, "\"<xC3>\"", 7},
          {1, "\"T<x22><x01><x7F>\"", 8},
          {1, "\"h\"", 9}},
         4,
         0,
         {},
         {}},
        {"the kinds with the most records first, five of them, then how many more",
         fileOf({"H  A", "A", "B", "B", "C", "D", "E", "E", "F", "G", "E", point("1")}),
         {{3, "\"E\"", 11}, {2, "\"B\"", 7}, {1, "\"A\"", 6}, {1, "\"C\"", 9}, {1, "\"D\"", 10}},
         10,
         2,
         {},
         {}},
        {"blank records among the header items count as lines",
         "\r\nTRACKFILE\r\n\r\nVERSION 2\r\n'x'\r\n1\r\nH  A\r\nW\r\n" + point("1") + "\r\n",
         {{1, "\"W\"", 8}},
         1,
         0,
         {},
         {}},
    };
}

TEST(RecordAccountTest, EveryRecordNotWrittenIsToldByKindWithItsLine) {
    for (const AccountCase& c : accountCases()) {
        TempDir dir;
        dir.write("trklist.txt", "f.trk\r\n");
        dir.write("f.trk", c.file);
        // Taken after both inputs are written, so that the comparison after the run shows any file
        // the check created, changed or removed.
        const auto before = dir.files();
        const ToolResult run = runTool(dir.path(), checkOptions());
        const CheckConsole console = readCheckConsole(run.out);
        std::vector<IgnoredLine> ignored;
        // When every record is written, no ignored line may appear at all, not even one with a
        // count of 0.
        if (c.records > 0) {
            ignored.push_back({1, "f.trk", c.records, c.kinds, c.moreKinds});
        }
        EXPECT_EQ(console.ignored, ignored) << c.name << "\n" << run.out;
        EXPECT_EQ(console.cuts, c.cuts) << c.name << "\n" << run.out;
        EXPECT_EQ(console.traps, c.traps) << c.name;
        // Has to stop the test here, because the next check dereferences the summary.
        ASSERT_TRUE(console.summary.has_value()) << c.name << "\n" << run.out;
        EXPECT_EQ(console.summary->recordsNotWritten, c.records) << c.name;
        // Facts, never traps: only a file without any point changes the status.
        EXPECT_EQ(run.status, c.traps.empty() ? 0 : 1) << c.name;
        EXPECT_EQ(run.err, "") << c.name;
        EXPECT_EQ(dir.files(), before) << c.name;
        ToolOptions text;
        // The text run asks for more detail than the first one, so that the JSON is compared with
        // the verbose lines and the chains as well.
        text.arguments = {"--check", "-v", "--chains"};
        ToolOptions json;
        json.arguments = {"--check", "--json"};
        EXPECT_EQ(jsonDisagreement(runTool(dir.path(), text).out, runTool(dir.path(), json).out),
                  "")
            << c.name;
    }
}

// The lines stand after their entry's line, ignored before cut, and the summary adds up the
// records of every entry.
TEST(RecordAccountTest, LinesFollowTheirEntryAndTheSummaryCountsAllEntries) {
    TempDir dir;
    dir.write("trklist.txt", "a.trk\r\nb.trk\r\n");
    dir.write("a.trk", fileOf({"H  A", "W", kLong}));
    dir.write("b.trk", fileOf({"H  A", point("1"), "", ""}));
    const ToolResult run = runTool(dir.path(), checkOptions());
    EXPECT_EQ(
        consoleLines(run.out),
        (std::vector<std::string>{
            checkEntryLine(1, "a.trk", EntryCounts{1, 1, 1, "a_conn.trk"}),
            ignoredLine({1, "a.trk", 1, {{1, "\"W\"", 6}}}),
            cutLine(
                {.entry = 1, .name = "a.trk", .records = 1, .firstLine = 7, .firstColumns = 130}),
            checkEntryLine(2, "b.trk", EntryCounts{1, 1, 1, "b_conn.trk"}),
            ignoredLine({2, "b.trk", 2, {{2, "blanks", 7}}}),
            checkSummary({.entries = 2, .recordsNotWritten = 3}),
        }));
    EXPECT_EQ(run.status, 0);
}

// As the manual and the README show them: the literal lines, so that the forms above are the
// manual's.
TEST(RecordAccountTest, LinesReadAsTheManualShowsThem) {
    EXPECT_EQ(ignoredLine({3, "s.trk", 4, {{3, "\"T  S\"", 7}, {1, "blank", 12}}}),
              "ignored: entry 3 s.trk: 4 records a run does not write: 3 \"T  S\" (first at "
              "line 7), 1 blank (line 12)");
    EXPECT_EQ(
        cutLine({.entry = 3, .name = "s.trk", .records = 2, .firstLine = 9, .firstColumns = 130}),
        "cut: entry 3 s.trk: 2 point records longer than 120 columns (first at line 9, 130 "
        "columns): a run writes their first 120");
}

}  // namespace
}  // namespace kestro::testing
