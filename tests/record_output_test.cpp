/*
 * Holds the records layer to exact bytes by writing small formats and comparing the whole result.
 * The targets are a string of fixed width, a file in a temporary directory opened as a unit, and
 * the console unit, whose text is captured by a CapturedRun. A statement pairs format items with
 * output values: a field takes a value, a literal or a record break takes none. Where a statement
 * fails or ends the run, the end arrives as a RunEnded exception, so the test can go on and look
 * at the text. The last test also depends on a console switch that outlasts a single write and has
 * to be set back.
 */
#include "records/record_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/failure_report.h"
#include "records/run_end.h"
#include "records/units.h"
#include "support/console_forms.h"
#include "support/in_process.h"

namespace kestro {
namespace {

using testing::CapturedRun;
using testing::RunEnded;
using testing::TempDir;

// The target is exactly as wide as the field and starts out as question marks, so a column that
// the write left alone would show up in the comparison.
std::string integerFieldText(std::int32_t value, int width, int minDigits) {
    std::string target(static_cast<std::size_t>(width), '?');
    const FormatItem format[] = {integerField(width, minDigits)};
    const OutputValue values[] = {integerValue(value)};
    writeToText(target, format, values);
    return target;
}

TEST(IntegerFieldTest, FollowsTheFieldRule) {
    struct Case {
        std::int32_t value;
        int width;
        int minDigits;
        std::string_view expected;
    };
    // A field that is too narrow becomes all stars instead of losing digits. The minus sign needs
    // a column of its own: -1234 just fits in 5, -12345 needs 6. With a minimum of 5 digits, -42
    // would be -00042, again 6 columns, hence the stars, while 7 with 2 digits in 3 columns is "
    // 07".
    const Case cases[] = {
        {12, 5, 1, "   12"},
        {0, 5, 1, "    0"},
        {-7, 5, 1, "   -7"},
        {-1234, 5, 1, "-1234"},
        {-12345, 5, 1, "*****"},
        {123456, 5, 1, "*****"},
        {0, 5, 5, "00000"},
        {42, 5, 5, "00042"},
        {-42, 5, 5, "*****"},
        {2000, 8, 1, "    2000"},
        {100000, 8, 1, "  100000"},
        {-2147483647 - 1, 11, 1, "-2147483648"},
        {2147483647, 10, 1, "2147483647"},
        {0, 1, 1, "0"},
        {7, 3, 2, " 07"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(integerFieldText(c.value, c.width, c.minDigits), c.expected)
            << "value " << c.value << " in I" << c.width << "." << c.minDigits;
    }
}

TEST(TextFieldTest, CutsLongValuesAndRightAlignsShortOnes) {
    const FormatItem format[] = {textField(5)};
    struct Case {
        std::string_view value;
        std::string_view expected;
    };
    // An overlong value keeps its first five characters and is not starred as a number would be.
    // The empty value still fills the field, with five blanks.
    for (const Case& c : {Case{"abcde", "abcde"}, Case{"abcdefgh", "abcde"}, Case{"ab", "   ab"},
                          Case{"", "     "}}) {
        std::string target(5, '?');
        const OutputValue values[] = {textValue(c.value)};
        writeToText(target, format, values);
        EXPECT_EQ(target, c.expected) << "value '" << c.value << "'";
    }
}

TEST(TextTargetTest, NumberTextFillsSevenColumnsAndOverflowsSix) {
    // One column, five digits and one column make 7, the width on which the three targets below
    // turn.
    const FormatItem numberText[] = {literal("("), integerField(5, 5), literal(")")};
    const OutputValue zero[] = {integerValue(0)};
    std::string seven(7, '?');
    writeToText(seven, numberText, zero);
    EXPECT_EQ(seven, "(00000)");
    // The 3 columns past the text must come out as blanks, not keep their question marks.
    std::string wide(10, '?');
    writeToText(wide, numberText, zero);
    EXPECT_EQ(wide, "(00000)   ");

    // Stands before the failing write, so that the message of the run's end is there to compare
    // afterwards.
    CapturedRun run;
    std::string six(6, '?');
    try {
        writeToText(six, numberText, zero);
        // Reached only if the write returns; the expected way out is the exception.
        FAIL() << "a 6-column target must not take the number text";
    } catch (const RunEnded& end) {
        EXPECT_EQ(end.status, 66);
    }
    // The message ends in CR CR LF, one CR more than the records that the tests below expect from
    // a unit.
    EXPECT_EQ(run.text(),
              "kestro: severe (66): output statement overflows record, unit -5, file Internal "
              "Formatted Write\r\r\n");
}

// Runs one statement on unit 30, opened on a file that held `before`, and returns the file.
std::string writtenFile(std::string_view before, OutputFormat format,
                        std::span<const OutputValue> values, int statements = 1) {
    TempDir dir;
    dir.write("out.trk", before);
    openUnit(kOutputUnit, (dir.path() / "out.trk").string());
    for (int i = 0; i < statements; ++i) {
        writeRecord(kOutputUnit, format, values);
    }
    // The unit is closed before the file is read back, so the result is what a finished run leaves
    // behind.
    closeUnit(kOutputUnit);
    return dir.read("out.trk");
}

TEST(WriteRecordTest, TitleGroupIsThreeRecordsEachEndingCrLf) {
    // The first break ends an empty record, the second ends the title's record, and the end of the
    // statement ends one more empty record.
    const FormatItem titleGroup[] = {recordBreak(), literal("H  "), textField(80), recordBreak()};
    // 8 characters and 72 blanks fill the field of 80 exactly, so the title is neither cut nor
    // shifted to the right.
    const std::string title = "A(00000)" + std::string(72, ' ');
    const OutputValue values[] = {textValue(title)};
    const std::string file = writtenFile("", titleGroup, values);
    EXPECT_EQ(file, "\r\nH  " + title + "\r\n\r\n");
    // The middle record is 3 columns of literal, 80 of title and 2 bytes of line end, 85 in all;
    // the empty records are 2 bytes each.
    EXPECT_EQ(file.size(), 2u + 85u + 2u);
}

TEST(WriteRecordTest, TrailingBlanksAreWritten) {
    const FormatItem pointFormat[] = {textField(120)};
    // 4 + 16 + 100 columns make the 120 of the field, so the blanks at the end are part of the
    // value and not padding.
    const std::string record = "T  N" + std::string(16, '1') + std::string(100, ' ');
    const OutputValue values[] = {textValue(record)};
    EXPECT_EQ(writtenFile("", pointFormat, values), record + "\r\n");
}

TEST(WriteRecordTest, FirstWriteCutsALongerFileAndLaterWritesExtendIt) {
    const FormatItem pointFormat[] = {textField(3)};
    const OutputValue values[] = {textValue("abc")};
    // Of the 500 old bytes none may remain: the file is the two new records, 10 bytes.
    EXPECT_EQ(writtenFile(std::string(500, 'x'), pointFormat, values, 2), "abc\r\nabc\r\n");
}

TEST(WriteRecordTest, FileWithoutWritesKeepsItsBytes) {
    TempDir dir;
    dir.write("old.trk", std::string(500, 'x'));
    // Opening and closing alone must not cut the file; the cut belongs to the first write.
    openUnit(kOutputUnit, (dir.path() / "old.trk").string());
    closeUnit(kOutputUnit);
    EXPECT_EQ(dir.read("old.trk"), std::string(500, 'x'));
}

TEST(WriteRecordTest, NoAdvanceLeavesTheLineOpenForTheNextStatement) {
    CapturedRun console(1);
    // The value has 80 columns and the field 40, so the line stays open after the first 40. The
    // break that starts the next statement then ends that line instead of writing an empty one.
    const FormatItem name[] = {textField(40), noAdvance()};
    const FormatItem report[] = {recordBreak(), literal("LINES OVER "), integerField(8)};
    // Here the next statement has no leading break, so its words go on in the same line.
    const FormatItem nnl[] = {literal("PARAMETER(NNL) MUST BE REVISED "), noAdvance()};
    const FormatItem nnlEnd[] = {literal("IN TRAVENLOCKE_NEW.")};
    const std::string listName = "route7.trk" + std::string(70, ' ');
    const OutputValue nameValue[] = {textValue(listName)};
    const OutputValue limit[] = {integerValue(100000)};
    writeRecord(kConsoleUnit, name, nameValue);
    writeRecord(kConsoleUnit, report, limit);
    writeRecord(kConsoleUnit, nnl);
    writeRecord(kConsoleUnit, nnlEnd);
    EXPECT_EQ(console.text(), listName.substr(0, 40) +
                                  "\r\nLINES OVER   100000\r\n"
                                  "PARAMETER(NNL) MUST BE REVISED IN TRAVENLOCKE_NEW.\r\n");
}

// The items of the records layer that write a form of the tests' statement of the console: its
// text as it stands and its numbers in their columns, the fields in the form's order.
std::vector<FormatItem> formatOf(testing::form::Form form) {
    std::vector<FormatItem> items;
    for (const testing::form::Piece& piece : form) {
        if (piece.kind == testing::form::PieceKind::literal) {
            items.push_back(literal(piece.words));
        } else if (piece.kind == testing::form::PieceKind::number && piece.columns > 0) {
            items.push_back(integerField(static_cast<int>(piece.columns)));
        } else {
            // A failure that does not stop the function, which has to return a vector; the item is
            // left out and the statement is still written.
            ADD_FAILURE() << "no item of the records layer writes the field " << piece.field;
        }
    }
    return items;
}

// Line 2's counts, as the manual gives their form, for a file without tracks.
TEST(WriteRecordTest, SummaryOfAnEmptyFile) {
    CapturedRun console(1);
    const std::vector<FormatItem> summary = formatOf(testing::form::kRunCounts);
    const OutputValue counts[] = {integerValue(0), integerValue(0)};
    writeRecord(kConsoleUnit, summary, counts);
    EXPECT_EQ(console.text(), testing::runCounts(0, 0) + std::string(testing::kLineEnd));
}

TEST(WriteRecordTest, EmptyFormatOrTrailingBreakWritesEmptyRecords) {
    // The first break ends "x", the second an empty record, and the end of the statement a third
    // record, also empty.
    const FormatItem twoBreaks[] = {literal("x"), recordBreak(2)};
    EXPECT_EQ(writtenFile("", twoBreaks, {}), "x\r\n\r\n\r\n");
}

// A check's report goes out in blocks. A full block goes out at once; the rest reaches the
// console when the run ends, however it ends: nothing the report told is lost.
TEST(ConsoleBlocksTest, GatheredRecordsReachTheConsoleAtEveryEnd) {
    const FormatItem line[] = {literal("entry 1 a.trk: 1 track (largest 2 points), 1 chain")};
    const std::string lineText = "entry 1 a.trk: 1 track (largest 2 points), 1 chain\r\n";
    constexpr int kLines = 1000;  // more than one block
    // One pass ends by stopRun, the other by reportFailure; both must bring out the same text.
    for (const bool failure : {false, true}) {
        CapturedRun console(1);
        gatherConsoleRecords();
        writeRecord(kConsoleUnit, line);
        EXPECT_EQ(console.text(), "") << "one record is gathered, not written";
        for (int at = 1; at < kLines; ++at) {
            writeRecord(kConsoleUnit, line);
        }
        const std::size_t beforeEnd = console.text().size();
        EXPECT_GT(beforeEnd, 0U) << "a full block goes out at once";
        // The 1000 lines are 52 bytes each, 52,000 in all; some of them must still be held back
        // here, or the end of the run would have nothing left to prove.
        EXPECT_LT(beforeEnd, kLines * lineText.size());
        try {
            if (failure) {
                reportFailure(kInsufficientMemory, 0, 0);
            }
            // Either call shows its end as RunEnded, which is swallowed below because only the
            // console's text matters here.
            stopRun();
        } catch (const RunEnded&) {
        }
        std::string all;
        for (int at = 0; at < kLines; ++at) {
            all += lineText;
        }
        EXPECT_EQ(console.text(), all) << "ended by a failure: " << failure;
        // Gathering is switched off by hand, so that neither the next pass nor a later test starts
        // with its records held back.
        gatherConsoleRecords(false);
    }
}

}  // namespace
}  // namespace kestro
