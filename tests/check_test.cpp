// The check (--check), end to end: what it tells of folders that each hold one trap, that it
// goes on after a failure or a limit, and that it leaves every folder exactly as it was.

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <iostream>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/check_json_run.h"
#include "support/console_forms.h"
#include "support/generated_tracks.h"
#include "support/tool_run.h"
#include "support/track_text.h"

namespace kestro::testing {
namespace {

namespace fs = std::filesystem;

const std::string kOneTrack = trackFile({{"A", "B"}});

// Every name below the folder with its kind and, for a regular file, its bytes: a check must
// leave all of them as they were and add none.
std::map<std::string, std::string> folderState(const TempDir& dir) {
    std::map<std::string, std::string> state;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        const std::string name = entry.path().lexically_relative(dir.path()).string();
        const fs::file_status status = entry.symlink_status();
        if (fs::is_symlink(status)) {
            state[name] = "symlink to " + fs::read_symlink(entry.path()).string();
        } else if (fs::is_regular_file(status)) {
            state[name] = "file " + dir.read(name);
        } else {
            state[name] = "kind " + std::to_string(static_cast<int>(status.type()));
        }
    }
    return state;
}

// The lines of a check's output, every one ended with CR LF.
std::vector<std::string> checkLines(const std::string& out) {
    EXPECT_TRUE(out.empty() || out.ends_with("\r\n")) << "the output ends inside a line";
    return consoleLines(out);
}

ToolOptions checkOptions(std::vector<std::string> arguments = {"--check"}) {
    ToolOptions options;
    options.arguments = std::move(arguments);
    return options;
}

// A folder that holds one trap (or none), and what a check of it tells. Texts use @ for the
// folder.
struct CheckCase {
    std::string name;
    std::map<std::string, std::string> files;   // trklist.txt among them, unless it is missing
    std::function<void(const TempDir&)> setUp;  // names that are not regular files
    int status;
    std::vector<std::string> traps;  // every trap line, in order
    std::vector<std::string> lines;  // other lines that must be there, whole
    std::string summary;             // the last line
    std::vector<std::string> arguments = {"--check"};
};

std::string repeated(std::string_view line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += line;
    }
    return text;
}

// A track file whose 2000th "H" record makes a run stop at the limit.
std::string tooManyTracks() {
    return "a\r\nb\r\nc\r\nd\r\n" + repeated("H  T\r\nT  NX\r\n", 2000);
}

const std::string kOkLine = checkEntryLine(1, "ok.trk", EntryCounts{1, 2, 1, "ok_conn.trk"});

