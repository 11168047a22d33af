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
#include <sstream>
#include <string>
#include <vector>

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

std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines,
                                           std::string_view prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.starts_with(prefix)) {
            found.push_back(line);
        }
    }
    return found;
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
    std::vector<std::string> traps;  // every "trap: " line, in order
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

const std::string kOkLine = "entry 1 ok.trk: 1 track (largest 2 points), 1 chain -> ok_conn.trk";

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
         "checked 1 entry: no failure, no trap, no junction, no touch, 1 near miss; a run would "
         "end with exit status 0"},
        {"two entries write the same output",
         {{"trklist.txt", "ok.trk\nok.v2.trk\n"}, {"ok.trk", kOneTrack}, {"ok.v2.trk", kOneTrack}},
         {},
         1,
         {"trap: entries 1 and 2 write the same ok_conn.trk: a run would keep entry 2's"},
         {kOkLine},
         "checked 2 entries: no failure, 1 trap, no junction, no touch, 2 near misses; a run would "
         "end with exit status 0"},
        {"an output replaces a track file listed after it",
         {{"trklist.txt", "ok.trk\nok_conn.trk\n"},
          {"ok.trk", kOneTrack},
          {"ok_conn.trk", kOneTrack}},
         {},
         1,
         {"trap: entry 1 writes ok_conn.trk, listed as entry 2: a run would replace it before "
          "entry 2 reads it, which then reads the joined tracks"},
         // The joined file starts with a chain's empty record and "H" record, which the header
         // items take: entry 2 meets the end of the file in its header, as a run does.
         {"entry 2 ok_conn.trk: a run would fail here: kestro: severe (24): end-of-file during "
          "read, unit 20, file @/ok_conn.trk"},
         "checked 2 entries: 1 failure, 1 trap, no junction, no touch, 1 near miss; a run would "
         "stop at entry 2 with exit status 24"},
        {"an output replaces a track file listed before it, through a link",
         {{"trklist.txt", "kept.trk\nok.trk\n"}, {"kept.trk", kOneTrack}, {"ok.trk", kOneTrack}},
         [](const TempDir& dir) { fs::create_symlink("kept.trk", dir.path() / "ok_conn.trk"); },
         1,
         {"trap: entry 2 writes ok_conn.trk, listed as entry 1: a run would replace it after entry "
          "1 read it, and lose its tracks"},
         {},
         "checked 2 entries: no failure, 1 trap, no junction, no touch, 2 near misses; a run would "
         "end with exit status 0"},
        {"an output is the list file",
         {{"trklist.txt", "list.trk\n"}, {"list.trk", kOneTrack}},
         [](const TempDir& dir) {
             fs::create_symlink("trklist.txt", dir.path() / "list_conn.trk");
         },
         1,
         // The list then holds the joined track: its next record is the title's "(00000)".
         {"trap: entry 1 writes list_conn.trk, which is trklist.txt: a run would replace the list "
          "at entry 1 while reading it",
          "trap: entry 2 (00000) does not exist: a run would create it empty and fail with 24",
          "trap: entry 4 T  NA does not exist: a run would create it empty and fail with 24",
          "trap: entry 5 T  NB does not exist: a run would create it empty and fail with 24"},
         {"entry 2 (00000): does not exist; a run would create it empty, then fail here: kestro: "
          "severe (24): end-of-file during read, unit 20, file @/(00000)"},
         "checked 5 entries: 4 failures, 4 traps, no junction, no touch, 1 near miss; a run would "
         "stop at entry 2 with exit status 24"},
        {"an output replaces the track file of its own entry",
         {{"trklist.txt", "self.trk\n"}, {"self.trk", kOneTrack}},
         [](const TempDir& dir) { fs::create_symlink("self.trk", dir.path() / "self_conn.trk"); },
         1,
         {"trap: entry 1 writes self_conn.trk, listed as entry 1 itself: a run would replace its "
          "pieces with the joined tracks"},
         {},
         "checked 1 entry: no failure, 1 trap, no junction, no touch, 1 near miss; a run would "
         "end with exit status 0"},
        // A link to a missing file stands for the file a create through it makes: entry 1
        // creates c_conn.trk, which entry 2 then replaces.
        {"two outputs are one file through a dangling link",
         {{"trklist.txt", "a.trk\nc.trk\n"}, {"a.trk", kOneTrack}, {"c.trk", kOneTrack}},
         [](const TempDir& dir) { fs::create_symlink("c_conn.trk", dir.path() / "a_conn.trk"); },
         1,
         {"trap: entries 1 and 2 write the same a_conn.trk: a run would keep entry 2's"},
         {},
         "checked 2 entries: no failure, 1 trap, no junction, no touch, 2 near misses; a run would "
         "end with exit status 0"},
        {"an output is a listed track file through a dangling link",
         {{"trklist.txt", "a.trk\nb.trk\n"}, {"a.trk", kOneTrack}},
         [](const TempDir& dir) { fs::create_symlink("b.trk", dir.path() / "a_conn.trk"); },
         1,
         {"trap: entry 1 writes a_conn.trk, listed as entry 2: a run would replace it before "
          "entry 2 reads it, which then reads the joined tracks"},
         // The file is told by the name a run first opens it by.
         {"entry 2 b.trk: a run would fail here: kestro: severe (24): end-of-file during read, "
          "unit 20, file @/b.trk",
          "file a_conn.trk: 333 bytes, CRC-32 94e03246"},
         "checked 2 entries: 1 failure, 1 trap, no note, no junction, no touch, 1 near miss; a run "
         "would stop at entry 2 with exit status 24",
         {"-v", "--check"}},
        {"a listed name does not exist",
         {{"trklist.txt", "ok.trk\ngone.trk\nother.trk\n"},
          {"ok.trk", kOneTrack},
          {"other.trk", kOneTrack}},
         {},
         1,
         {"trap: entry 2 gone.trk does not exist: a run would create it empty and fail with 24"},
         {"entry 2 gone.trk: does not exist; a run would create it empty, then fail here: kestro: "
          "severe (24): end-of-file during read, unit 20, file @/gone.trk"},
         "checked 3 entries: 1 failure, 1 trap, no junction, no touch, 2 near misses; a run would "
         "stop at entry 2 with exit status 24"},
        // Entry 2 reads the empty file entry 1 created: it fails alike, but creates nothing.
        {"a missing name listed twice",
         {{"trklist.txt", "gone.trk\ngone.trk\n"}},
         {},
         1,
         {"trap: entry 1 gone.trk does not exist: a run would create it empty and fail with 24"},
         {"entry 2 gone.trk: a run would fail here: kestro: severe (24): end-of-file during read, "
          "unit 20, file @/gone.trk (only if a run went on after entry 1)"},
         "checked 2 entries: 2 failures, 1 trap, no junction, no touch, no near miss; a run would "
         "stop at entry 1 with exit status 24"},
        {"the list is missing",
         {},
         {},
         1,
         {"trap: trklist.txt does not exist: a run would create it empty and handle no entry"},
         {},
         "checked 0 entries: no failure, 1 trap, no junction, no touch, no near miss; a run would "
         "end with exit status 0"},
        {"the list is a folder",
         {{"trklist.txt/keep", ""}},
         {},
         1,
         {},
         {"trklist.txt: a run would fail before its first entry: kestro: severe (30): open "
          "failure, unit 10, file @/trklist.txt (system: Is a directory)"},
         "checked 0 entries: 1 failure, no trap, no junction, no touch, no near miss; a run would "
         "end before its first entry with exit "
         "status 30"},
        {"the list starts with a byte-order mark",
         {{"trklist.txt", "\xEF\xBB\xBFok.trk\r\n"}, {"\xEF\xBB\xBFok.trk", kOneTrack}},
         {},
         1,
         {"trap: the list starts with a UTF-8 byte-order mark: a run would take it into the name "
          "of entry 1"},
         {},
         "checked 1 entry: no failure, 1 trap, no junction, no touch, 1 near miss; a run would "
         "end with exit status 0"},
        {"the list is UTF-16",
         {{"trklist.txt", std::string("o\0k\0.\0t\0r\0k\0\r\0\n\0", 16)}},
         {},
         1,
         {"trap: the list is UTF-16: a run would take its bytes, NUL bytes and all, as names"},
         {},
         "checked 2 entries: 2 failures, 1 trap, no junction, no touch, no near miss; a run would "
         "stop at entry 1 with exit status 43"},
        // Its entry lines show the NUL bytes and the CR escaped, as every name of the check's.
        {"the list is UTF-16, its lines shown escaped",
         {{"trklist.txt", std::string("o\0k\0.\0t\0r\0k\0\r\0\n\0", 16)}},
         {},
         1,
         {"trap: the list is UTF-16: a run would take its bytes, NUL bytes and all, as names"},
         {"entry 1 o<x00>k<x00>.<x00>t<x00>r<x00>k<x00><x0D>: a run would fail here: kestro: "
          "severe (43): file name specification error, unit 20, file "
          "@/o<x00>k<x00>.<x00>t<x00>r<x00>k<x00><x0D>"},
         "checked 2 entries: 2 failures, 1 trap, no junction, no touch, no near miss; a run would "
         "stop at entry 1 with exit status 43"},
        // A NUL byte of a name's own is no sign of UTF-16; the control bytes show escaped.
        {"a name with a NUL byte and control bytes",
         {{"trklist.txt", std::string("a\0b.trk\nc\x1B[2Jd.trk\n", 19)}},
         {},
         1,
         {"trap: entry 2 c<x1B>[2Jd.trk does not exist: a run would create it empty and fail "
          "with 24"},
         {"entry 1 a<x00>b.trk: a run would fail here: kestro: severe (43): file name "
          "specification error, unit 20, file @/a<x00>b.trk"},
         "checked 2 entries: 2 failures, 1 trap, no junction, no touch, no near miss; a run would "
         "stop at entry 1 with exit status 43"},
        {"the list is UTF-16 with a big-endian byte-order mark",
         {{"trklist.txt", std::string("\xFE\xFF\0o\0k\0.\0t\0r\0k\0\r\0\n", 18)}},
         {},
         1,
         {"trap: the list is UTF-16: a run would take its bytes, NUL bytes and all, as names"},
         {},
         "checked 1 entry: 1 failure, 1 trap, no junction, no touch, no near miss; a run would "
         "stop at entry 1 with exit status 43"},
        {"records that look like comments",
         {{"trklist.txt", "#ok.trk\n  ;ok.trk\n"}, {"#ok.trk", kOneTrack}, {";ok.trk", kOneTrack}},
         {},
         1,
         {"trap: entry 1 #ok.trk looks like a comment: a run would take it as a file name",
          "trap: entry 2 ;ok.trk looks like a comment: a run would take it as a file name"},
         {},
         "checked 2 entries: no failure, 2 traps, no junction, no touch, 2 near misses; a run "
         "would "
         "end with exit status 0"},
        {"a name with a tab",
         {{"trklist.txt", "ok\t.trk\n"}, {"ok\t.trk", kOneTrack}},
         {},
         1,
         {"trap: entry 1 ok<tab>.trk holds a tab: a run would keep it in the name"},
         {},
         "checked 1 entry: no failure, 1 trap, no junction, no touch, 1 near miss; a run would "
         "end with exit status 0"},
        {"a name over 80 columns",
         {{"trklist.txt", cutName + "\n"}, {cutName.substr(0, 80), kOneTrack}},
         {},
         1,
         {"trap: entry 1 " + cutName.substr(0, 80) +
          " goes on after column 80: a run would cut the name there"},
         {},
         "checked 1 entry: no failure, 1 trap, no junction, no touch, 1 near miss; a run would "
         "end with exit status 0"},
        // Trimmed off a name all the same, NUL bytes and blanks after column 80 change nothing.
        {"NUL bytes and blanks after column 80",
         {{"trklist.txt", cutName.substr(0, 80) + std::string("\0 \0  ", 5) + "\n"},
          {cutName.substr(0, 80), kOneTrack}},
         {},
         0,
         {},
         {},
         "checked 1 entry: no failure, no trap, no junction, no touch, 1 near miss; a run would "
         "end with exit status 0"},
        {"many entries write the same output",
         {{"trklist.txt", repeated("ok.trk\n", 12)}, {"ok.trk", kOneTrack}},
         {},
         1,
         {"trap: entries 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 2 more write the same ok_conn.trk: a "
          "run would keep entry 12's"},
         {},
         "checked 12 entries: no failure, 1 trap, no junction, no touch, 12 near misses; a run "
         "would "
         "end with exit status 0"},
        {"ten entries write the same output",
         {{"trklist.txt", repeated("ok.trk\n", 10)}, {"ok.trk", kOneTrack}},
         {},
         1,
         {"trap: entries 1, 2, 3, 4, 5, 6, 7, 8, 9 and 10 write the same ok_conn.trk: a run would "
          "keep entry 10's"},
         {},
         "checked 10 entries: no failure, 1 trap, no junction, no touch, 10 near misses; a run "
         "would "
         "end with exit status 0"},
        // The bytes before a NUL byte name an output, but a run opens no name with a NUL
        // byte: it fails there, and no trap ties the two entries.
        {"a name with a NUL byte after the name of an output",
         {{"trklist.txt", std::string("ok.trk\nok_conn.trk\0x.trk\n", 25)}, {"ok.trk", kOneTrack}},
         {},
         1,
         {},
         {},
         "checked 2 entries: 1 failure, no trap, no junction, no touch, 1 near miss; a run would "
         "stop at entry 2 with exit status 43"},
        // One past the entries a trap shows: the one left is counted, not dropped.
        {"eleven entries write the same output",
         {{"trklist.txt", repeated("ok.trk\n", 11)}, {"ok.trk", kOneTrack}},
         {},
         1,
         {"trap: entries 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 1 more write the same ok_conn.trk: a "
          "run would keep entry 11's"},
         {},
         "checked 11 entries: no failure, 1 trap, no junction, no touch, 11 near misses; a run "
         "would end with exit status 0"},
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
         {"trap: entry 1 ok.gone.trk does not exist: a run would create it empty and fail with 24"},
         {"entry 3 ok.trk: 1 track (largest 2 points), 1 chain -> ok_conn.trk (only if a run went "
          "on after entry 1)"},
         "checked 4 entries: 3 failures, 1 trap, no junction, no touch, 3 near misses; a run would "
         "stop at entry 1 with exit status 24"},
        // The bytes are taken as they stand here; the Windows build has a trap of its own.
        {"a UTF-8 list",
         {{"trklist.txt", "caf\xC3\xA9.trk\n"}, {"caf\xC3\xA9.trk", kOneTrack}},
         {},
         0,
         {},
         {},
         "checked 1 entry: no failure, no trap, no junction, no touch, 1 near miss; a run would "
         "end with exit status 0"},
        {"a header item takes a track's first record",
         {{"trklist.txt", "ok.trk\n"}, {"ok.trk", "a\nb\nc\nH  ONE\nT  NA\nH  TWO\nT  NB\n"}},
         {},
         1,
         {"trap: entry 1 ok.trk has a header item in an \"H\" or \"T  N\" record: a run would lose "
          "that track or point"},
         {"entry 1 ok.trk: 1 track (largest 1 point), 1 chain -> ok_conn.trk"},
         "checked 1 entry: no failure, 1 trap, no junction, no touch, no near miss; a run would "
         "end with exit status 0"},
        {"a track file without tracks",
         {{"trklist.txt", "ok.trk\n"}, {"ok.trk", trackFile({})}},
         {},
         1,
         {"trap: entry 1 ok.trk holds no track: its output would hold no point"},
         {"entry 1 ok.trk: 0 tracks (largest 0 points), 1 chain -> ok_conn.trk"},
         "checked 1 entry: no failure, 1 trap, no junction, no touch, no near miss; a run would "
         "end with exit status 0"},
        {"a FIFO and a device as track files",
         {{"trklist.txt", "pipe.trk\n/dev/zero\n"}},
         [](const TempDir& dir) {
             ASSERT_EQ(::mkfifo((dir.path() / "pipe.trk").c_str(), 0666), 0);
         },
         1,
         {"trap: entry 1 pipe.trk is a FIFO or a device: the check cannot tell what a run would "
          "read"},
         {"entry 1 pipe.trk: a run would open the FIFO pipe.trk here and wait for its other end; "
          "the check cannot tell what follows",
          "entry 2 /dev/zero: not foreseen"},
         "checked 2 entries: no failure, 1 trap, no junction, no touch, no near miss; a run would "
         "wait on the FIFO pipe.trk at entry 1: "
         "the check cannot tell what follows (1 entry not foreseen)"},
        {"a device as a track file",
         {{"trklist.txt", "ok.trk\n/dev/zero\nok.trk\n"}, {"ok.trk", kOneTrack}},
         {},
         1,
         // Entry 3 is not foreseen: it counts as no writer of ok_conn.trk.
         {"trap: entry 2 /dev/zero is a FIFO or a device: the check cannot tell what a run would "
          "read"},
         {"entry 2 /dev/zero: a run would open the device /dev/zero here; the check cannot tell "
          "what follows",
          "entry 3 ok.trk: not foreseen"},
         "checked 3 entries: no failure, 1 trap, no junction, no touch, 1 near miss; a run would "
         "open the device /dev/zero at entry "
         "2: the check cannot tell what follows (1 entry not foreseen)"},
        // Opened for writing, a FIFO without a reader would hold the check up for good.
        {"a FIFO as an output is named, not opened",
         {{"trklist.txt", "ok.trk\n"}, {"ok.trk", kOneTrack}},
         [](const TempDir& dir) {
             ASSERT_EQ(::mkfifo((dir.path() / "ok_conn.trk").c_str(), 0666), 0);
         },
         1,
         {},
         {"entry 1 ok.trk: a run would open the FIFO ok_conn.trk here and wait for its other end; "
          "the check cannot tell what follows"},
         "checked 1 entry: no failure, no trap, no junction, no touch, 1 near miss; a run would "
         "wait on the FIFO ok_conn.trk at entry "
         "1: the check cannot tell what follows"},
        {"a limit, and the check goes on",
         {{"trklist.txt", "big.trk\nok.trk\n"},
          {"big.trk", tooManyTracks()},
          {"ok.trk", kOneTrack}},
         {},
         1,
         {},
         {"entry 1 big.trk: a run would stop here at the limit of 1999 tracks per file (exit "
          "status 3)",
          "entry 2 ok.trk: 1 track (largest 2 points), 1 chain -> ok_conn.trk (only if a run went "
          "on after entry 1)"},
         "checked 2 entries: 1 failure, no trap, no junction, no touch, 1 near miss; a run would "
         "stop at entry 1 with exit status 3"},
        {"failures, and the check goes on",
         {{"trklist.txt", "long.trk\nsub.d\nx" + longBase.substr(0, 73) + ".trk\nok.trk\n"},
          {"long.trk", "a\n" + std::string(2050, 'v') + "\nc\nd\n"},
          {"sub.d/keep", ""},
          {"x" + longBase.substr(0, 73) + ".trk", kOneTrack},
          {"ok.trk", kOneTrack}},
         {},
         1,
         {"trap: entry 3 x" + longBase.substr(0, 73) + ".trk would leave an empty file x" +
          longBase.substr(0, 73) +
          "_conn.: a run would create it, then fail with 66 (the base leaves no room for the "
          "title's number)"},
         {"entry 1 long.trk: a run would fail here: kestro: severe (59): list-directed I/O syntax "
          "error, unit 20, file @/long.trk",
          "entry 2 sub.d: a run would fail here: kestro: severe (30): open failure, unit 20, file "
          "@/sub.d (system: Is a directory) (only if a run went on after entry 1)",
          "entry 3 x" + longBase.substr(0, 73) + ".trk: 1 track (largest 2 points), 1 chain -> x" +
              longBase.substr(0, 73) +
              "_conn.; a run would fail here: kestro: severe (66): output statement overflows "
              "record, unit -5, file Internal Formatted Write (only if a run went on after entry "
              "1)",
          "entry 4 ok.trk: 1 track (largest 2 points), 1 chain -> ok_conn.trk (only if a run went "
          "on after entry 1)"},
         "checked 4 entries: 3 failures, 1 trap, no junction, no touch, 2 near misses; a run would "
         "stop at entry 1 with exit status 59"},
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
         "checked 1 entry: 1 failure, no trap, no note, no junction, no touch, 1 near miss; a run "
         "would stop at entry 1 with exit status 66",
         {"-v", "--check"}},
        {"an output that is a folder",
         {{"trklist.txt", "ok.trk\n"}, {"ok.trk", kOneTrack}, {"ok_conn.trk/keep", ""}},
         {},
         1,
         {},
         {"entry 1 ok.trk: 1 track (largest 2 points), 1 chain -> ok_conn.trk; a run would fail "
          "here: kestro: severe (30): open failure, unit 30, file @/ok_conn.trk (system: Is a "
          "directory)"},
         "checked 1 entry: 1 failure, no trap, no junction, no touch, 1 near miss; a run would "
         "stop at entry 1 with exit status 30"},
        {"existing outputs are notes with -v, and change nothing",
         {{"trklist.txt", "ok.trk\n"}, {"ok.trk", kOneTrack}, {"ok_conn.trk", "old output\n"}},
         {},
         0,
         {},
         {kOkLine, "note: entry 1 would replace the existing file ok_conn.trk"},
         "checked 1 entry: no failure, no trap, 1 note, no junction, no touch, 1 near miss; a run "
         "would end with exit status 0",
         {"-v", "--check"}},
        // A note tells of a file on the disk before the run, once: what a later entry replaces
        // is an earlier entry's output, which the trap tells.
        {"an output that an earlier entry writes is no existing file",
         {{"trklist.txt", "ok.trk\nok.trk\n"}, {"ok.trk", kOneTrack}},
         {},
         1,
         {"trap: entries 1 and 2 write the same ok_conn.trk: a run would keep entry 2's"},
         {},
         "checked 2 entries: no failure, 1 trap, no note, no junction, no touch, 2 near misses; a "
         "run would end with exit status 0",
         {"-v", "--check"}},
        {"an existing output written twice is one note",
         {{"trklist.txt", "ok.trk\nok.trk\n"},
          {"ok.trk", kOneTrack},
          {"ok_conn.trk", "old output\n"}},
         {},
         1,
         {"trap: entries 1 and 2 write the same ok_conn.trk: a run would keep entry 2's"},
         {"note: entry 1 would replace the existing file ok_conn.trk"},
         "checked 2 entries: no failure, 1 trap, 1 note, no junction, no touch, 2 near misses; a "
         "run would end with exit status 0",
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
        EXPECT_EQ(linesStartingWith(lines, "trap: "), traps) << c.name;
        for (const std::string& line : c.lines) {
            EXPECT_NE(std::find(lines.begin(), lines.end(),
                                asOnThisPlatform(withDirectory(line, dir.str()))),
                      lines.end())
                << c.name << ": no line " << line << "\n"
                << visible(run.out);
        }
        EXPECT_EQ(lines.empty() ? "" : lines.back(), c.summary) << c.name;
        EXPECT_EQ(folderState(dir), before) << c.name;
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
        "trap: trklist.txt does not exist: a run would create it empty and handle no entry";
    const std::string summary =
        "checked 0 entries: no failure, 1 trap, no junction, no touch, no near miss; a run would "
        "end with exit status 0";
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
    }
    // The run itself names no other file: it creates the list and ends with 0.
    TempDir dir;
    dir.write("trklist.txt.txt", "ridge.trk\n");
    const ToolResult run = runTool(dir.path());
    EXPECT_EQ(run.out, "READING DATA...\r\n");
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
        visible("entry 1 top.trk: 5 tracks (largest 3 points), 2 chains -> top_conn.trk\r\n"
                "entry 2 top.v2.trk: 5 tracks (largest 3 points), 2 chains -> top_conn.trk\r\n"
                "entry 3 bare.trk: 0 tracks (largest 0 points), 1 chain -> bare_conn.trk\r\n"
                "trap: entries 1 and 2 write the same top_conn.trk: a run would keep entry "
                "2's\r\n"
                "trap: entry 3 bare.trk holds no track: its output would hold no point\r\n"
                "checked 3 entries: no failure, 2 traps, no junction, no touch, no near miss; a "
                "run would end with exit status 0"
                "\r\n"));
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
        EXPECT_EQ(linesStartingWith(lines, "entry 2 "),
                  std::vector<std::string>{"entry 2 " + name + ": a run would create " + name +
                                           " here, on a file system of the system's own, which "
                                           "decides such a create itself; the check cannot tell "
                                           "what follows"})
            << visible(check.out);
        EXPECT_EQ(lines.empty() ? "" : lines.back(),
                  "checked 3 entries: no failure, no trap, no junction, no touch, 1 near miss; a "
                  "run would create " +
                      name +
                      " on a file system of the system's own at entry 2: the check cannot tell "
                      "what follows (1 entry not foreseen)");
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
        const std::vector<std::string> lines = checkLines(check.out);
        const std::vector<std::string> traps = linesStartingWith(lines, "trap: ");
        if (!c.trap) {
            EXPECT_EQ(traps, std::vector<std::string>{}) << c.name;
            EXPECT_EQ(run.status, 0) << c.name << "\n" << run.err;
            continue;
        }
        // What a run adds: the files the check's -v names, in whole blocks.
        std::int64_t added = 0;
        static const std::regex kFileLine(R"(file [^:]+: (\d+) bytes, CRC-32 [0-9a-f]{8})");
        for (const std::string& line : lines) {
            std::smatch match;
            if (std::regex_match(line, match, kFileLine)) {
                const std::int64_t length = std::stoll(match[1]);
                added +=
                    (length + checked.blockSize() - 1) / checked.blockSize() * checked.blockSize();
            }
        }
        EXPECT_EQ(traps,
                  std::vector<std::string>{"trap: a_conn.trk may fail with 38: the file "
                                           "system has " +
                                           std::to_string(freeBefore) +
                                           " bytes free now, a run adds " + std::to_string(added)})
            << c.name << "\n"
            << visible(check.out);
        EXPECT_GT(added, freeBefore) << c.name;
        EXPECT_EQ(check.status, 1) << c.name;
        EXPECT_EQ(run.status, 38) << c.name << "\n" << run.err;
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
            "entry 1 secret.trk: a run would fail here: kestro: severe (9): permission to access "
            "file denied, unit 20, file @/secret.trk (system: " +
                std::string(kToolUnderWine ? "Access denied." : "Permission denied") +
                ")\r\nentry 2 "
                "ro.trk: 1 track (largest 2 points), 1 chain -> ro_conn.trk; a run would fail "
                "here: "
                "kestro: severe (47): write to READONLY file, unit 30, file "
                "@/ro_conn.trk (only if a run went on after entry 1)\r\n"
                "near: entry 2 ro.trk: first of 1 and last of 1 differ in 1 column: 5: A/B\r\n"
                "checked 2 "
                "entries: 2 failures, no trap, no junction, no touch, 1 near miss; a run would "
                "stop at "
                "entry 1 with exit status 9\r\n",
            dir.str())));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(folderState(dir), before);
}

