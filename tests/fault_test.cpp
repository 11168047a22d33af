// Faults from the folders users run the tool in, end to end: lists that name themselves, very
// long lines, too little memory, odd bytes inside records, FIFOs, and outputs that go away or
// fill up. Each run ends with its exact report or does its job, and keeps what it wrote before.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/console_forms.h"
#include "support/tool_run.h"
#include "support/track_text.h"

namespace kestro::testing {
namespace {

namespace fs = std::filesystem;

constexpr unsigned long long kMebibyte = 1024 * 1024;

const std::string kOneTrack = trackFile({{"A", "B"}});

// Point names "0", "1", ... for a track of `count` points.
std::vector<std::string> numberedPoints(int count) {
    std::vector<std::string> names;
    for (int p = 0; p < count; ++p) {
        names.push_back(std::to_string(p));
    }
    return names;
}

std::string okOutput(std::string_view base) {
    return chainBlock(std::string(base) + "(00000)", {"A", "B"});
}

// The run handled the list entry ok.trk first, kept its output, then printed `outAfterOk` and
// ended with the report `err` (@ for the working directory) and `status`.
void expectEndAfterOk(const ToolResult& run, const TempDir& dir, const std::string& outAfterOk,
                      const std::string& err, int status) {
    EXPECT_EQ(visible(run.out), visible(entryLines("ok.trk", 1, 2, "ok_conn.trk") + outAfterOk));
    EXPECT_TRUE(sameReport(run.err, withDirectory(err, dir.str())));
    EXPECT_EQ(run.status, status);
    EXPECT_EQ(dir.read("ok_conn.trk"), okOutput("ok"));
}

// A run over a folder of small files: what it prints, its status and the files it leaves.
struct RunCase {
    std::string name;
    std::map<std::string, std::string> files;  // trklist.txt included
    std::string expectedOut;
    std::string expectedErr;  // with @ for the working directory
    int status;
    std::map<std::string, std::string> expectedFiles;  // every file of the folder afterwards
};

void checkRun(const RunCase& c) {
    TempDir dir;
    for (const auto& [name, bytes] : c.files) {
        dir.write(name, bytes);
    }
    const ToolResult run = runTool(dir.path());
    EXPECT_EQ(visible(run.out), visible(c.expectedOut)) << c.name;
    EXPECT_TRUE(sameReport(run.err, withDirectory(c.expectedErr, dir.str()))) << c.name;
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(dir.files(), c.expectedFiles) << c.name;
}

TEST(FaultTest, ListEntryNamingTheListFileReadsItAsATrackFile) {
    const std::string onlyItself = "trklist.txt\n";
    // Its four records are the four header items, and no data record follows.
    const std::string itselfThenEntries = "trklist.txt\nok.trk\nok.trk\nok.trk\n";
    const RunCase cases[] = {
        {"the list's one record is a header item, then the file ends",
         {{"trklist.txt", onlyItself}},
         std::string(kProgressLine) + runNameField("trklist.txt"),
         "kestro: severe (24): end-of-file during read, unit 20, file @/trklist.txt\r\r\n",
         24,
         {{"trklist.txt", onlyItself}}},
        {"a list of four records is a track file without tracks",
         {{"trklist.txt", itselfThenEntries}, {"ok.trk", kOneTrack}},
         entryLines("trklist.txt", 0, 0, "trklist_conn.trk") +
             entryLines("ok.trk", 1, 2, "ok_conn.trk") + entryLines("ok.trk", 1, 2, "ok_conn.trk") +
             entryLines("ok.trk", 1, 2, "ok_conn.trk") + std::string(kProgressLine),
         "",
         0,
         {{"trklist.txt", itselfThenEntries},
          {"ok.trk", kOneTrack},
          {"ok_conn.trk", okOutput("ok")},
          {"trklist_conn.trk", chainBlock("trklist(00000)", {})}}},
    };
    for (const RunCase& c : cases) {
        checkRun(c);
    }
}

TEST(FaultTest, TitleWithoutRoomForItsNumberTextLeavesANewOutputFileEmpty) {
    const std::string base(74, 'b');
    // The output name, cut at column 80, ends in a dot, which Windows trims from a file's name.
    const std::string outputFile = base + (kToolUnderWine ? "_conn" : "_conn.");
    const std::string list = "ok.trk\n" + base + ".trk\n";
    checkRun({"the output is opened, then the title fails before any record",
              {{"trklist.txt", list}, {"ok.trk", kOneTrack}, {base + ".trk", kOneTrack}},
              entryLines("ok.trk", 1, 2, "ok_conn.trk") +
                  entryLines(base + ".trk", 1, 2, base + "_conn."),
              "kestro: severe (66): output statement overflows record, unit -5, file Internal "
              "Formatted Write\r\r\n",
              66,
              {{"trklist.txt", list},
               {"ok.trk", kOneTrack},
               {base + ".trk", kOneTrack},
               {"ok_conn.trk", okOutput("ok")},
               {outputFile, ""}}});
}

TEST(FaultTest, TrackFileTheSystemCannotReadFails39) {
    // The tool's own memory file opens for reading and writing, and its first byte, at address
    // 0, gives an input/output error.
    const std::string list = "ok.trk\n/proc/self/mem\nnever.trk\n";
    checkRun({"a read error",
              {{"trklist.txt", list}, {"ok.trk", kOneTrack}},
              entryLines("ok.trk", 1, 2, "ok_conn.trk") + std::string(kProgressLine) +
                  runNameField("/proc/self/mem"),
              // Under Wine too (Wine reads the Linux file); the name rooted at "/" gets the
              // working folder's drive there.
              "kestro: Input/output error\r\n"
              "kestro: severe (39): error during read, unit 20, file " +
                  std::string(kToolUnderWine ? "Z:" : "") + "/proc/self/mem\r\r\n",
              39,
              {{"trklist.txt", list}, {"ok.trk", kOneTrack}, {"ok_conn.trk", okOutput("ok")}}});
}

TEST(FaultTest, NulCrAndCtrlZBytesInsideRecordsAreKeptAsBytes) {
    using namespace std::string_literals;
    // Point names after "T  N": a NUL, a lone CR and a Ctrl-Z inside; a CR kept before the CR
    // LF; a Ctrl-Z that is not alone on its record.
    const std::string inside = "\0a\rb\x1a"s;
    const std::string header = "TRACK\x1a\x1a\r\nV\r2\r\n'q\0uoted'\r\n1,2,3\r\n"s;
    const std::string odd = header + "H\r\nT  N" + inside + "\r\nT  NB\r\r\n\x1a x\r\n" +
                            "H\r\nT  NB\r\r\nT  N\x1a\n" +
                            // Ctrl-Z alone ends the file: the track after it is never read.
                            "\x1a\r\nH\r\nT  NZ\r\n";
    const std::string oddOutput = chainBlock("odd(00000)", {inside, "B\r", "\x1a"});
    const std::string nulName = "odd.trk\0\0"s;
    const RunCase cases[] = {
        {"point records keep every byte",
         {{"trklist.txt", "odd.trk\n"}, {"odd.trk", odd}},
         entryLines("odd.trk", 2, 2, "odd_conn.trk") + std::string(kProgressLine),
         "",
         0,
         {{"trklist.txt", "odd.trk\n"}, {"odd.trk", odd}, {"odd_conn.trk", oddOutput}}},
        {"NUL bytes after a list name are not part of it",
         {{"trklist.txt", nulName + "\r\n"}, {"odd.trk", odd}},
         entryLines(nulName, 2, 2, "odd_conn.trk") + std::string(kProgressLine),
         "",
         0,
         {{"trklist.txt", nulName + "\r\n"}, {"odd.trk", odd}, {"odd_conn.trk", oddOutput}}},
        {"a list record of blanks and NUL bytes alone is a blank name",
         {{"trklist.txt", "ok.trk\n \0\0\0\n"s}, {"ok.trk", kOneTrack}},
         entryLines("ok.trk", 1, 2, "ok_conn.trk") + std::string(kProgressLine) +
             runNameField(" \0\0\0"s),
         "kestro: No such file or directory\r\n"
         "kestro: severe (29): file not found, unit 20, file \r\r\n",
         29,
         {{"trklist.txt", "ok.trk\n \0\0\0\n"s},
          {"ok.trk", kOneTrack},
          {"ok_conn.trk", okOutput("ok")}}},
    };
    for (const RunCase& c : cases) {
        checkRun(c);
    }
}

TEST(FaultTest, LinesOf64MiBAreTakenWholeAndCutToTheirColumns) {
    const std::string filler(64 * kMebibyte, 'x');
    const std::string blanks(64 * kMebibyte, ' ');
    struct Case {
        std::string name;
        std::string list;
        std::string longTrackFile;  // long.trk
        std::string expectedOut;
        std::string longOutput;  // long_conn.trk
    };
    const Case cases[] = {
        {"a point record of a track file", "long.trk\nok.trk\n",
         trackFile({{"A"}}) + "T  NB" + filler + "\r\nT  NC\r\n",
         entryLines("long.trk", 1, 3, "long_conn.trk") + entryLines("ok.trk", 1, 2, "ok_conn.trk") +
             std::string(kProgressLine),
         chainBlock("long(00000)", {"A", std::string("B").append(filler, 0, 115), "C"})},
        {"a list record, whose name ends in blanks",
         std::string("long.trk").append(blanks).append("\nok.trk\n"), trackFile({{"A", "B"}}),
         entryLines("long.trk", 1, 2, "long_conn.trk") + entryLines("ok.trk", 1, 2, "ok_conn.trk") +
             std::string(kProgressLine),
         chainBlock("long(00000)", {"A", "B"})},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("trklist.txt", c.list);
        dir.write("long.trk", c.longTrackFile);
        dir.write("ok.trk", kOneTrack);
        const ToolResult run = runTool(dir.path());
        EXPECT_EQ(visible(run.out), visible(c.expectedOut)) << c.name;
        EXPECT_EQ(run.err, "") << c.name;
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(visible(dir.read("long_conn.trk")), visible(c.longOutput)) << c.name;
        EXPECT_EQ(dir.read("ok_conn.trk"), okOutput("ok")) << c.name;
    }
}

// The address space the tool holds once its tables stand and every unit has been used, measured
// on a run that waits for the writer of a FIFO.
unsigned long long addressSpaceOfARun() {
    TempDir dir;
    dir.write("trklist.txt", "ok.trk\nwait.trk\n");
    dir.write("ok.trk", kOneTrack);
    EXPECT_EQ(::mkfifo((dir.path() / "wait.trk").c_str(), 0666), 0);
    ToolProcess tool(dir.path());
    EXPECT_TRUE(tool.waitForOutput(runNameField("wait.trk")));
    return tool.addressSpace();
}

// Appends `bytes` NUL bytes to the file without writing them: a record longer than memory.
void extendSparse(const TempDir& dir, const std::string& name, unsigned long long bytes) {
    const fs::path file = dir.path() / name;
    fs::resize_file(file, fs::file_size(file) + bytes);
}

TEST(FaultTest, TooLittleMemoryEndsWithItsReportNeverWithASignal) {
    KESTRO_LINUX_ONLY("the address-space limit is Linux's setrlimit");
    if (kAddressSanitizerBuild) {
        GTEST_SKIP() << "AddressSanitizer cannot run under a small address-space limit";
    }
    const unsigned long long held = addressSpaceOfARun();
    struct Case {
        std::string name;
        unsigned long long addressSpaceLimit;
        std::string list;
        std::string longRecordFile;  // extended by a record longer than the limit, or ""
        std::string expectedOut;
        std::string expectedErr;
        int status;
    };
    const std::string ok = entryLines("ok.trk", 1, 2, "ok_conn.trk");
    // The run's tables take some 12 MiB, the point records most of it.
    const Case cases[] = {
        {"no room for the run's tables", held - 6 * kMebibyte, "ok.trk\n", "", "",
         "kestro: severe (41): insufficient virtual memory\r\r\n", 41},
        {"a track file record longer than memory holds", held + 64 * kMebibyte,
         "ok.trk\nlong.trk\nok.trk\n", "long.trk",
         ok + std::string(kProgressLine) + runNameField("long.trk"),
         "kestro: severe (22): input record too long, unit 20, file @/long.trk\r\r\n", 22},
        {"a list record longer than memory holds", held + 64 * kMebibyte, "ok.trk\nlong",
         "trklist.txt", ok + std::string(kProgressLine),
         "kestro: severe (22): input record too long, unit 10, file @/trklist.txt\r\r\n", 22},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("trklist.txt", c.list);
        dir.write("ok.trk", kOneTrack);
        dir.write("long.trk", trackFile({{"A"}}) + "T  NB");
        if (!c.longRecordFile.empty()) {
            extendSparse(dir, c.longRecordFile, 1024 * kMebibyte);
        }
        ToolOptions options;
        options.addressSpaceLimit = c.addressSpaceLimit;
        const ToolResult run = runTool(dir.path(), options);
        EXPECT_EQ(run.signal, 0) << c.name;
        EXPECT_EQ(visible(run.out), visible(c.expectedOut)) << c.name;
        EXPECT_TRUE(sameReport(run.err, withDirectory(c.expectedErr, dir.str()))) << c.name;
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(dir.exists("ok_conn.trk"), c.status != 41) << c.name;
        if (c.status != 41) {
            EXPECT_EQ(dir.read("ok_conn.trk"), okOutput("ok")) << c.name;
        }
        EXPECT_FALSE(dir.exists("long_conn.trk")) << c.name;
    }
}

// Writes `bytes` into the FIFO at `path` once the tool opens it for reading; `beforeClosing`
// runs while the tool still waits for more.
template <typename Action>
void feedFifo(const fs::path& path, std::string_view bytes, Action beforeClosing) {
    std::ofstream writer(path, std::ios::binary);
    writer.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    writer.flush();
    ASSERT_TRUE(writer.good()) << path;
    beforeClosing();
    writer.close();
}

TEST(FifoTest, ListAndTrackFilesThatAreFifosAreReadUntilTheirWriterCloses) {
    KESTRO_LINUX_ONLY("FIFOs are Linux's");
    // More than a pipe holds, so that the tool reads while the test still writes.
    const std::vector<std::string> longTrack = numberedPoints(1000);
    struct Case {
        std::string fifo;
        std::string list;  // when the list is not the FIFO
        std::string fed;
        std::string expectedOut;
    };
    const Case cases[] = {
        {"fifo.trk", "ok.trk\nfifo.trk\nok.trk\n", trackFile({longTrack, {"A", "B"}}),
         entryLines("ok.trk", 1, 2, "ok_conn.trk") +
             entryLines("fifo.trk", 2, 1000, "fifo_conn.trk") +
             entryLines("ok.trk", 1, 2, "ok_conn.trk") + std::string(kProgressLine)},
        {"trklist.txt", "", "ok.trk\nfifo.trk\n",
         entryLines("ok.trk", 1, 2, "ok_conn.trk") +
             entryLines("fifo.trk", 2, 1000, "fifo_conn.trk") + std::string(kProgressLine)},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("ok.trk", kOneTrack);
        if (c.fifo != "trklist.txt") {
            dir.write("trklist.txt", c.list);
        } else {
            dir.write("fifo.trk", trackFile({longTrack, {"A", "B"}}));
        }
        ASSERT_EQ(::mkfifo((dir.path() / c.fifo).c_str(), 0666), 0);
        ToolProcess tool(dir.path());
        feedFifo(dir.path() / c.fifo, c.fed, [] {});
        const ToolResult run = tool.finish();
        EXPECT_EQ(visible(run.out), visible(c.expectedOut)) << c.fifo;
        EXPECT_EQ(run.err, "") << c.fifo;
        EXPECT_EQ(run.status, 0) << c.fifo;
        EXPECT_EQ(dir.read("ok_conn.trk"), okOutput("ok")) << c.fifo;
        EXPECT_EQ(dir.read("fifo_conn.trk"),
                  chainBlock("fifo(00000)", longTrack) + chainBlock("fifo(00000)", {"A", "B"}))
            << c.fifo;
    }
}

TEST(FifoTest, OutputFolderThatGoesAwayWhileTheTrackFileIsReadFails29) {
    KESTRO_LINUX_ONLY("FIFOs are Linux's");
    TempDir dir;
    dir.write("trklist.txt", "ok.trk\nsub/t.trk\nnever.trk\n");
    dir.write("ok.trk", kOneTrack);
    fs::create_directory(dir.path() / "sub");
    ASSERT_EQ(::mkfifo((dir.path() / "sub/t.trk").c_str(), 0666), 0);
    ToolProcess tool(dir.path());
    // The folder is moved away before the tool sees the end of the track file, so the output
    // that the tool opens next has no folder.
    feedFifo(dir.path() / "sub/t.trk", kOneTrack,
             [&] { fs::rename(dir.path() / "sub", dir.path() / "moved"); });
    const ToolResult run = tool.finish();
    expectEndAfterOk(run, dir, entryLines("sub/t.trk", 1, 2, "sub/t_conn.trk"),
                     "kestro: No such file or directory\r\nkestro: severe (29): file not found, "
                     "unit 30, file @/sub/t_conn.trk\r\r\n",
                     29);
    EXPECT_FALSE(dir.exists("sub"));
    EXPECT_FALSE(dir.exists("never.trk"));
}

TEST(FifoTest, OutputFifoWhoseReaderGoesAwayFails38) {
    KESTRO_LINUX_ONLY("FIFOs are Linux's");
    TempDir dir;
    // Output of more than a pipe holds: the tool is still writing when the reader goes.
    const std::vector<std::string> points = numberedPoints(1999);
    dir.write("trklist.txt", "ok.trk\nbig.trk\nok.trk\n");
    dir.write("ok.trk", kOneTrack);
    dir.write("big.trk", trackFile({points}));
    ASSERT_EQ(::mkfifo((dir.path() / "big_conn.trk").c_str(), 0666), 0);
    ToolProcess tool(dir.path());
    const int reader = ::open((dir.path() / "big_conn.trk").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ::close(reader);
    const ToolResult run = tool.finish();
    expectEndAfterOk(run, dir, entryLines("big.trk", 1, 1999, "big_conn.trk"),
                     "kestro: Broken pipe\r\nkestro: severe (38): error during write, unit 30, "
                     "file @/big_conn.trk\r\r\n",
                     38);
}

TEST(FaultTest, DiskFillingUpInsideAnOutputFileFails38AndKeepsWhatWasWritten) {
    KESTRO_LINUX_ONLY("the file size limit is Linux's setrlimit");
    const std::vector<std::string> points = numberedPoints(20);
    const std::string bigOutput = chainBlock("big(00000)", points);
    const std::string okLines = entryLines("ok.trk", 1, 2, "ok_conn.trk");
    struct Case {
        std::string name;
        std::size_t room;  // bytes a file may hold
        std::string list;
        std::string expectedOut;  // before the lines of big.trk
        bool okHandled;
    };
    const Case cases[] = {
        {"room for ok_conn.trk, not for big_conn.trk: a record in the middle is cut", 1000,
         "ok.trk\nbig.trk\nnever.trk\n", okLines, true},
        {"the first record is cut: the old bytes after it go all the same", 1,
         "big.trk\nnever.trk\n", "", false},
        {"an earlier entry's output that the failing entry writes again is cut too", 1000,
         "big.ok.trk\nbig.trk\nnever.trk\n", entryLines("big.ok.trk", 1, 2, "big_conn.trk"), false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("trklist.txt", c.list);
        dir.write("ok.trk", kOneTrack);
        dir.write("big.ok.trk", kOneTrack);
        dir.write("big.trk", trackFile({points}));
        dir.write("big_conn.trk", std::string(5000, 'o'));
        ToolOptions options;
        options.fileSizeLimit = c.room;
        const ToolResult run = runTool(dir.path(), options);
        EXPECT_EQ(visible(run.out),
                  visible(c.expectedOut + entryLines("big.trk", 1, 20, "big_conn.trk")))
            << c.name;
        EXPECT_EQ(run.err, withDirectory("kestro: File too large\r\nkestro: severe (38): error "
                                         "during write, unit 30, file @/big_conn.trk\r\r\n",
                                         dir.str()))
            << c.name;
        EXPECT_EQ(run.status, 38) << c.name;
        EXPECT_EQ(dir.exists("ok_conn.trk"), c.okHandled) << c.name;
        if (c.okHandled) {
            EXPECT_EQ(dir.read("ok_conn.trk"), okOutput("ok")) << c.name;
        }
        EXPECT_EQ(visible(dir.read("big_conn.trk")), visible(bigOutput.substr(0, c.room)))
            << c.name;
        EXPECT_FALSE(dir.exists("never.trk")) << c.name;
    }
}

}  // namespace
}  // namespace kestro::testing