std::vector<CheckCase> checkCases() {
    const std::string longBase(78, 'n');
    const std::string cutName = "ok." + std::string(79, 'x');  // 82 columns
    return {
        {"clean folder",
         {{"trklist.txt", "ok.trk\r\n"}, {"ok.trk", kOneTrack}},
         {},
         0,
         {},
         {kOkLine},
         checkSummary({.entries = 1, .nearMisses = 1})},
        {"two entries write the same output",
         {{"trklist.txt", "ok.trk\nok.v2.trk\n"}, {"ok.trk", kOneTrack}, {"ok.v2.trk", kOneTrack}},
         {},
         1,
         {trapLine("entries 1 and 2 write the same ok_conn.trk: a run would keep entry 2's")},
         {kOkLine},
         checkSummary({.entries = 2, .traps = 1, .nearMisses = 2})},
        {"an output replaces a track file listed after it",
         {{"trklist.txt", "ok.trk\nok_conn.trk\n"},
          {"ok.trk", kOneTrack},
          {"ok_conn.trk", kOneTrack}},
         {},
         1,
         {trapLine("entry 1 writes ok_conn.trk, listed as entry 2: a run would replace it before "
                   "entry 2 reads it, which then reads the joined tracks")},
         // The joined file starts with a chain's empty record and "H" record, which the header
         // items take: entry 2 meets the end of the file in its header, as a run does.
         {checkEntryLine(2, "ok_conn.trk",
                         "a run would fail here: kestro: severe (24): end-of-file during read, "
                         "unit 20, file @/ok_conn.trk")},
         checkSummary(
             {.entries = 2, .failures = 1, .traps = 1, .nearMisses = 1, .end = stopsAt(2, 24)})},
        {"an output replaces a track file listed before it, through a link",
         {{"trklist.txt", "kept.trk\nok.trk\n"}, {"kept.trk", kOneTrack}, {"ok.trk", kOneTrack}},
         [](const TempDir& dir) { fs::create_symlink("kept.trk", dir.path() / "ok_conn.trk"); },
         1,
         {trapLine("entry 2 writes ok_conn.trk, listed as entry 1: a run would replace it after "
                   "entry 1 read it, and lose its tracks")},
         {},
         checkSummary({.entries = 2, .traps = 1, .nearMisses = 2})},
        {"an output is the list file",
         {{"trklist.txt", "list.trk\n"}, {"list.trk", kOneTrack}},
         [](const TempDir& dir) {
             fs::create_symlink("trklist.txt", dir.path() / "list_conn.trk");
         },
         1,
         // The list then holds the joined track: its next record is the title's "(00000)".
         {trapLine("entry 1 writes list_conn.trk, which is trklist.txt: a run would replace the "
                   "list at entry 1 while reading it"),
          trapLine("entry 2 (00000) does not exist: a run would create it empty and fail with 24"),
          trapLine("entry 4 T  NA does not exist: a run would create it empty and fail with 24"),
          trapLine("entry 5 T  NB does not exist: a run would create it empty and fail with 24")},
         {checkEntryLine(2, "(00000)",
                         "does not exist; a run would create it empty, then fail here: kestro: "
                         "severe (24): end-of-file during read, unit 20, file @/(00000)")},
         checkSummary(
             {.entries = 5, .failures = 4, .traps = 4, .nearMisses = 1, .end = stopsAt(2, 24)})},
        {"an output replaces the track file of its own entry",
         {{"trklist.txt", "self.trk\n"}, {"self.trk", kOneTrack}},
         [](const TempDir& dir) { fs::create_symlink("self.trk", dir.path() / "self_conn.trk"); },
         1,
         {trapLine("entry 1 writes self_conn.trk, listed as entry 1 itself: a run would replace "
                   "its pieces with the joined tracks")},
         {},
         checkSummary({.entries = 1, .traps = 1, .nearMisses = 1})},
        // A link to a missing file stands for the file a create through it makes: entry 1
        // creates c_conn.trk, which entry 2 then replaces.
        {"two outputs are one file through a dangling link",
         {{"trklist.txt", "a.trk\nc.trk\n"}, {"a.trk", kOneTrack}, {"c.trk", kOneTrack}},
         [](const TempDir& dir) { fs::create_symlink("c_conn.trk", dir.path() / "a_conn.trk"); },
         1,
         {trapLine("entries 1 and 2 write the same a_conn.trk: a run would keep entry 2's")},
         {},
         checkSummary({.entries = 2, .traps = 1, .nearMisses = 2})},
        {"an output is a listed track file through a dangling link",
         {{"trklist.txt", "a.trk\nb.trk\n"}, {"a.trk", kOneTrack}},
         [](const TempDir& dir) { fs::create_symlink("b.trk", dir.path() / "a_conn.trk"); },
         1,
         {trapLine("entry 1 writes a_conn.trk, listed as entry 2: a run would replace it before "
                   "entry 2 reads it, which then reads the joined tracks")},
         // The file is told by the name a run first opens it by.
         {checkEntryLine(2, "b.trk",
                         "a run would fail here: kestro: severe (24): end-of-file during read, "
                         "unit 20, file @/b.trk"),
          fileLine("a_conn.trk", 333, 0x94e03246)},
         checkSummary({.entries = 2,
                       .failures = 1,
                       .traps = 1,
                       .notes = 0,
                       .nearMisses = 1,
                       .end = stopsAt(2, 24)}),
         {"-v", "--check"}},
        {"a listed name does not exist",
         {{"trklist.txt", "ok.trk\ngone.trk\nother.trk\n"},
          {"ok.trk", kOneTrack},
          {"other.trk", kOneTrack}},
         {},
         1,
         {trapLine(
             "entry 2 gone.trk does not exist: a run would create it empty and fail with 24")},
         {checkEntryLine(2, "gone.trk",
                         "does not exist; a run would create it empty, then fail here: kestro: "
                         "severe (24): end-of-file during read, unit 20, file @/gone.trk")},
         checkSummary(
             {.entries = 3, .failures = 1, .traps = 1, .nearMisses = 2, .end = stopsAt(2, 24)})},
        // Entry 2 reads the empty file entry 1 created: it fails alike, but creates nothing.
        {"a missing name listed twice",
         {{"trklist.txt", "gone.trk\ngone.trk\n"}},
         {},
         1,
         {trapLine(
             "entry 1 gone.trk does not exist: a run would create it empty and fail with 24")},
         {checkEntryLine(2, "gone.trk",
                         "a run would fail here: kestro: severe (24): end-of-file during read, "
                         "unit 20, file @/gone.trk") +
          afterStop(1)},
         checkSummary({.entries = 2, .failures = 2, .traps = 1, .end = stopsAt(1, 24)})},
        {"the list is missing",
         {},
         {},
         1,
         {trapLine("trklist.txt does not exist: a run would create it empty and handle no entry")},
         {},
         checkSummary({.traps = 1})},
        {"the list is a folder",
         {{"trklist.txt/keep", ""}},
         {},
         1,
         {},
         {listLine("a run would fail before its first entry: kestro: severe (30): open failure, "
                   "unit 10, file @/trklist.txt (system: Is a directory)")},
         checkSummary({.failures = 1, .end = endsBeforeFirstEntry(30)})},
        {"the list starts with a byte-order mark",
         {{"trklist.txt", "\xEF\xBB\xBFok.trk\r\n"}, {"\xEF\xBB\xBFok.trk", kOneTrack}},
         {},
         1,
         {trapLine("the list starts with a UTF-8 byte-order mark: a run would take it into the "
                   "name of entry 1")},
         {},
         checkSummary({.entries = 1, .traps = 1, .nearMisses = 1})},
        {"the list is UTF-16",
         {{"trklist.txt", std::string("o\0k\0.\0t\0r\0k\0\r\0\n\0", 16)}},
         {},
         1,
         {trapLine("the list is UTF-16: a run would take its bytes, NUL bytes and all, as names")},
         {},
         checkSummary({.entries = 2, .failures = 2, .traps = 1, .end = stopsAt(1, 43)})},
        // Its entry lines show the NUL bytes and the CR escaped, as every name of the check's.
        {"the list is UTF-16, its lines shown escaped",
         {{"trklist.txt", std::string("o\0k\0.\0t\0r\0k\0\r\0\n\0", 16)}},
         {},
         1,
         {trapLine("the list is UTF-16: a run would take its bytes, NUL bytes and all, as names")},
         {checkEntryLine(1, "o<x00>k<x00>.<x00>t<x00>r<x00>k<x00><x0D>",
                         "a run would fail here: kestro: severe (43): file name specification "
                         "error, unit 20, file @/o<x00>k<x00>.<x00>t<x00>r<x00>k<x00><x0D>")},
         checkSummary({.entries = 2, .failures = 2, .traps = 1, .end = stopsAt(1, 43)})},
        // A NUL byte of a name's own is no sign of UTF-16; the control bytes show escaped.
        {"a name with a NUL byte and control bytes",
         {{"trklist.txt", std::string("a\0b.trk\nc\x1B[2Jd.trk\n", 19)}},
         {},
         1,
         {trapLine("entry 2 c<x1B>[2Jd.trk does not exist: a run would create it empty and fail "
                   "with 24")},
         {checkEntryLine(1, "a<x00>b.trk",
                         "a run would fail here: kestro: severe (43): file name specification "
                         "error, unit 20, file @/a<x00>b.trk")},
         checkSummary({.entries = 2, .failures = 2, .traps = 1, .end = stopsAt(1, 43)})},
        {"the list is UTF-16 with a big-endian byte-order mark",
         {{"trklist.txt", std::string("\xFE\xFF\0o\0k\0.\0t\0r\0k\0\r\0\n", 18)}},
         {},
         1,
         {trapLine("the list is UTF-16: a run would take its bytes, NUL bytes and all, as names")},
         {},
         checkSummary({.entries = 1, .failures = 1, .traps = 1, .end = stopsAt(1, 43)})},
        {"records that look like comments",
         {{"trklist.txt", "#ok.trk\n  ;ok.trk\n"}, {"#ok.trk", kOneTrack}, {";ok.trk", kOneTrack}},
         {},
         1,
         {trapLine("entry 1 #ok.trk looks like a comment: a run would take it as a file name"),
          trapLine("entry 2 ;ok.trk looks like a comment: a run would take it as a file name")},
         {},
         checkSummary({.entries = 2, .traps = 2, .nearMisses = 2})},
        {"a name with a tab",
         {{"trklist.txt", "ok\t.trk\n"}, {"ok\t.trk", kOneTrack}},
         {},
         1,
         {trapLine("entry 1 ok<tab>.trk holds a tab: a run would keep it in the name")},
         {},
         checkSummary({.entries = 1, .traps = 1, .nearMisses = 1})},
        {"a name over 80 columns",
         {{"trklist.txt", cutName + "\n"}, {cutName.substr(0, 80), kOneTrack}},
         {},
         1,
         {trapLine("entry 1 " + cutName.substr(0, 80) +
                   " goes on after column 80: a run would cut the name there")},
         {},
         checkSummary({.entries = 1, .traps = 1, .nearMisses = 1})},
        // Trimmed off a name all the same, NUL bytes and blanks after column 80 change nothing.
        {"NUL bytes and blanks after column 80",
         {{"trklist.txt", cutName.substr(0, 80) + std::string("\0 \0  ", 5) + "\n"},
          {cutName.substr(0, 80), kOneTrack}},
         {},
         0,
         {},
         {},
         checkSummary({.entries = 1, .nearMisses = 1})},
        {"many entries write the same output",
         {{"trklist.txt", repeated("ok.trk\n", 12)}, {"ok.trk", kOneTrack}},
         {},
         1,
         {trapLine("entries 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 2 more write the same ok_conn.trk: a "
                   "run would keep entry 12's")},
         {},
         checkSummary({.entries = 12, .traps = 1, .nearMisses = 12})},
        {"ten entries write the same output",
         {{"trklist.txt", repeated("ok.trk\n", 10)}, {"ok.trk", kOneTrack}},
         {},
         1,
         {trapLine("entries 1, 2, 3, 4, 5, 6, 7, 8, 9 and 10 write the same ok_conn.trk: a run "
                   "would keep entry 10's")},
         {},
         checkSummary({.entries = 10, .traps = 1, .nearMisses = 10})},
        // The bytes before a NUL byte name an output, but a run opens no name with a NUL
        // byte: it fails there, and no trap ties the two entries.
        {"a name with a NUL byte after the name of an output",
         {{"trklist.txt", std::string("ok.trk\nok_conn.trk\0x.trk\n", 25)}, {"ok.trk", kOneTrack}},
         {},
         1,
         {},
         {},
         checkSummary({.entries = 2, .failures = 1, .nearMisses = 1, .end = stopsAt(2, 43)})},
        // One past the entries a trap shows: the one left is counted, not dropped.
        {"eleven entries write the same output",
         {{"trklist.txt", repeated("ok.trk\n", 11)}, {"ok.trk", kOneTrack}},
         {},
         1,
         {trapLine("entries 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 1 more write the same ok_conn.trk: a "
                   "run would keep entry 11's")},
         {},
         checkSummary({.entries = 11, .traps = 1, .nearMisses = 11})},
        // Entry 1 fails before it opens its output, entries 2 and 4 at the open of theirs (a
        // folder): only entry 3 writes, and no two entries write the same file.
        {"entries that fail before they write share no output",
         {{"trklist.txt", "ok.gone.trk\nsub.trk\nok.trk\nsub.v2.trk\n"},
          {"ok.trk", kOneTrack},
          {"sub.trk", kOneTrack},
          {"sub.v2.trk", kOneTrack},
          {"sub_conn.trk/keep", ""}},
         {},
         1,
         {trapLine(
             "entry 1 ok.gone.trk does not exist: a run would create it empty and fail with 24")},
         {checkEntryLine(3, "ok.trk", EntryCounts{1, 2, 1, "ok_conn.trk"}) + afterStop(1)},
         checkSummary(
             {.entries = 4, .failures = 3, .traps = 1, .nearMisses = 3, .end = stopsAt(1, 24)})},
        // The bytes are taken as they stand here; the Windows build has a trap of its own.
        {"a UTF-8 list",
         {{"trklist.txt", "caf\xC3\xA9.trk\n"}, {"caf\xC3\xA9.trk", kOneTrack}},
         {},
         0,
         {},
         {},
         checkSummary({.entries = 1, .nearMisses = 1})},
        {"a header item takes a track's first record",
         {{"trklist.txt", "ok.trk\n"}, {"ok.trk", "a\nb\nc\nH  ONE\nT  NA\nH  TWO\nT  NB\n"}},
         {},
         1,
         {trapLine("entry 1 ok.trk has a header item in an \"H\" or \"T  N\" record: a run would "
                   "lose that track or point")},
         {checkEntryLine(1, "ok.trk", EntryCounts{1, 1, 1, "ok_conn.trk"})},
         // The point of the track the header took comes before the first "H" left.
         checkSummary({.entries = 1, .traps = 1, .recordsNotWritten = 1})},
        {"a track file without tracks",
         {{"trklist.txt", "ok.trk\n"}, {"ok.trk", trackFile({})}},
         {},
         1,
         {trapLine("entry 1 ok.trk holds no track: its output would hold no point")},
         {checkEntryLine(1, "ok.trk", EntryCounts{0, 0, 1, "ok_conn.trk"})},
         checkSummary({.entries = 1, .traps = 1})},
        {"a FIFO and a device as track files",
         {{"trklist.txt", "pipe.trk\n/dev/zero\n"}},
         [](const TempDir& dir) {
             ASSERT_EQ(::mkfifo((dir.path() / "pipe.trk").c_str(), 0666), 0);
         },
         1,
         {trapLine("entry 1 pipe.trk is a FIFO or a device: the check cannot tell what a run would "
                   "read")},
         {checkEntryLine(1, "pipe.trk",
                         "a run would open the FIFO pipe.trk here and wait for its other end; the "
                         "check cannot tell what follows"),
          checkEntryLine(2, "/dev/zero", kNotForeseen)},
         checkSummary(
             {.entries = 2, .traps = 1, .end = cannotTell("wait on the FIFO pipe.trk", 1, 1)})},
        {"a device as a track file",
         {{"trklist.txt", "ok.trk\n/dev/zero\nok.trk\n"}, {"ok.trk", kOneTrack}},
         {},
         1,
         // Entry 3 is not foreseen: it counts as no writer of ok_conn.trk.
         {trapLine("entry 2 /dev/zero is a FIFO or a device: the check cannot tell what a run "
                   "would read")},
         {checkEntryLine(
              2, "/dev/zero",
              "a run would open the device /dev/zero here; the check cannot tell what follows"),
          checkEntryLine(3, "ok.trk", kNotForeseen)},
         checkSummary({.entries = 3,
                       .traps = 1,
                       .nearMisses = 1,
                       .end = cannotTell("open the device /dev/zero", 2, 1)})},
        // Opened for writing, a FIFO without a reader would hold the check up for good.
        {"a FIFO as an output is named, not opened",
         {{"trklist.txt", "ok.trk\n"}, {"ok.trk", kOneTrack}},
         [](const TempDir& dir) {
             ASSERT_EQ(::mkfifo((dir.path() / "ok_conn.trk").c_str(), 0666), 0);
         },
         1,
         {},
         {checkEntryLine(1, "ok.trk",
                         "a run would open the FIFO ok_conn.trk here and wait for its other end; "
                         "the check cannot tell what follows")},
         checkSummary({.entries = 1,
                       .nearMisses = 1,
                       .end = cannotTell("wait on the FIFO ok_conn.trk", 1)})},
        {"a limit, and the check goes on",
         {{"trklist.txt", "big.trk\nok.trk\n"},
          {"big.trk", tooManyTracks()},
          {"ok.trk", kOneTrack}},
         {},
         1,
         {},
         {checkEntryLine(
              1, "big.trk",
              "a run would stop here at the limit of 1999 tracks per file (exit status 3)"),
          checkEntryLine(2, "ok.trk", EntryCounts{1, 2, 1, "ok_conn.trk"}) + afterStop(1)},
         checkSummary({.entries = 2, .failures = 1, .nearMisses = 1, .end = stopsAt(1, 3)})},
        {"failures, and the check goes on",
         {{"trklist.txt", "long.trk\nsub.d\nx" + longBase.substr(0, 73) + ".trk\nok.trk\n"},
          {"long.trk", "a\n" + std::string(2050, 'v') + "\nc\nd\n"},
          {"sub.d/keep", ""},
          {"x" + longBase.substr(0, 73) + ".trk", kOneTrack},
          {"ok.trk", kOneTrack}},
         {},
         1,
         {trapLine("entry 3 x" + longBase.substr(0, 73) + ".trk would leave an empty file x" +
                   longBase.substr(0, 73) +
                   "_conn.: a run would create it, then fail with 66 (the base leaves no room for "
                   "the title's number)")},
         {checkEntryLine(1, "long.trk",
                         "a run would fail here: kestro: severe (59): list-directed I/O syntax "
                         "error, unit 20, file @/long.trk"),
          checkEntryLine(2, "sub.d",
                         "a run would fail here: kestro: severe (30): open failure, unit 20, file "
                         "@/sub.d (system: Is a directory)") +
              afterStop(1),
          checkEntryLine(3, "x" + longBase.substr(0, 73) + ".trk",
                         entryCounts({1, 2, 1, "x" + longBase.substr(0, 73) + "_conn."}) +
                             "; a run would fail here: kestro: severe (66): output statement "
                             "overflows record, unit -5, file Internal Formatted Write") +
              afterStop(1),
          checkEntryLine(4, "ok.trk", EntryCounts{1, 2, 1, "ok_conn.trk"}) + afterStop(1)},
         checkSummary(
             {.entries = 4, .failures = 3, .traps = 1, .nearMisses = 2, .end = stopsAt(1, 59)})},
        // An output that exists is opened, not cut, before the title fails: nothing is left,
        // and nothing is replaced.
        {"no room for the title's number, over an existing output",
         {{"trklist.txt", "x" + longBase.substr(0, 73) + ".trk\n"},
          {"x" + longBase.substr(0, 73) + ".trk", kOneTrack},
          {"x" + longBase.substr(0, 73) + "_conn.", "old\n"}},
         {},
         1,
         {},
         {},
         checkSummary(
             {.entries = 1, .failures = 1, .notes = 0, .nearMisses = 1, .end = stopsAt(1, 66)}),
         {"-v", "--check"}},
        {"an output that is a folder",
         {{"trklist.txt", "ok.trk\n"}, {"ok.trk", kOneTrack}, {"ok_conn.trk/keep", ""}},
         {},
         1,
         {},
         {checkEntryLine(1, "ok.trk",
                         entryCounts(EntryCounts{1, 2, 1, "ok_conn.trk"}) +
                             "; a run would fail here: kestro: severe (30): open failure, unit 30, "
                             "file @/ok_conn.trk (system: Is a directory)")},
         checkSummary({.entries = 1, .failures = 1, .nearMisses = 1, .end = stopsAt(1, 30)})},
        {"existing outputs are notes with -v, and change nothing",
         {{"trklist.txt", "ok.trk\n"}, {"ok.trk", kOneTrack}, {"ok_conn.trk", "old output\n"}},
         {},
         0,
         {},
         {kOkLine, noteLine(1, "ok_conn.trk")},
         checkSummary({.entries = 1, .notes = 1, .nearMisses = 1}),
         {"-v", "--check"}},
        // A note tells of a file on the disk before the run, once: what a later entry replaces
        // is an earlier entry's output, which the trap tells.
        {"an output that an earlier entry writes is no existing file",
         {{"trklist.txt", "ok.trk\nok.trk\n"}, {"ok.trk", kOneTrack}},
         {},
         1,
         {trapLine("entries 1 and 2 write the same ok_conn.trk: a run would keep entry 2's")},
         {},
         checkSummary({.entries = 2, .traps = 1, .notes = 0, .nearMisses = 2}),
         {"-v", "--check"}},
        {"an existing output written twice is one note",
         {{"trklist.txt", "ok.trk\nok.trk\n"},
          {"ok.trk", kOneTrack},
          {"ok_conn.trk", "old output\n"}},
         {},
         1,
         {trapLine("entries 1 and 2 write the same ok_conn.trk: a run would keep entry 2's")},
         {noteLine(1, "ok_conn.trk")},
         checkSummary({.entries = 2, .traps = 1, .notes = 1, .nearMisses = 2}),
         {"-v", "--check"}},
    };
}

