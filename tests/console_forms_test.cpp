// The tests' statement of the console's forms: that each kind of piece writes what it should and
// reads back exactly what it writes, and that the readers of a run's and a check's console give
// back the values their lines were written with. The pieces are tried on forms of their own
// here, so that a change of a form of the tool's changes nothing in this file.
#include "support/console_forms.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kestro::testing {
namespace {

namespace f = form;

constexpr f::Piece kColumns[] = {f::number("n", 5), f::literal("|"), f::text("name", 6),
                                 f::literal("|"), f::hex("crc", 8)};
constexpr f::Piece kNouns[] = {f::count("boxes", "box", "boxes"), f::literal(", "),
                               f::tally("cats", "cat", "cats")};
constexpr f::Piece kFree[] = {f::literal("<"), f::text("a"),     f::literal(": "),
                              f::number("n"),  f::literal("> "), f::text("rest")};

struct PieceCase {
    f::Form form;
    f::Fields fields;
    std::string line;
};

TEST(ConsoleFormsTest, PiecesWriteTheirLinesAndReadThemBack) {
    const PieceCase cases[] = {
        {kColumns, {{"n", "42"}, {"name", "ab"}, {"crc", "255"}}, "   42|ab    |000000ff"},
        {kColumns, {{"n", "-7"}, {"name", "abcdefgh"}, {"crc", "0"}}, "   -7|abcdef|00000000"},
        {kColumns,
         {{"n", "12345"}, {"name", "a b   "}, {"crc", "4294967295"}},
         "12345|a b   |ffffffff"},
        {kNouns, {{"boxes", "1"}, {"cats", "0"}}, "1 box, no cat"},
        {kNouns, {{"boxes", "0"}, {"cats", "1"}}, "0 boxes, 1 cat"},
        {kNouns, {{"boxes", "2"}, {"cats", "12"}}, "2 boxes, 12 cats"},
        {kFree, {{"a", "x"}, {"n", "3"}, {"rest", "y: 4> z"}}, "<x: 3> y: 4> z"},
        {kFree, {{"a", "x: y"}, {"n", "3"}, {"rest", ""}}, "<x: y: 3> "},
        {kFree, {{"a", ""}, {"n", "10"}, {"rest", "<: 1> "}}, "<: 10> <: 1> "},
    };
    for (const PieceCase& c : cases) {
        EXPECT_EQ(f::written(c.form, c.fields), c.line);
        f::Fields fields;
        ASSERT_TRUE(f::read(c.form, c.line, fields)) << c.line;
        // A cut name reads back as it stands in the line.
        f::Fields expected = c.fields;
        if (const auto name = expected.find("name"); name != expected.end()) {
            name->second = c.line.substr(6, 6);
        }
        EXPECT_EQ(fields, expected) << c.line;
    }
}

TEST(ConsoleFormsTest, LinesOfOtherFormsAreNotRead) {
    const std::pair<f::Form, std::string> cases[] = {
        {kColumns, "  42|ab    |000000ff"},    // a column short
        {kColumns, "  4 2|ab    |000000ff"},   // a blank inside the number
        {kColumns, "   42|ab    |000000FF"},   // upper-case hexadecimal
        {kColumns, "     |ab    |000000ff"},   // no digit
        {kColumns, "   42|ab    |000000ff "},  // more after the line
        {kNouns, "1 boxes, no cat"},           // the noun of many for one
        {kNouns, "2 box, no cat"},             // the noun of one for many
        {kNouns, "1 box, 0 cats"},             // none told as a number
        {kNouns, "1 box, no cats"},            // none with the noun of many
        {kNouns, "box, no cat"},               // no number
        {kFree, "<x 3> y"},                    // a literal missing
        {kFree, "<x: > y"},                    // no number after the free text
    };
    for (const auto& [form, line] : cases) {
        f::Fields fields;
        EXPECT_FALSE(f::read(form, line, fields)) << line;
    }
}

TEST(ConsoleFormsTest, AStartOfAFormIsReadWhereMoreFollows) {
    f::Fields fields;
    EXPECT_EQ(f::readStart(kColumns, "   42|ab    |000000ff and more", fields), 21U);
    EXPECT_EQ(fields.at("n"), "42");
    EXPECT_FALSE(f::readStart(kColumns, "   42|ab    |000000", fields));
}

// A run's console as its lines are written: entries handled to their end, one that stopped
// after its name, one that stopped at a limit, and the progress line once more.
TEST(ConsoleFormsTest, ARunsConsoleReadsBackAsItWasWritten) {
    const std::string longName = std::string(100, 'n') + ".trk";
    const std::string out =
        entryLines("a.trk", 5, 3, "a_conn.trk") + entryLines(longName, 0, 0, "b_conn.trk") +
        entryLines("  c.trk", 1999, 1999, "  c_conn.trk") + std::string(kProgressLine) +
        runNameField("big.trk") + std::string(kLineEnd) + "a limit's report\r\n" +
        std::string(kProgressLine) + runNameField("gone.trk") + std::string(kProgressLine);
    const std::vector<RunEntry> entries = readRunConsole(out);
    ASSERT_EQ(entries.size(), 6U);
    const struct {
        std::string name;
        std::optional<int> tracks;
        std::optional<int> maxPoints;
        std::optional<std::string> output;
    } expected[] = {
        {"a.trk", 5, 3, "a_conn.trk"},
        {longName, 0, 0, "b_conn.trk"},
        {"  c.trk", 1999, 1999, "  c_conn.trk"},
        {"big.trk", {}, {}, {}},
        {"gone.trk", {}, {}, {}},
    };
    for (std::size_t at = 0; at < std::size(expected); ++at) {
        // The fields are read as the line holds them: cut or padded to their columns.
        EXPECT_EQ(entries[at].nameField, runNameField(expected[at].name)) << at;
        EXPECT_EQ(entries[at].tracks, expected[at].tracks) << at;
        EXPECT_EQ(entries[at].maxPoints, expected[at].maxPoints) << at;
        ASSERT_EQ(entries[at].outputField.has_value(), expected[at].output.has_value()) << at;
        if (expected[at].output) {
            EXPECT_EQ(runOutputLine(*entries[at].outputField), runOutputLine(*expected[at].output))
                << at;
        }
    }
    // The progress line once more, after the last entry.
    EXPECT_EQ(entries[5].nameField, "");
    EXPECT_FALSE(entries[5].tracks);
    // The output ending inside line 2's name.
    const std::vector<RunEntry> cut = readRunConsole(std::string(kProgressLine) + "half");
    ASSERT_EQ(cut.size(), 1U);
    EXPECT_EQ(cut[0].nameField, "half");
    EXPECT_FALSE(cut[0].tracks);
}

TEST(ConsoleFormsTest, ACheckSummaryReadsBackAsItWasWritten) {
    const CheckSummary cases[] = {
        {},
        {.entries = 1, .nearMisses = 1},
        {.entries = 3, .failures = 2, .traps = 1, .junctions = 1, .end = stopsAt(1, 24)},
        {.entries = 2,
         .failures = 1,
         .traps = 1,
         .notes = 0,
         .nearMisses = 1,
         .end = stopsAt(2, 24)},
        {.entries = 2, .traps = 1, .notes = 1, .touches = 2, .nearMisses = 2},
        {.failures = 1, .end = endsBeforeFirstEntry(30)},
        {.entries = 1, .nearMisses = 0, .nearSearchStopped = true},
        {.entries = 1, .nearMisses = 1, .nearSearchStopped = true},
        {.entries = 2, .traps = 1, .end = cannotTell("wait on the FIFO p: at entry 1.trk", 1, 1)},
        {.entries = 100000, .traps = 3, .end = cannotTell("open the device /dev/null", 99999, 0)},
        {.entries = 3, .end = cannotTell("create x on a file system of the system's own", 2, 7)},
    };
    for (const CheckSummary& summary : cases) {
        const std::string line = checkSummary(summary);
        const CheckConsole console = readCheckConsole(line + std::string(kLineEnd));
        ASSERT_TRUE(console.summary) << line;
        EXPECT_EQ(*console.summary, summary) << line;
        EXPECT_EQ(checkSummary(*console.summary), line);
    }
}

// A check's console as its lines are written: entries with counts and without, after a run's
// stop, the list's own line, traps, a note, a file and the summary; other lines stay lines.
TEST(ConsoleFormsTest, ACheckConsoleReadsBackAsItWasWritten) {
    const EntryCounts counts{5, 3, 2, "a_conn.trk"};
    const EntryCounts odd{1, 1, 1, "b: c_conn.trk"};
    const std::vector<std::string> lines = {
        checkEntryLine(1, "a.trk", counts),
        "junction: entry 1 a.trk: three ends",
        checkEntryLine(2, "b: c.trk", odd) + afterStop(1),
        checkEntryLine(3, "d.trk", entryCounts(counts) + "; a run would fail here: kestro: x"),
        checkEntryLine(4, "e.trk", "a run would fail here: kestro: y (system: z)") + afterStop(3),
        checkEntryLine(5, "f.trk", kNotForeseen),
        listLine("a run would fail before its first entry: kestro: w"),
        trapLine("entries 1 and 2 write the same a_conn.trk: a run would keep entry 2's"),
        "  a line of a trap's own",
        noteLine(1, "a_conn.trk"),
        fileLine("a_conn.trk", 333, 0x94e03246),
        fileLine("x: 1 bytes.trk", 0, 0),
        checkSummary({.entries = 5, .failures = 1, .traps = 1, .notes = 1, .end = stopsAt(1, 24)}),
    };
    std::string out;
    for (const std::string& line : lines) {
        out += line + std::string(kLineEnd);
    }
    const CheckConsole console = readCheckConsole(out);
    EXPECT_EQ(console.lines, lines);
    ASSERT_EQ(console.entries.size(), 5U);
    EXPECT_EQ(console.entries[0].counts, counts);
    EXPECT_EQ(console.entries[0].name, "a.trk");
    EXPECT_EQ(console.entries[0].what, entryCounts(counts));
    EXPECT_EQ(console.entries[1].name, "b: c.trk");
    EXPECT_EQ(console.entries[1].counts, odd);
    EXPECT_EQ(console.entries[1].afterStopOf, 1);
    EXPECT_EQ(console.entries[2].counts, counts);
    EXPECT_EQ(console.entries[3].counts, std::nullopt);
    EXPECT_EQ(console.entries[3].what, "a run would fail here: kestro: y (system: z)");
    EXPECT_EQ(console.entries[3].afterStopOf, 3);
    EXPECT_EQ(console.entries[4].what, kNotForeseen);
    EXPECT_EQ(console.linesOfEntry(2), std::vector<std::string>{lines[2]});
    EXPECT_EQ(console.list, "a run would fail before its first entry: kestro: w");
    EXPECT_EQ(console.traps, std::vector<std::string>{lines[7]});
    EXPECT_EQ(console.notes, std::vector<std::string>{lines[9]});
    ASSERT_EQ(console.files.size(), 2U);
    EXPECT_EQ(console.files[0].name, "a_conn.trk");
    EXPECT_EQ(console.files[0].bytes, 333U);
    EXPECT_EQ(console.files[0].crc, 0x94e03246U);
    EXPECT_EQ(console.files[1].name, "x: 1 bytes.trk");
    EXPECT_EQ(console.fileLines(), (std::vector<std::string>{lines[10], lines[11]}));
    ASSERT_TRUE(console.summary);
    EXPECT_EQ(console.summary->end, stopsAt(1, 24));
    // Only the last line is a summary.
    EXPECT_FALSE(readCheckConsole(out + "more\r\n").summary);
}

// A near-miss search's stop line reads back as it was written, with every level complete up
// to its columns, or none; a near line of two ends is no stop line, nor the other way round.
TEST(ConsoleFormsTest, ANearStopLineReadsBackAsItWasWritten) {
    const NearSearchStop stops[] = {
        {4000000, 12, 0, 0}, {4000000, 248311, 1, 248311}, {4000000, 24587, 6, 7187}};
    for (const NearSearchStop& stop : stops) {
        const std::string line = nearStopLine(2, "walk.trk", stop);
        EXPECT_EQ(readNearStop(line), std::optional(stop)) << line;
        EXPECT_FALSE(readNearLine(line).has_value()) << line;
    }
    EXPECT_EQ(nearStopLine(1, "w.trk", stops[0]),
              "near: entry 1 w.trk: the search stopped after 4000000 comparisons: at least 12 near "
              "misses; no level is complete, the search stopped in the 1-column level");
    EXPECT_EQ(nearStopLine(1, "w.trk", stops[1]),
              "near: entry 1 w.trk: the search stopped after 4000000 comparisons: at least 248311 "
              "near misses; every near miss within 1 column is found (248311), the search stopped "
              "in the 2-column level");
    // A level it stopped in that is not the one after the complete ones is no stop line.
    EXPECT_FALSE(
        readNearStop("near: entry 1 w.trk: the search stopped after 4000000 comparisons: "
                     "at least 12 near misses; every near miss within 3 columns is found "
                     "(5), the search stopped in the 3-column level"));
    const std::string near =
        "near: entry 1 walk.trk: last of 2 and first of 5 differ in 2 columns: 52: 6/7, 60: a/b";
    const std::optional<NearLine> read = readNearLine(near);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->entry, 1);
    EXPECT_EQ(read->name, "walk.trk");
    EXPECT_EQ(read->a, "last of 2");
    EXPECT_EQ(read->b, "first of 5");
    EXPECT_EQ(read->columns, 2);
    EXPECT_EQ(read->list, "52: 6/7, 60: a/b");
    EXPECT_FALSE(readNearStop(near).has_value());
}

}  // namespace
}  // namespace kestro::testing