// What a check tells of one entry, or what a run did with it.
struct EntryCounts {
    int tracks = 0;
    int maxPoints = 0;
    int chains = 0;
    std::string outputName;

    bool operator==(const EntryCounts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const EntryCounts& counts) {
    return out << counts.tracks << " tracks, " << counts.maxPoints << " points, " << counts.chains
               << " chains -> " << counts.outputName;
}

std::vector<EntryCounts> countsFromCheck(const std::string& out) {
    static const std::regex kEntryLine(
        R"(entry \d+ .*: (\d+) tracks? \(largest (\d+) points?\), (\d+) chains? -> (.*))");
    std::vector<EntryCounts> counts;
    for (const std::string& line : linesStartingWith(checkLines(out), "entry ")) {
        std::smatch match;
        EXPECT_TRUE(std::regex_match(line, match, kEntryLine)) << line;
        counts.push_back({std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3]), match[4]});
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

// From a run's console (the summary line and the output name line of every entry) and the
// output files it wrote.
std::vector<EntryCounts> countsFromRun(const std::string& out, const TempDir& dir) {
    constexpr std::size_t kShownName = 40;
    constexpr std::size_t kNowConnecting = 19;
    std::vector<EntryCounts> counts;
    const std::vector<std::string> lines = checkLines(out);
    for (std::size_t at = 1; at + 1 < lines.size(); at += 3) {
        EntryCounts entry;
        std::istringstream summary(lines[at].substr(kShownName));
        std::string words;
        summary >> entry.tracks >> words >> words >> words >> entry.maxPoints;
        const std::string name = lines[at + 1].substr(kNowConnecting);
        entry.outputName = name.substr(0, name.find_last_not_of(' ') + 1);
        entry.chains = chainsIn(dir.read(entry.outputName));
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

// "file NAME: LENGTH bytes, CRC-32 HEX" for every file of `dir` that is not in `before` as it
// is there: what a check with -v tells of the files a run creates or changes, in name order.
std::vector<std::string> changedFileLines(const TempDir& dir,
                                          const std::map<std::string, std::string>& before) {
    std::vector<std::string> lines;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        const std::string bytes = dir.read(name);
        if (const auto old = before.find(name); old == before.end() || old->second != bytes) {
            char crc[9];
            std::snprintf(crc, sizeof crc, "%08x", crc32Of(bytes));
            lines.push_back("file " + name + ": " + std::to_string(bytes.size()) +
                            " bytes, CRC-32 " + crc);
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
    std::vector<std::string> toldFiles = linesStartingWith(checkLines(check.out), "file ");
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
    static const std::regex kSummary(
        R"(checked \d+ entr(y|ies): .*; a run would (end with exit status (\d+)|stop at entry )"
        R"((\d+) with exit status (\d+)|end before its first entry with exit status (\d+)))");
    const std::vector<std::string> lines = checkLines(out);
    RunEnd end;
    std::smatch match;
    if (lines.empty() || !std::regex_match(lines.back(), match, kSummary)) {
        ADD_FAILURE() << "no summary line:\n" << visible(out);
        return end;
    }
    if (match[3].matched) {
        end.status = std::stoi(match[3]);
    } else if (match[4].matched) {
        end.entry = std::stoi(match[4]);
        end.status = std::stoi(match[5]);
    } else {
        end.status = std::stoi(match[6]);
    }
    // The failure a run would meet, from the line of the entry it stops at.
    const std::string prefix =
        end.entry == 0 ? std::string("trklist.txt: ") : "entry " + std::to_string(end.entry) + " ";
    constexpr std::string_view kFailsHere = "fail here: ";
    constexpr std::string_view kFailsBefore = "fail before its first entry: ";
    for (const std::string& line : linesStartingWith(lines, prefix)) {
        std::size_t at = line.find(kFailsHere);
        at = at != std::string::npos ? at + kFailsHere.size() : line.find(kFailsBefore);
        if (at == std::string::npos) {
            continue;
        }
        at += line.compare(at, kFailsBefore.size(), kFailsBefore) == 0 ? kFailsBefore.size() : 0;
        end.report = line.substr(at, line.find(" (system: ", at) - at);
    }
    return end;
}

RunEnd actualEnd(const ToolResult& run) {
    RunEnd end;
    end.status = run.status;
    if (run.status != 0) {
        // The entry being handled when the run stopped: the last one whose progress line shows.
        for (std::size_t at = run.out.find(kProgressLine); at != std::string::npos;
             at = run.out.find(kProgressLine, at + 1)) {
            ++end.entry;
        }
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
                  "trklist.txt: a run would fail before its first entry: kestro: severe (9): "
                  "permission to access file denied, unit 10, file @/ro/trklist.txt (system: "
                  "Permission denied)\r\nchecked 0 entries: 1 failure, no trap, no junction, no "
                  "touch, no near miss; a run would end before its first entry with exit status "
                  "9\r\n",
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
    const std::vector<std::string> lines = checkLines(check.out);
    EXPECT_EQ(check.err, "");
    EXPECT_TRUE(linesStartingWith(lines, "entry 121 ") ==
                std::vector<std::string>{
                    "entry 121 ok.trk: 1 track (largest 2 points), 1 chain -> ok_conn.trk (only if "
                    "a run went on after entry 1)"})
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
    std::size_t handled = 0;
    for (std::size_t at = run.out.find(" NOW CONNECTING TO "); at != std::string::npos;
         at = run.out.find(" NOW CONNECTING TO ", at + 1)) {
        ++handled;
    }
    EXPECT_EQ(handled, 100000U);
    const std::vector<std::string> lines = checkLines(check.out);
    ASSERT_GE(lines.size(), 2U);
    EXPECT_EQ(lines[lines.size() - 2],
              "trap: the list goes on after entry 100000: 1 record that a run would never handle");
    EXPECT_EQ(lines.back(),
              "checked " + std::to_string(handled) +
                  " entries: no failure, 2 traps, no junction, no touch, 100000 near misses; a run "
                  "would "
                  "end with exit status 0");
    EXPECT_EQ(foretoldEnd(check.out), actualEnd(run));
}

// A forecast that ends at the last entry a run handles, or just before it: no record past that
// entry is named as not foreseen, and one past it is still a record a run never handles.
TEST(CheckTest, ForecastThatEndsAtTheLastEntryARunHandles) {
    KESTRO_LINUX_ONLY("a FIFO and /dev/null; under Wine a check of 100,000 entries takes minutes");
    const std::string farEnds = trackFile({{std::string(10, 'A'), std::string(10, 'Z')}});
    const std::string beyond =
        "trap: the list goes on after entry 100000: 1 record that a run would never handle";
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
         {"entry 100000 f.trk: a run would open the FIFO f.trk here and wait for its other end; "
          "the check cannot tell what follows",
          "trap: entries 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 99989 more write the same ok_conn.trk: "
          "a run would keep entry 99999's",
          "trap: entry 100000 f.trk is a FIFO or a device: the check cannot tell what a run would "
          "read",
          beyond,
          "checked 100000 entries: no failure, 3 traps, no junction, no touch, no near miss; a run "
          "would wait on the FIFO f.trk at entry 100000: the check cannot tell what follows"}},
        {"a device just before the last entry, and one record more",
         99998,
         "/dev/null\nok.trk\nok.trk\n",
         {"entry 99999 /dev/null: a run would open the device /dev/null here; the check cannot "
          "tell what follows",
          "entry 100000 ok.trk: not foreseen",
          "trap: entries 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 99988 more write the same ok_conn.trk: "
          "a run would keep entry 99998's",
          "trap: entry 99999 /dev/null is a FIFO or a device: the check cannot tell what a run "
          "would read",
          beyond,
          "checked 100000 entries: no failure, 3 traps, no junction, no touch, no near miss; a run "
          "would open the device /dev/null at entry 99999: the check cannot tell what follows (1 "
          "entry not foreseen)"}},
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