// Cases whose expected results are Linux's: names that are not regular files (FIFOs, devices,
// symbolic links, made by setUp), names that Windows takes differently (a tab is not allowed
// in a name, so a run fails with 43 there; the bytes of UTF-8 stand for other characters in the
// ANSI code page; a trailing dot is dropped from a name).
bool linuxOnlyCase(const CheckCase& c) {
    return c.setUp != nullptr || c.name == "the list starts with a byte-order mark" ||
           c.name == "a name with a tab" || c.name == "a UTF-8 list" ||
           c.name == "a name with a NUL byte and control bytes" ||
           c.name == "no room for the title's number, over an existing output";
}

// A line as the platform under test words it: the system's own text for a folder opened as a
// file differs ("Access denied." on Windows).
std::string asOnThisPlatform(std::string line) {
    constexpr std::string_view kLinuxText = "(system: Is a directory)";
    if (const std::size_t at = line.find(kLinuxText); kToolUnderWine && at != std::string::npos) {
        line.replace(at, kLinuxText.size(), "(system: Access denied.)");
    }
    return line;
}

TEST(CheckTest, TellsEachTrapAndLeavesTheFolderAsItWas) {
    std::set<std::string> told;
    for (const CheckCase& c : checkCases()) {
        if (kToolUnderWine && linuxOnlyCase(c)) {
            std::cout << "Linux only, not run on the Windows build: the case '" << c.name
                      << "' holds a name that Windows takes differently\n";
            continue;
        }
        TempDir dir;
        for (const auto& [name, bytes] : c.files) {
            dir.write(name, bytes);
        }
        if (c.setUp) {
            c.setUp(dir);
        }
        const auto before = folderState(dir);
        const ToolResult run = runTool(dir.path(), checkOptions(c.arguments));
        const std::vector<std::string> lines = checkLines(run.out);
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << visible(run.out);
        EXPECT_EQ(run.err, "") << c.name;
        std::vector<std::string> traps;
        for (const std::string& trap : c.traps) {
            traps.push_back(withDirectory(trap, dir.str()));
        }
        EXPECT_EQ(readCheckConsole(run.out).traps, traps) << c.name;
        for (const std::string& line : c.lines) {
            EXPECT_NE(std::find(lines.begin(), lines.end(),
                                asOnThisPlatform(withDirectory(line, dir.str()))),
                      lines.end())
                << c.name << ": no line " << line << "\n"
                << visible(run.out);
        }
        EXPECT_EQ(lines.empty() ? "" : lines.back(), c.summary) << c.name;
        EXPECT_EQ(folderState(dir), before) << c.name;
        told.merge(expectJsonTellsTheText(dir.path(), checkOptions(c.arguments), c.name));
        EXPECT_EQ(folderState(dir), before) << c.name << " (JSON Lines)";
    }
    // The table's folders, in JSON Lines too, tell every type of a check but the findings (their
    // own test's), the lookalikes (below) and the traps that need a folder of their own.
    for (const std::string type : {"cannot_tell",
                                   "check",
                                   "entry",
                                   "failure",
                                   "file",
                                   "limit",
                                   "list_failure",
                                   "not_foreseen",
                                   "note",
                                   "summary",
                                   "trap",
                                   "trap:comment",
                                   "trap:creates_track_file",
                                   "trap:cut_name",
                                   "trap:header_took_data",
                                   "trap:leaves_empty_file",
                                   "trap:list_bom",
                                   "trap:list_missing",
                                   "trap:list_utf16",
                                   "trap:no_track",
                                   "trap:not_read",
                                   "trap:output_is_input",
                                   "trap:output_is_list",
                                   "trap:same_output",
                                   "trap:tab_in_name"}) {
        // Their cases hold names that Windows takes differently: run on Linux only.
        const bool linuxOnly = std::string_view(type) == "trap:list_bom" ||
                               std::string_view(type) == "trap:output_is_list" ||
                               std::string_view(type) == "trap:tab_in_name";
        if (!(kToolUnderWine && linuxOnly)) {
            EXPECT_EQ(told.count(type), 1U) << type;
        }
    }
}

