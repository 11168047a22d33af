/*
 * Checks how records are taken from a track file, as fixed-width fields with `readField` and as
 * single free-form values with `readFreeItem`. The tests write exact bytes to a temporary file and
 * read them back through `kTrackUnit`, because line ends, Ctrl-Z and block boundaries are what
 * matters here. Both calls move the same position in the file forward, so a value must leave the
 * unit at the start of the next record. Reads that fail end the run, which arrives here as a
 * `RunEnded` exception with the exit status.
 */
#include "records/record_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/units.h"
#include "support/in_process.h"

namespace kestro {
namespace {

using testing::CapturedRun;
using testing::RunEnded;
using testing::TempDir;

// Shorter than the 20-column field it stands in for, so it cannot be mistaken for a record that
// was read.
constexpr std::string_view kEnd = "<end>";

std::string blanks(std::size_t n) {
    return std::string(n, ' ');
}

// Every readField result of a file holding `bytes`, fields of `width` columns, up to the end.
std::vector<std::string> readAllFields(std::string_view bytes, std::size_t width) {
    TempDir dir;
    dir.write("in.trk", bytes);
    openUnit(kTrackUnit, (dir.path() / "in.trk").string());
    std::vector<std::string> records;
    // Filled with question marks so that the blanks after a short record can only come from
    // `readField`.
    std::string field(width, '?');
    while (readField(kTrackUnit, field) == ReadResult::done) {
        records.push_back(field);
    }
    // The end stays the end, and the field is left alone.
    EXPECT_EQ(readField(kTrackUnit, field), ReadResult::endOfFile);
    closeUnit(kTrackUnit);
    return records;
}

TEST(ReadFieldTest, TakesOneRecordPerLine) {
    struct Case {
        std::string_view name;
        std::string bytes;
        std::vector<std::string> expected;  // 12-column fields
    };
    // The dropped CR is the one right before the LF or the end of the file, so `abc` with two CRs
    // keeps the first. Ctrl-Z ends the file when it is the whole record, and `b` after it is then
    // not read; with any other byte beside it, it is data. The NUL case gives its length, as the
    // literal would otherwise stop at the NUL.
    const Case cases[] = {
        {"CR LF ends a record", "abc\r\n", {"abc" + blanks(9)}},
        {"LF alone ends a record", "abc\ndef\n", {"abc" + blanks(9), "def" + blanks(9)}},
        {"only one CR is dropped", "abc\r\r\n", {"abc\r" + blanks(8)}},
        {"a CR inside stays", "a\rb\n", {"a\rb" + blanks(9)}},
        {"empty line is all blanks", "\n\r\n", {blanks(12), blanks(12)}},
        {"longer record is cut", "123456789012345\nx\n", {"123456789012", "x" + blanks(11)}},
        {"tab stays a tab", "\tx\n", {"\tx" + blanks(10)}},
        {"last line without LF", "abc\nxyz", {"abc" + blanks(9), "xyz" + blanks(9)}},
        {"last line without LF but CR", "xyz\r", {"xyz" + blanks(9)}},
        {"Ctrl-Z alone ends the file", "a\n\x1a\nb\n", {"a" + blanks(11)}},
        {"Ctrl-Z CR ends the file", "a\n\x1a\r\nb\n", {"a" + blanks(11)}},
        {"Ctrl-Z as last bytes", "a\n\x1a", {"a" + blanks(11)}},
        {"Ctrl-Z with more is a record",
         "\x1a x\n\x1a\x1a\n",
         {"\x1a x" + blanks(9), "\x1a\x1a" + blanks(10)}},
        {"NUL bytes are kept", std::string("a\0b\n", 4), {std::string("a\0b", 3) + blanks(9)}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readAllFields(c.bytes, 12), c.expected) << c.name;
    }
}

TEST(ReadFieldTest, RecordsAcrossBlockBoundariesAndLongLines) {
    // Lines of every length around the 8192-byte block, and one far longer than the buffer.
    std::string bytes;
    std::vector<std::string> expected;
    // With CR LF the first line fills 8192 bytes exactly. The second then has its CR at offset
    // 16383 and its LF at 16384, on either side of a block boundary. The order of the lengths
    // matters, since each line's place depends on those before it.
    for (std::size_t length : {8190u, 8191u, 8192u, 8193u, 1u, 0u, 70000u, 3u}) {
        std::string line(length, 'a' + static_cast<char>(length % 26));
        // The z marks the end of the line: it must show in the short lines and be cut from the
        // long ones. An empty line has no last byte to set.
        if (length > 0) {
            line.back() = 'z';
        }
        bytes += line + "\r\n";
        std::string field = line.substr(0, 120);
        field.resize(120, ' ');
        expected.push_back(field);
    }
    EXPECT_EQ(readAllFields(bytes, 120), expected);
}

// Reads one free-form item of a file holding `bytes` into a field that starts as "old" and
// blanks, then the next record as a 20-column field (kEnd at the end of the file).
struct FreeItemRead {
    std::string item;
    std::string next;
};

FreeItemRead readItemThenRecord(std::string_view bytes) {
    TempDir dir;
    dir.write("in.trk", bytes);
    openUnit(kTrackUnit, (dir.path() / "in.trk").string());
    // The old content tells a value that was left out, which keeps the field, from one that was
    // read as blanks.
    std::string item = "old" + blanks(117);
    readFreeItem(kTrackUnit, item);
    std::string next(20, ' ');
    const bool more = readField(kTrackUnit, next) == ReadResult::done;
    closeUnit(kTrackUnit);
    return {item, more ? next : std::string(kEnd)};
}

TEST(ReadFreeItemTest, TakesOneValueAndPassesOverTheRestOfItsRecord) {
    struct Case {
        std::string_view name;
        std::string bytes;
        std::string item;  // the first columns of the field; the rest are blanks
        std::string next;  // the first columns of the next record; kEnd when none is left
    };
    // Digits and a star form a repeat count, which is dropped before a quoted value; when a blank,
    // a comma or the end of the record follows the star, there is no value and the field keeps
    // `old`. Without the star, `12ab` is an ordinary value. The last case has 2049 bytes, the
    // longest value accepted here: one byte more fails with 59 in the test of failures below.
    const Case cases[] = {
        {"blank records do not count", "\n\r\n  foo bar\nnext", "foo", "next"},
        {"blanks, tabs and CRs are skipped", " \t\r\r x,y\nnext", "x", "next"},
        {"value ends at comma", "3.5,1,2\nnext", "3.5", "next"},
        {"value ends at slash", "name/rest of record\nnext", "name", "next"},
        {"value ends at NUL", std::string("ab\0cd\nnext", 10), "ab", "next"},
        {"quoted keeps blanks", "'a b' tail\nnext", "a b", "next"},
        {"double quotes", "\"say 'hi'\"\nnext", "say 'hi'", "next"},
        {"doubled quote is one quote", "'it''s'\nnext", "it's", "next"},
        {"quoted runs on over records", "'abc\ndef' tail\nnext", "abcdef", "next"},
        {"quoted over an empty record", "'ab\n\ncd'\nnext", "abcd", "next"},
        {"leading comma keeps field", ",abc\nnext", "old", "next"},
        {"leading slash keeps field", "/abc\nnext", "old", "next"},
        {"repeat count with quoted value", "3*'ab'\nnext", "ab", "next"},
        {"repeat count with a 0 digit", "10*'ab'\nnext", "ab", "next"},
        {"repeat count at end of record", "3*\nnext", "old", "next"},
        {"repeat count then blank", "12* x\nnext", "old", "next"},
        {"repeat count then comma", "2*,y\nnext", "old", "next"},
        {"digits without star", "12ab cd\nnext", "12ab", "next"},
        {"star without digits", "*ab\nnext", "*ab", "next"},
        {"value is the last record", "only", "only", std::string(kEnd)},
        {"Ctrl-Z with more is a value", "\x1a\x1a\nnext", "\x1a\x1a", "next"},
        {"long value is cut to 120", std::string(2049, 'v') + "\nnext", std::string(120, 'v'),
         "next"},
    };
    for (const Case& c : cases) {
        const FreeItemRead read = readItemThenRecord(c.bytes);
        std::string item = c.item;
        item.resize(120, ' ');
        std::string next = c.next;
        if (next != kEnd) {
            next.resize(20, ' ');
        }
        EXPECT_EQ(read.item, item) << c.name;
        EXPECT_EQ(read.next, next) << c.name;
    }
}

// What a check learns of a list record: whether the field lost anything but blanks.
TEST(ReadFieldTest, TellsWhetherTheRecordWasCutOff) {
    // The field has 12 columns. Blanks beyond them are no loss, but a tab there is, even though it
    // comes after three blanks.
    const std::pair<std::string_view, bool> cases[] = {
        {"abc", false},
        {"123456789012", false},
        {"123456789012   \t", true},
        {"123456789012     ", false},
        {"1234567890123", true},
    };
    TempDir dir;
    std::string bytes;
    for (const auto& [record, cut] : cases) {
        bytes += std::string(record) + "\r\n";
    }
    dir.write("in.trk", bytes);
    openUnit(kTrackUnit, (dir.path() / "in.trk").string());
    std::string field(12, '?');
    for (const auto& [record, cut] : cases) {
        // Starts as the opposite of the expected answer, so a `readField` that left it unset would
        // fail in every case.
        bool cutOff = !cut;
        EXPECT_EQ(readField(kTrackUnit, field, cutOff), ReadResult::done) << record;
        EXPECT_EQ(cutOff, cut) << record;
    }
    closeUnit(kTrackUnit);
}

// Every record a free-form item takes, blank ones and those a quoted value runs on over.
TEST(ReadFreeItemTest, TellsTheWatchOfEveryRecordItTakes) {
    class Recorder final : public RecordWatch {
      public:
        // Keeps a copy, because a view owns no bytes and the records are compared after the unit
        // is closed.
        void recordTaken(std::string_view record) override { records.emplace_back(record); }
        std::vector<std::string> records;
    };
    TempDir dir;
    dir.write("in.trk", "\n  \r\n'ab\ncd' tail\nH  next\n");
    openUnit(kTrackUnit, (dir.path() / "in.trk").string());
    std::string item(120, ' ');
    Recorder watch;
    readFreeItem(kTrackUnit, item, &watch);
    closeUnit(kTrackUnit);
    // Records arrive whole, with the quotes and the passed-over tail but without their line end.
    // `H  next` is missing because the value was complete before it.
    EXPECT_EQ(watch.records, (std::vector<std::string>{"", "  ", "'ab", "cd' tail"}));
    EXPECT_EQ(item.substr(0, 5), "abcd ");
}

TEST(ReadFreeItemTest, FailuresEndTheRunWithTheirNumber) {
    struct Case {
        std::string_view name;
        std::string bytes;
        int status;
    };
    // Status 24 means the file ended before a value was complete, also when a lone Ctrl-Z ends it
    // with text still following. Status 59 means the value itself was refused: too long, or a
    // repeat count followed by something unquoted. A slash after the count is refused too, while a
    // comma there only leaves the value out.
    const Case cases[] = {
        {"empty file", "", 24},
        {"only blank records", "\n  \n\t\r\n", 24},
        {"Ctrl-Z before any value", "\n\x1a\nvalue\n", 24},
        {"unclosed quote", "'abc\ndef\n", 24},
        {"value of 2050 bytes", std::string(2050, 'v') + "\n", 59},
        {"quoted value of 2050 bytes", "'" + std::string(2050, 'v') + "'\n", 59},
        {"unquoted text after repeat count", "7*x y\n", 59},
        {"unquoted text after a repeat count with a 0 digit", "10*x\n", 59},
        {"slash after repeat count", "7*/\n", 59},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("in.trk", c.bytes);
        CapturedRun run;
        // Stays -1 if the read returns normally, which matches none of the expected numbers.
        int status = -1;
        try {
            openUnit(kTrackUnit, (dir.path() / "in.trk").string());
            std::string item(120, ' ');
            readFreeItem(kTrackUnit, item);
        } catch (const RunEnded& end) {
            status = end.status;
        }
        EXPECT_EQ(status, c.status) << c.name;
        std::string number = std::to_string(c.status);
        // Turns 24 into `(24)`, so that the same digits elsewhere in the message, such as in the
        // path, do not count as a match.
        number.insert(0, 1, '(').push_back(')');
        EXPECT_NE(run.text().find(number), std::string::npos) << c.name << ": " << run.text();
        EXPECT_NE(run.text().find(", unit 20, file " + (dir.path() / "in.trk").string() + "\r\r\n"),
                  std::string::npos)
            << c.name;
    }
}

}  // namespace
}  // namespace kestro