struct LookalikeCase {
    std::string name;
    std::vector<std::string> files;  // the names the folder holds, each an empty file
    std::vector<std::string> lines;  // what the check prints after the trap of the missing list
    bool linuxOnly = false;          // names Windows takes for the list itself, or cannot hold
};

const std::string kExtensionWhy =
    "  why: Windows hides known extensions, so a list saved there as trklist.txt can be named "
    "trklist.txt.txt";
const std::string kCaseWhy =
    "  why: names here tell letter case apart, and a run opens trklist.txt in lower case only";
const std::string kTrailingWhy =
    "  why: names here keep trailing blanks and dots, and a run opens trklist.txt without them";
const std::string kRename = "  rename the list to trklist.txt for a run to read it";

std::string holds(const std::string& name, const std::string& difference) {
    return "  the folder holds '" + name + "': trklist.txt " + difference;
}

// Where the list is missing, the check names the files of the folder whose names differ from
// trklist.txt only in what a user does not see, in byte order, at most five; a run lists no
// folder.
TEST(CheckTest, MissingListNamesTheFilesNamedLikeIt) {
    const LookalikeCase cases[] = {
        {"a second extension",
         {"trklist.txt.txt", "other.trk"},
         {holds("trklist.txt.txt", "with a second extension"), kExtensionWhy, kRename}},
        {"second extensions, in byte order",
         {"trklist.txt.txt", "trklist.txt.bak", "trklist.txt.TXT"},
         {holds("trklist.txt.TXT", "with a second extension"),
          holds("trklist.txt.bak", "with a second extension"),
          holds("trklist.txt.txt", "with a second extension"), kExtensionWhy, kRename}},
        {"at most five, and how many more",
         {"trklist.txt.1", "trklist.txt.7", "trklist.txt.3", "trklist.txt.2", "trklist.txt.6",
          "trklist.txt.5", "trklist.txt.4"},
         {holds("trklist.txt.1", "with a second extension"),
          holds("trklist.txt.2", "with a second extension"),
          holds("trklist.txt.3", "with a second extension"),
          holds("trklist.txt.4", "with a second extension"),
          holds("trklist.txt.5", "with a second extension"), "  and 2 more such names",
          kExtensionWhy, kRename}},
        {"names that are not like it",
         {"xtrklist.txt", "trklist.txt.a.b", "trklist.txtx", "trklist.tx", "trklist.txt.tx t",
          "trklist_txt", "list.txt"},
         {},
         false},
        {"other letter case",
         {"TrkList.txt", "trklist.TXT"},
         {holds("TrkList.txt", "in other letter case"),
          holds("trklist.TXT", "in other letter case"), kCaseWhy, kRename},
         true},
        {"trailing blanks and dots",
         {"trklist.txt ", "trklist.txt..", "trklist.txt. "},
         {holds("trklist.txt ", "with trailing blanks or dots"),
          holds("trklist.txt. ", "with trailing blanks or dots"),
          holds("trklist.txt..", "with trailing blanks or dots"), kTrailingWhy, kRename},
         true},
        {"all three at once",
         {"Trklist.txt.bak "},
         {holds("Trklist.txt.bak ",
                "with a second extension, in other letter case, with trailing blanks or dots"),
          kExtensionWhy, kCaseWhy, kTrailingWhy, kRename},
         true},
    };
    const std::string trap =
        trapLine("trklist.txt does not exist: a run would create it empty and handle no entry");
    const std::string summary = checkSummary({.traps = 1});
    std::set<std::string> told;
    for (const LookalikeCase& c : cases) {
        if (kToolUnderWine && c.linuxOnly) {
            std::cout << "Linux only, not run on the Windows build: the case '" << c.name
                      << "' holds names that Windows takes for trklist.txt or cannot hold\n";
            continue;
        }
        TempDir dir;
        for (const std::string& name : c.files) {
            dir.write(name, "");
        }
        const auto before = folderState(dir);
        const ToolResult run = runTool(dir.path(), checkOptions());
        std::vector<std::string> expected = {trap};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        expected.push_back(summary);
        EXPECT_EQ(checkLines(run.out), expected) << c.name;
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.err, "") << c.name;
        EXPECT_EQ(folderState(dir), before) << c.name;
        told.merge(expectJsonTellsTheText(dir.path(), checkOptions(), c.name));
    }
    // The names like the list's, and how many more, as JSON Lines too.
    EXPECT_EQ(told.count("lookalike"), 1U);
    EXPECT_EQ(told.count("more"), 1U);
    // The run itself names no other file: it creates the list and ends with 0.
    TempDir dir;
    dir.write("trklist.txt.txt", "ridge.trk\n");
    const ToolResult run = runTool(dir.path());
    EXPECT_EQ(run.out, kProgressLine);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.files(), (std::map<std::string, std::string>{
                               {"trklist.txt", ""}, {"trklist.txt.txt", "ridge.trk\n"}}));
}

std::string exampleFile(const std::string& name) {
    std::ifstream in(fs::path(KESTRO_EXAMPLES_DIR) / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The console as a check shows it, whole: the example of the manual page (EXAMPLES), whose
// top.trk is the example folder's ridge.trk.
TEST(CheckTest, ConsoleShowsTheManualsExample) {
    TempDir dir;
    dir.write("trklist.txt", "top.trk\ntop.v2.trk\nbare.trk\n");
    dir.write("top.trk", exampleFile("ridge.trk"));
    dir.write("top.v2.trk", exampleFile("ridge.trk"));
    dir.write("bare.trk", trackFile({}));
    const auto before = folderState(dir);
    const ToolResult run = runTool(dir.path(), checkOptions());
    EXPECT_EQ(
        visible(run.out),
        visible(consoleText(
            {checkEntryLine(1, "top.trk", EntryCounts{5, 3, 2, "top_conn.trk"}),
             reversedLine({1, "top.trk", 1, {{2, 9}}, 0}),
             checkEntryLine(2, "top.v2.trk", EntryCounts{5, 3, 2, "top_conn.trk"}),
             reversedLine({2, "top.v2.trk", 1, {{2, 9}}, 0}),
             checkEntryLine(3, "bare.trk", EntryCounts{0, 0, 1, "bare_conn.trk"}),
             trapLine("entries 1 and 2 write the same top_conn.trk: a run would keep entry 2's"),
             trapLine("entry 3 bare.trk holds no track: its output would hold no point"),
             checkSummary({.entries = 3, .traps = 2, .reversedTracks = 2})})));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(folderState(dir), before);
}

// A create on a file system of the system's own (procfs, sysfs) is decided there, and no
// question tells how without making it: the check says it cannot tell, as for a device, where
// the same list's run of a copy fails.
TEST(CheckTest, CreateOnAFileSystemOfTheSystemsOwnCannotBeTold) {
    KESTRO_LINUX_ONLY("procfs and sysfs are Linux's");
    for (const std::string name :
         {"/proc/new.trk", "/sys/new.trk", "/proc/self/new.trk", "/proc/self/fd/57"}) {
        const std::string list = "ok.trk\n" + name + "\nnever.trk\n";
        TempDir checked;
        TempDir ran;
        for (const TempDir* dir : {&checked, &ran}) {
            dir->write("trklist.txt", list);
            dir->write("ok.trk", kOneTrack);
        }
        const auto before = folderState(checked);
        const ToolResult check = runTool(checked.path(), checkOptions());
        const ToolResult run = runTool(ran.path());
        const std::vector<std::string> lines = checkLines(check.out);
        EXPECT_EQ(readCheckConsole(check.out).linesOfEntry(2),
                  std::vector<std::string>{checkEntryLine(
                      2, name,
                      "a run would create " + name +
                          " here, on a file system of the system's own, which decides such a "
                          "create itself; the check cannot tell what follows")})
            << visible(check.out);
        EXPECT_EQ(
            lines.empty() ? "" : lines.back(),
            checkSummary({.entries = 3,
                          .nearMisses = 1,
                          .end = cannotTell(
                              "create " + name + " on a file system of the system's own", 2, 1)}));
        EXPECT_EQ(check.status, 1) << name;
        EXPECT_EQ(folderState(checked), before) << name;
        // What the check could not tell: the run's create fails there (no empty file read to
        // its end, 24), whatever the system's reason.
        EXPECT_NE(run.status, 0) << name;
        EXPECT_NE(run.status, 24) << name;
    }
}

// A tmpfs of `kibibytes` mounted on a folder of its own for the test's life, where this process
// may mount one (as root); otherwise why not.
class SmallFileSystem {
  public:
    explicit SmallFileSystem(int kibibytes) {
        const std::string size = "size=" + std::to_string(kibibytes) + "k";
        if (::geteuid() != 0) {
            why_ = "not root: mounting a small tmpfs needs root";
        } else if (::mount("tmpfs", dir_.str().c_str(), "tmpfs", 0, size.c_str()) != 0) {
            why_ = std::string("no tmpfs can be mounted here: ") + std::strerror(errno);
        } else {
            mounted_ = true;
        }
    }
    ~SmallFileSystem() {
        if (mounted_) {
            ::umount2(dir_.str().c_str(), MNT_DETACH);
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    const std::string& whyNot() const { return why_; }
    fs::path path() const { return dir_.path(); }
    // What the file system itself tells of its room now.
    std::int64_t freeBytes() const {
        struct statvfs room {};
        EXPECT_EQ(::statvfs(dir_.str().c_str(), &room), 0);
        return static_cast<std::int64_t>(room.f_bavail) * static_cast<std::int64_t>(room.f_frsize);
    }
    std::int64_t blockSize() const {
        struct statvfs room {};
        EXPECT_EQ(::statvfs(dir_.str().c_str(), &room), 0);
        return static_cast<std::int64_t>(room.f_frsize);
    }

  private:
    TempDir dir_;
    bool mounted_ = false;
    std::string why_;
};

// A track file of one track whose output takes about `points` times 122 bytes.
std::string trackOfPoints(int points) {
    std::vector<std::string> records;
    for (int point = 0; point < points; ++point) {
        records.push_back(std::to_string(100000 + point) + std::string(100, 'x'));
    }
    return trackFile({records});
}

// Free room is a snapshot of the file system's own count: where the outputs a run would add
// (in whole blocks, less what the outputs they replace held) need more, the check tells the
// trap, and a run of a copy on a file system of the same room fails with 38 there; where they
// fit, or a replaced output frees the room, no trap, and the run ends with 0.
TEST(CheckTest, OutputsBeyondTheFreeRoomOfTheirFileSystemAreATrap) {
    KESTRO_LINUX_ONLY("a tmpfs is mounted for it");
    // In 4 KiB pages: the list and a.trk take one each, big.trk of 300 points nine and its
    // output nine, of 20 points one each, and a_conn.trk one.
    struct Case {
        std::string name;
        int kibibytes;
        std::map<std::string, std::string> files;
        bool trap;
    };
    const std::string list = "a.trk\nbig.trk\n";
    const Case cases[] = {
        {"the outputs need more room than is free",
         80,
         {{"trklist.txt", list}, {"a.trk", kOneTrack}, {"big.trk", trackOfPoints(300)}},
         true},
        {"the outputs fit the room exactly",
         20,
         {{"trklist.txt", list}, {"a.trk", kOneTrack}, {"big.trk", trackOfPoints(20)}},
         false},
        {"a replaced output frees the room its new bytes take",
         96,
         {{"trklist.txt", list},
          {"a.trk", kOneTrack},
          {"big.trk", trackOfPoints(300)},
          {"big_conn.trk", std::string(36000, 'o')}},
         false},
    };
    for (const Case& c : cases) {
        SmallFileSystem checked(c.kibibytes);
        SmallFileSystem ran(c.kibibytes);
        if (!checked.whyNot().empty()) {
            GTEST_SKIP() << checked.whyNot();
        }
        for (const SmallFileSystem* room : {&checked, &ran}) {
            for (const auto& [name, bytes] : c.files) {
                std::ofstream file(room->path() / name, std::ios::binary);
                file << bytes;
                file.close();
                ASSERT_TRUE(file.good()) << c.name << ": " << name << " does not fit";
            }
        }
        // The room is what the test needs of it: less than the outputs take in all.
        ASSERT_LT(checked.freeBytes(), 10 * checked.blockSize()) << c.name;
        const std::int64_t freeBefore = checked.freeBytes();
        const ToolResult check = runTool(checked.path(), checkOptions({"--check", "-v"}));
        const ToolResult run = runTool(ran.path());
        const CheckConsole told = readCheckConsole(check.out);
        if (!c.trap) {
            EXPECT_EQ(told.traps, std::vector<std::string>{}) << c.name;
            EXPECT_EQ(run.status, 0) << c.name << "\n" << run.err;
            continue;
        }
        // What a run adds: the files the check's -v names, in whole blocks.
        std::int64_t added = 0;
        for (const FileLine& file : told.files) {
            const auto length = static_cast<std::int64_t>(file.bytes);
            added += (length + checked.blockSize() - 1) / checked.blockSize() * checked.blockSize();
        }
        EXPECT_EQ(told.traps, std::vector<std::string>{trapLine(
                                  "a_conn.trk may fail with 38: the file system has " +
                                  std::to_string(freeBefore) + " bytes free now, a run adds " +
                                  std::to_string(added))})
            << c.name << "\n"
            << visible(check.out);
        EXPECT_GT(added, freeBefore) << c.name;
        EXPECT_EQ(check.status, 1) << c.name;
        EXPECT_EQ(run.status, 38) << c.name << "\n" << run.err;
        const std::set<std::string> toldAsJson =
            expectJsonTellsTheText(checked.path(), checkOptions(), c.name);
        EXPECT_EQ(toldAsJson.count("trap:space_shortfall"), 1U) << c.name;
    }
}

TEST(CheckTest, CheckThatCannotBeWrittenFails38) {
    TempDir dir;
    dir.write("trklist.txt", "ok.trk\n");
    dir.write("ok.trk", kOneTrack);
    const auto before = folderState(dir);
    ToolOptions options = checkOptions();
    options.stdoutFile = "/dev/full";
    const ToolResult run = runTool(dir.path(), options);
    EXPECT_TRUE(sameReport(run.err,
                           "kestro: No space left on device\r\nkestro: severe (38): error during "
                           "write, unit 6, file stdout\r\r\n"));
    EXPECT_EQ(run.status, 38);
    EXPECT_EQ(folderState(dir), before);
}

// File permissions bind only an unprivileged user; as root the tool is run as uid 65534.
TEST(CheckTest, PermissionsGiveTheFailuresARunWouldMeet) {
    TempDir dir;
    dir.write("trklist.txt", "secret.trk\nro.trk\n");
    dir.write("secret.trk", kOneTrack);
    dir.write("ro.trk", kOneTrack);
    dir.write("ro_conn.trk", "old contents\r\n");
    fs::permissions(dir.path() / "secret.trk", fs::perms::owner_write);
    fs::permissions(dir.path() / "ro_conn.trk",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto before = folderState(dir);
    ToolOptions options = checkOptions();
    options.unprivileged = canDropPrivileges();
    const ToolResult run = runTool(dir.path(), options);
    EXPECT_EQ(
        visible(run.out),
        visible(withDirectory(
            consoleText(
                {checkEntryLine(
                     1, "secret.trk",
                     "a run would fail here: kestro: severe (9): permission to access "
                     "file denied, unit 20, file @/secret.trk (system: " +
                         std::string(kToolUnderWine ? "Access denied." : "Permission denied") +
                         ")"),
                 checkEntryLine(2, "ro.trk",
                                entryCounts({1, 2, 1, "ro_conn.trk"}) +
                                    "; a run would fail here: kestro: severe (47): write to "
                                    "READONLY file, unit 30, file @/ro_conn.trk") +
                     afterStop(1),
                 "near: entry 2 ro.trk: first of 1 (line 6) and last of 1 (line 7) differ in 1 "
                 "column: "
                 "5: A/B",
                 checkSummary(
                     {.entries = 2, .failures = 2, .nearMisses = 1, .end = stopsAt(1, 9)})}),
            dir.str())));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(folderState(dir), before);
}

// What a check tells of each entry, every one read to its end.
std::vector<EntryCounts> countsFromCheck(const std::string& out) {
    std::vector<EntryCounts> counts;
    for (const CheckEntryLine& entry : readCheckConsole(out).entries) {
        EXPECT_TRUE(entry.counts) << entry.line;
        counts.push_back(entry.counts.value_or(EntryCounts{}));
    }
    return counts;
}

// The title groups of an output file: one per chain.
int chainsIn(const std::string& output) {
    constexpr std::size_t kTitleRecordColumns = 3 + 80;
    int chains = 0;
    for (const std::string& record : checkLines(output)) {
        chains += record.size() == kTitleRecordColumns && record.starts_with("H  ") ? 1 : 0;
    }
    return chains;
}

// From a run's console (the counts and the output name of every entry) and the output files it
// wrote.
std::vector<EntryCounts> countsFromRun(const std::string& out, const TempDir& dir) {
    std::vector<EntryCounts> counts;
    for (const RunEntry& run : readRunConsole(out)) {
        if (!run.tracks || !run.outputField) {
            continue;
        }
        EntryCounts entry{*run.tracks, *run.maxPoints, 0, *run.outputField};
        entry.output.erase(entry.output.find_last_not_of(' ') + 1);
        entry.chains = chainsIn(dir.read(entry.output));
        counts.push_back(entry);
    }
    return counts;
}

// The CRC-32 of zip and gzip, bit by bit: a second, plain reckoning of the check's checksum.
std::uint32_t crc32Of(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFU;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1U) != 0 ? (crc >> 1) ^ 0xEDB88320U : crc >> 1;
        }
    }
    return ~crc;
}

// The file line of every file of `dir` that is not in `before` as it is there: what a check
// with -v tells of the files a run creates or changes, in name order.
std::vector<std::string> changedFileLines(const TempDir& dir,
                                          const std::map<std::string, std::string>& before) {
    std::vector<std::string> lines;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        const std::string bytes = dir.read(name);
        if (const auto old = before.find(name); old == before.end() || old->second != bytes) {
            lines.push_back(fileLine(name, bytes.size(), crc32Of(bytes)));
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Runs a check in one copy of the files and a run in another, and compares them entry by entry,
// and the files the run wrote with those the check names.
void expectCheckAgreesWithRun(const std::map<std::string, std::string>& files) {
    TempDir checked;
    TempDir ran;
    for (const auto& [name, bytes] : files) {
        checked.write(name, bytes);
        ran.write(name, bytes);
    }
    const ToolResult check = runTool(checked.path(), checkOptions({"--check", "-v"}));
    const ToolResult run = runTool(ran.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(check.err, "");
    const std::vector<EntryCounts> told = countsFromCheck(check.out);
    EXPECT_EQ(told, countsFromRun(run.out, ran));
    std::vector<std::string> toldFiles = readCheckConsole(check.out).fileLines();
    std::sort(toldFiles.begin(), toldFiles.end());
    EXPECT_EQ(toldFiles, changedFileLines(ran, files));
    EXPECT_EQ(told.size(),
              static_cast<std::size_t>(std::count(files.at("trklist.txt").begin(),
                                                  files.at("trklist.txt").end(), '\n')));
}

TEST(CheckTest, AgreesWithARunOnTheExampleFolder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(KESTRO_EXAMPLES_DIR)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with("_conn.trk")) {
            files[name] = exampleFile(name);
        }
    }
    expectCheckAgreesWithRun(files);
}

// Files of generated tracks that join, branch, turn around and close into rings, some without
// points or without tracks.
TEST(CheckTest, AgreesWithARunOnAGeneratedList) {
    constexpr int kFiles = 40;
    std::map<std::string, std::string> files;
    for (int n = 0; n < kFiles; ++n) {
        const int trackCount = (n * 7) % 60;
        std::vector<std::vector<std::string>> tracks;
        for (const NumberedTrack& numbered :
             randomTracks(20240504 + n, trackCount, trackCount / 2 + 1)) {
            std::vector<std::string>& track = tracks.emplace_back();
            for (const int point : numbered) {
                track.push_back(std::to_string(point));
            }
        }
        // Appended piece by piece: g++ 12 warns falsely on "g" + std::to_string(...).
        std::string name = "g";
        name += std::to_string(100 + n);
        name += ".trk";
        files[name] = trackFile(tracks);
        files["trklist.txt"] += name + "\r\n";
    }
    expectCheckAgreesWithRun(files);
}

// Where a run ends, as a check foretells it or as a run of a copy of the folder shows it: the
// entry it stops at (0 for the normal end, or an end before the first entry), its exit status,
// and the message line of its failure report (empty for the normal end and a limit).
struct RunEnd {
    int entry = 0;
    int status = 0;
    std::string report;

    bool operator==(const RunEnd&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RunEnd& end) {
    return out << "entry " << end.entry << ", status " << end.status << ", report '" << end.report
               << "'";
}

RunEnd foretoldEnd(const std::string& out) {
    const CheckConsole told = readCheckConsole(out);
    RunEnd end;
    if (!told.summary || told.summary->end.kind == ForetoldEnd::Kind::cannotTell) {
        ADD_FAILURE() << "no summary line that tells where a run ends:\n" << visible(out);
        return end;
    }
    end.entry = told.summary->end.entry;
    end.status = told.summary->end.status;
    // The failure a run would meet, from what the line of the entry it stops at tells (or the
    // list's own line).
    std::vector<std::string> tellings;
    if (end.entry == 0 && told.list) {
        tellings.push_back(*told.list);
    }
    for (const CheckEntryLine& entry : told.entries) {
        if (entry.entry == end.entry) {
            tellings.push_back(entry.what);
        }
    }
    constexpr std::string_view kFailsHere = "fail here: ";
    constexpr std::string_view kFailsBefore = "fail before its first entry: ";
    for (const std::string& what : tellings) {
        std::size_t at = what.find(kFailsHere);
        at = at != std::string::npos ? at + kFailsHere.size() : what.find(kFailsBefore);
        if (at == std::string::npos) {
            continue;
        }
        at += what.compare(at, kFailsBefore.size(), kFailsBefore) == 0 ? kFailsBefore.size() : 0;
        end.report = what.substr(at, what.find(" (system: ", at) - at);
    }
    return end;
}

RunEnd actualEnd(const ToolResult& run) {
    RunEnd end;
    end.status = run.status;
    if (run.status != 0) {
        // The entry being handled when the run stopped: the last one whose progress line shows.
        end.entry = static_cast<int>(readRunConsole(run.out).size());
    }
    // The message line ends with CR CR LF; the name in it may hold a CR of its own.
    static const std::regex kMessageStart(R"(kestro: [a-z]+ \(\d+\): )");
    std::smatch match;
    if (std::regex_search(run.err, match, kMessageStart)) {
        const std::size_t at = static_cast<std::size_t>(match.position(0));
        // The check shows the report's control bytes escaped, as all of its text.
        end.report = shownInCheck(run.err.substr(at, run.err.find("\r\r\n", at) - at));
    }
    return end;
}

// A folder made twice: a check of one copy must foretell what a run of the other does.
struct AgreementCase {
    std::string name;
    std::map<std::string, std::string> files;
    std::function<void(const TempDir&)> setUp;  // permissions and names of other kinds
    ToolOptions options;                        // as both are run
};

void expectForecastOfRun(const AgreementCase& c) {
    TempDir checked;
    TempDir ran;
    for (TempDir* dir : {&checked, &ran}) {
        for (const auto& [name, bytes] : c.files) {
            dir->write(name, bytes);
        }
        if (c.setUp) {
            c.setUp(*dir);
        }
    }
    const auto before = folderState(checked);
    ToolOptions checkRun = c.options;
    checkRun.arguments = {"--check"};
    const ToolResult check = runTool(checked.path(), checkRun);
    const ToolResult run = runTool(ran.path(), c.options);
    EXPECT_EQ(check.err, "") << c.name;
    RunEnd foretold = foretoldEnd(check.out);
    // The check names the folder it ran in; the run the copy it ran in.
    const std::string checkedFolder = toolFolderName(checked.str());
    if (const std::size_t at = foretold.report.find(checkedFolder); at != std::string::npos) {
        foretold.report.replace(at, checkedFolder.size(), toolFolderName(ran.str()));
    }
    EXPECT_EQ(foretold, actualEnd(run)) << c.name << "\ncheck:\n"
                                        << visible(check.out) << "run:\n"
                                        << visible(run.out) << visible(run.err);
    EXPECT_EQ(folderState(checked), before) << c.name;
}

const std::string kRecords = "a\r\nb\r\nc\r\nd\r\n";

TEST(CheckTest, ForecastIsWhatARunOfACopyDoes) {
    const AgreementCase cases[] = {
        {"a last step .. below a missing folder", {{"trklist.txt", "nodir/..\n"}}, {}, {}},
        {"a last step . below a missing folder", {{"trklist.txt", "nodir/.\n"}}, {}, {}},
        {"a last step .. two folders below a missing one",
         {{"trklist.txt", "nodir/sub/..\n"}},
         {},
         {}},
        {"a last step .. below a file",
         {{"trklist.txt", "ok.trk/..\n"}, {"ok.trk", kOneTrack}},
         {},
         {}},
        {"a name ending in a separator, its folder missing", {{"trklist.txt", "nodir/\n"}}, {}, {}},
        {"a name ending in a separator, below a missing folder",
         {{"trklist.txt", "nodir/sub/\n"}},
         {},
         {}},
        {"a last step .. below an existing folder",
         {{"trklist.txt", "sub/..\n"}, {"sub/keep", ""}},
         {},
         {}},
        {"a limit at an entry whose output cannot be opened",
         {{"trklist.txt", "big.trk\nok.trk\n"},
          {"big.trk", tooManyTracks()},
          {"big_conn.trk/keep", ""},
          {"ok.trk", kOneTrack}},
         {},
         {}},
        {"a limit of points at an entry whose output is a missing folder's",
         {{"trklist.txt", "nodir/big.trk\n"},
          {"nodir/big.trk", kRecords + "H  T\r\n" + repeated("T  NX\r\n", 2000)}},
         [](const TempDir& dir) {
             // The track file stays; its folder may no longer be entered to add the output.
             fs::permissions(dir.path() / "nodir", fs::perms::owner_read | fs::perms::owner_exec);
         },
         {}},
        {"a list with a big-endian UTF-16 mark",
         {{"trklist.txt", std::string("\xFE\xFF\0o\0k\0.\0t\0r\0k\0\r\0\n", 18)},
          {"ok.trk", kOneTrack}},
         {},
         {}},
        {"a list with a little-endian UTF-16 mark",
         {{"trklist.txt", std::string("\xFF\xFEo\0k\0.\0t\0r\0k\0\r\0\n\0", 18)},
          {"ok.trk", kOneTrack}},
         {},
         {}},
    };
    for (const AgreementCase& c : cases) {
        expectForecastOfRun(c);
    }
}

// File permissions bind only an unprivileged user: as root both are run as uid 65534.
TEST(CheckTest, ForecastIsWhatARunOfACopyDoesUnderFilePermissions) {
    // Under Wine the modes are the Windows build's too: a file without its write bits is
    // read-only to the system, one without its read bits cannot be opened at all.
    ToolOptions options;
    options.unprivileged = canDropPrivileges();
    const auto mode = [](const std::string& name, fs::perms perms) {
        return [name, perms](const TempDir& dir) { fs::permissions(dir.path() / name, perms); };
    };
    constexpr fs::perms kWriteOnly =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    constexpr fs::perms kReadOnly =
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    constexpr fs::perms kReadAndEnter =
        kReadOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    const AgreementCase cases[] = {
        {"an output that may be written but not read",
         {{"trklist.txt", "ok.trk\n"}, {"ok.trk", kOneTrack}, {"ok_conn.trk", "old\r\n"}},
         mode("ok_conn.trk", kWriteOnly),
         options},
        {"an output that may be read but not written",
         {{"trklist.txt", "ok.trk\n"}, {"ok.trk", kOneTrack}, {"ok_conn.trk", "old\r\n"}},
         mode("ok_conn.trk", kReadOnly),
         options},
        {"a track file that may be written but not read",
         {{"trklist.txt", "ok.trk\n"}, {"ok.trk", kOneTrack}},
         mode("ok.trk", kWriteOnly),
         options},
        {"a list that may be written but not read",
         {{"trklist.txt", "ok.trk\n"}, {"ok.trk", kOneTrack}},
         mode("trklist.txt", kWriteOnly),
         options},
        {"a folder where no file may be added, its output there already",
         {{"trklist.txt", "ro/ok.trk\n"}, {"ro/ok.trk", kOneTrack}, {"ro/ok_conn.trk", "old\r\n"}},
         mode("ro", kReadAndEnter),
         options},
    };
    for (const AgreementCase& c : cases) {
        expectForecastOfRun(c);
    }
}

// A create in a folder where this user may not add a file: refused in a run, and the check asks
// the system without creating anything (on Windows by an open of the folder for adding a file).
TEST(CheckTest, ForecastIsWhatARunOfACopyDoesInAFolderWhereNoFileMayBeAdded) {
    if (kToolUnderWine) {
        GTEST_SKIP() << "Windows build under Wine: Wine grants an open of a folder for adding a "
                        "file whatever the folder's modes, and refuses only the create itself, so "
                        "the check cannot ask it there (Windows weighs the folder's ACL)";
    }
    ToolOptions options;
    options.unprivileged = canDropPrivileges();
    const auto readAndEnter = [](const TempDir& dir) {
        fs::permissions(dir.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                               fs::perms::group_read | fs::perms::group_exec |
                                               fs::perms::others_read | fs::perms::others_exec);
    };
    const AgreementCase cases[] = {
        {"an output to create",
         {{"trklist.txt", "ro/ok.trk\n"}, {"ro/ok.trk", kOneTrack}},
         readAndEnter,
         options},
        {"a missing track file",
         {{"trklist.txt", "ro/gone.trk\n"}, {"ro/keep", ""}},
         readAndEnter,
         options},
    };
    for (const AgreementCase& c : cases) {
        expectForecastOfRun(c);
    }
}

// A missing list in a folder where no file may be added is not created: the check tells the
// failure a run meets at its open, and no trap of a list a run would create.
TEST(CheckTest, MissingListThatCannotBeCreatedIsItsFailureAlone) {
    if (kToolUnderWine) {
        GTEST_SKIP() << "Windows build under Wine: Wine grants an open of a folder for adding a "
                        "file whatever the folder's modes (see the test above)";
    }
    TempDir dir;
    fs::create_directory(dir.path() / "ro");
    fs::permissions(dir.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                           fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
    ToolOptions options = checkOptions();
    options.unprivileged = canDropPrivileges();
    const ToolResult check = runTool(dir.path() / "ro", options);
    EXPECT_EQ(visible(check.out),
              visible(withDirectory(
                  consoleText({listLine("a run would fail before its first entry: kestro: severe "
                                        "(9): permission to access file denied, unit 10, file "
                                        "@/ro/trklist.txt (system: Permission denied)"),
                               checkSummary({.failures = 1, .end = endsBeforeFirstEntry(9)})}),
                  dir.str())));
    EXPECT_EQ(check.status, 1);
    EXPECT_TRUE(fs::is_empty(dir.path() / "ro"));
}

TEST(CheckTest, ForecastIsWhatARunOfACopyDoesOnAReadOnlyFileSystem) {
    KESTRO_LINUX_ONLY("the read-only mount is made in a Linux mount namespace");
    if (!canMountReadOnly()) {
        GTEST_SKIP() << whyNoReadOnlyMount();
    }
    ToolOptions options;
    options.readOnlyFolder = true;
    const AgreementCase cases[] = {
        {"an output to create", {{"trklist.txt", "ok.trk\n"}, {"ok.trk", kOneTrack}}, {}, options},
        {"an output there already",
         {{"trklist.txt", "ok.trk\n"}, {"ok.trk", kOneTrack}, {"ok_conn.trk", "old\r\n"}},
         {},
         options},
        {"a missing track file", {{"trklist.txt", "gone.trk\n"}}, {}, options},
        {"a missing list", {}, {}, options},
    };
    for (const AgreementCase& c : cases) {
        expectForecastOfRun(c);
    }
}

// The check lets go of every file it opened, also after entries that fail: with few
// descriptors to spare, the last entry is still told as a run of it would go.
TEST(CheckTest, ManyFailingEntriesLeaveNoFileOpen) {
    KESTRO_LINUX_ONLY("the descriptor limit is set with setrlimit");
    TempDir dir;
    std::string list;
    for (int entry = 0; entry < 40; ++entry) {
        list += "long.trk\nbig.trk\nself.trk\n";
    }
    dir.write("trklist.txt", list + "ok.trk\n");
    dir.write("long.trk", "a\n" + std::string(2050, 'v') + "\nc\nd\n");  // fails with 59
    dir.write("big.trk", tooManyTracks());
    dir.write("self.trk", kOneTrack);
    dir.write("ok.trk", kOneTrack);
    fs::create_symlink("self.trk", dir.path() / "self_conn.trk");
    ToolOptions options = checkOptions();
    options.openFileLimit = 20;
    const ToolResult check = runTool(dir.path(), options);
    EXPECT_EQ(check.err, "");
    EXPECT_TRUE(
        readCheckConsole(check.out).linesOfEntry(121) ==
        std::vector<std::string>{
            checkEntryLine(121, "ok.trk", EntryCounts{1, 2, 1, "ok_conn.trk"}) + afterStop(1)})
        << visible(check.out.substr(check.out.size() > 2000 ? check.out.size() - 2000 : 0));
    EXPECT_EQ(check.out.find("Too many open files"), std::string::npos);
    EXPECT_EQ(foretoldEnd(check.out), (RunEnd{1, 59,
                                              withDirectory("kestro: severe (59): list-directed "
                                                            "I/O syntax error, unit 20, file "
                                                            "@/long.trk",
                                                            dir.str())}));
}

// A run handles at most 100,000 list entries: the check counts as many, and tells the rest.
TEST(CheckTest, ListOfOneRecordMoreThanARunHandles) {
    KESTRO_LINUX_ONLY("under Wine a run of 100,000 entries takes minutes, a check of them longer");
    TempDir checked;
    TempDir ran;
    std::string list;
    for (int entry = 0; entry < 100001; ++entry) {
        list += "ok.trk\n";
    }
    for (TempDir* dir : {&checked, &ran}) {
        dir->write("trklist.txt", list);
        dir->write("ok.trk", kOneTrack);
    }
    const ToolResult check = runTool(checked.path(), checkOptions());
    const ToolResult run = runTool(ran.path());
    ASSERT_EQ(run.status, 0);
    int handled = 0;
    for (const RunEntry& entry : readRunConsole(run.out)) {
        handled += entry.outputField ? 1 : 0;
    }
    EXPECT_EQ(handled, 100000);
    const std::vector<std::string> lines = checkLines(check.out);
    ASSERT_GE(lines.size(), 2U);
    EXPECT_EQ(
        lines[lines.size() - 2],
        trapLine("the list goes on after entry 100000: 1 record that a run would never handle"));
    EXPECT_EQ(lines.back(), checkSummary({.entries = handled, .traps = 2, .nearMisses = 100000}));
    EXPECT_EQ(foretoldEnd(check.out), actualEnd(run));
    if (KESTRO_SANITIZED) {
        // Two more checks of 100,001 entries take the sanitized build past the test's time; the
        // JSON form of this list is compared in the release build, and the JSON printer runs
        // under the sanitizers in the tests of smaller lists.
        return;
    }
    const std::set<std::string> told =
        expectJsonTellsTheText(checked.path(), checkOptions(), "100,001 records");
    EXPECT_EQ(told.count("trap:records_beyond"), 1U);
}

// A forecast that ends at the last entry a run handles, or just before it: no record past that
// entry is named as not foreseen, and one past it is still a record a run never handles.
TEST(CheckTest, ForecastThatEndsAtTheLastEntryARunHandles) {
    KESTRO_LINUX_ONLY("a FIFO and /dev/null; under Wine a check of 100,000 entries takes minutes");
    const std::string farEnds = trackFile({{std::string(10, 'A'), std::string(10, 'Z')}});
    const std::string beyond =
        trapLine("the list goes on after entry 100000: 1 record that a run would never handle");
    struct Case {
        std::string name;
        int okEntries;                  // ok.trk, first
        std::string rest;               // the records after them
        std::vector<std::string> tail;  // the last lines of the check
    };
    const Case cases[] = {
        {"a FIFO as the last entry, and one record more",
         99999,
         "f.trk\nok.trk\n",
         {checkEntryLine(100000, "f.trk",
                         "a run would open the FIFO f.trk here and wait for its other end; the "
                         "check cannot tell what follows"),
          trapLine("entries 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 99989 more write the same "
                   "ok_conn.trk: a run would keep entry 99999's"),
          trapLine("entry 100000 f.trk is a FIFO or a device: the check cannot tell what a run "
                   "would read"),
          beyond,
          checkSummary({.entries = 100000,
                        .traps = 3,
                        .end = cannotTell("wait on the FIFO f.trk", 100000)})}},
        {"a device just before the last entry, and one record more",
         99998,
         "/dev/null\nok.trk\nok.trk\n",
         {checkEntryLine(
              99999, "/dev/null",
              "a run would open the device /dev/null here; the check cannot tell what follows"),
          checkEntryLine(100000, "ok.trk", kNotForeseen),
          trapLine("entries 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 99988 more write the same "
                   "ok_conn.trk: a run would keep entry 99998's"),
          trapLine("entry 99999 /dev/null is a FIFO or a device: the check cannot tell what a run "
                   "would read"),
          beyond,
          checkSummary({.entries = 100000,
                        .traps = 3,
                        .end = cannotTell("open the device /dev/null", 99999, 1)})}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("trklist.txt", repeated("ok.trk\n", c.okEntries) + c.rest);
        dir.write("ok.trk", farEnds);
        ASSERT_EQ(::mkfifo((dir.path() / "f.trk").c_str(), 0666), 0);
        const auto before = folderState(dir);
        const ToolResult check = runTool(dir.path(), checkOptions());
        const std::vector<std::string> lines = checkLines(check.out);
        ASSERT_GE(lines.size(), c.tail.size()) << c.name;
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(c.tail.size()),
                                           lines.end()),
                  c.tail)
            << c.name;
        EXPECT_EQ(check.status, 1) << c.name;
        EXPECT_EQ(check.err, "") << c.name;
        EXPECT_EQ(folderState(dir), before) << c.name;
    }
}

// A name of the list as the folder holds it: on Linux its bytes; under Wine the characters the
// run takes the bytes for in code page 1252, which Wine keeps in UTF-8. From A0 on the page's
// bytes are the Latin-1 letters; of the rest the tests use only S with caron (8A, 9A).
std::string nameOnDisk(std::string_view listed) {
    std::string name;
    for (const char c : listed) {
        const auto byte = static_cast<unsigned char>(c);
        unsigned code = byte;
        if (byte == 0x8A || byte == 0x9A) {
            code = byte == 0x8A ? 0x160 : 0x161;
        }
        if (!kToolUnderWine || code < 0x80) {
            name += c;
        } else {
            name += static_cast<char>(0xC0 | (code >> 6));
            name += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return name;
}

// Names that Windows takes its own way, foretold as a run of a copy meets them. On Linux each
// is a name like any other; on the Windows build each is the system's: one file under both
// cases of a letter beyond ASCII, a trailing dot or blank dropped, names of shares, devices,
// drives and folders refused with the run's own failure numbers.
TEST(CheckTest, ForecastIsWhatARunOfACopyDoesWithNamesWindowsTakesItsOwnWay) {
    // The name between an entry that writes ok_conn.trk and one that is never reached.
    const auto between = [](const std::string& name) {
        return AgreementCase{
            name,
            {{"trklist.txt", "ok.trk\r\n" + name + "\r\nnever.trk\r\n"}, {"ok.trk", kOneTrack}},
            {},
            {}};
    };
    // Wine maps a name beyond ASCII to the disk only under a UTF-8 locale; without one, a run
    // could neither open nor create it.
    ToolOptions utf8Names;
    if (kToolUnderWine) {
        utf8Names.env.emplace_back("LANG", "C.UTF-8");
    }
    // A list whose second entry reads the first one's output by another spelling (the example's
    // lake.trk, whose output reads back as a track file).
    const auto readBack = [&utf8Names](const std::string& what, const std::string& input,
                                       const std::string& output) {
        return AgreementCase{what + ": " + visible(output),
                             {{"trklist.txt", input + "\r\n" + output + "\r\n"},
                              {nameOnDisk(input), exampleFile("lake.trk")}},
                             {},
                             utf8Names};
    };
    const AgreementCase cases[] = {
        readBack("the other case of a letter beyond ASCII", "\xE9.trk", "\xC9_conn.trk"),
        readBack("both cases of letters beyond ASCII", "\xC9t\xE9.trk", "\xE9T\xC9_CONN.TRK"),
        readBack("the other case of a letter beyond ASCII", "\x9A.trk", "\x8A_conn.trk"),
        readBack("a trailing dot", "a.trk", "a_conn.trk."),
        readBack("a trailing blank and dot", "a.trk", "a_conn.trk ."),
        readBack("upper case", "a.trk", "A_CONN.TRK"),
        readBack("a step through a folder and back", "a.trk", "nodir\\..\\a_conn.trk"),
        readBack("the input again with a trailing dot", "a.trk", "a.trk."),
        between("\\\\server\\share\\a.trk"),
        between("\\\\?\\UNC\\server\\share\\a.trk"),
        between("//server/share/a.trk"),
        between("ok.trk\\x.trk"),
        between("x:"),
        between("x:a.trk"),
        between("x:\\a.trk"),
        between("\\\\.\\pipe\\kestro-none"),
        between("\\\\.\\x.trk"),
        between("\\\\.\\"),
        between("\\\\?\\"),
        between("nodir\\"),
        between("new\\"),
        between("nodir\\x.trk"),
        between("nodir\\.."),
        between("new.trk. "),
    };
    for (const AgreementCase& c : cases) {
        expectForecastOfRun(c);
    }
    // A missing name beyond ASCII, created where the host spells it and not found where its
    // locale is C (under Wine; on Windows and Linux created in both).
    for (const char* locale : {"C", "C.UTF-8"}) {
        AgreementCase missing = between("\xE9t\xE9.trk");
        missing.name += std::string(" under LC_ALL=") + locale;
        missing.options.env.emplace_back("LC_ALL", locale);
        expectForecastOfRun(missing);
    }
}

}  // namespace
}  // namespace kestro::testing
