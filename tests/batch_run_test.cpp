// The run over the list file, its console lines and its failure reports, end to end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/console_forms.h"
#include "support/tool_run.h"
#include "support/track_text.h"

namespace kestro::testing {
namespace {

namespace fs = std::filesystem;

const std::string kOneTrack = trackFile({{"A", "B"}});
const std::string kOneTrackOutput = [] { return chainBlock("x(00000)", {"A", "B"}); }();

TEST(BatchRunTest, MissingListFileIsCreatedEmptyAndTheRunEndsNormally) {
    TempDir dir;
    const ToolResult run = runTool(dir.path());
    EXPECT_EQ(run.out, kProgressLine);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.files(), (std::map<std::string, std::string>{{"trklist.txt", ""}}));
}

TEST(BatchRunTest, EveryEntryIsHandledAndProgressIsPrintedOnceMore) {
    TempDir dir;
    dir.write("trklist.txt", "x.trk\r\n  y.trk  \n");
    dir.write("x.trk", kOneTrack);
    dir.write("y.trk", trackFile({{"C"}, {"D", "E", "F"}}));
    const ToolResult run = runTool(dir.path());
    EXPECT_EQ(visible(run.out),
              visible(entryLines("x.trk", 1, 2, "x_conn.trk") +
                      entryLines("  y.trk", 2, 3, "  y_conn.trk") + std::string(kProgressLine)));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("x_conn.trk"), kOneTrackOutput);
    // The base keeps the blanks before the name: they are columns of the list record.
    EXPECT_EQ(dir.read("y_conn.trk"),
              chainBlock("  y(00000)", {"C"}) + chainBlock("  y(00000)", {"D", "E", "F"}));
}

TEST(BatchRunTest, NamesAreTrimmedKeepInnerBlanksAndAreCutToEightyColumns) {
    TempDir dir;
    const std::string longName = std::string(60, 'n') + ".trk" + std::string(40, 'z');
    dir.write("trklist.txt", "  my track.trk   \n" + longName + "\n");
    dir.write("my track.trk", kOneTrack);
    dir.write(std::string(60, 'n') + ".trk" + std::string(16, 'z'), kOneTrack);
    const ToolResult run = runTool(dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("my track_conn.trk"), chainBlock("  my track(00000)", {"A", "B"}));
    EXPECT_EQ(dir.read(std::string(60, 'n') + "_conn.trk"),
              chainBlock(std::string(60, 'n') + "(00000)", {"A", "B"}));
    // Only the first 40 columns of a name are shown.
    EXPECT_NE(run.out.find(std::string(kLineEnd) + runNameField(longName) + runCounts(1, 2) +
                           std::string(kLineEnd)),
              std::string::npos);
}

// Trailing NUL bytes go with the trailing blanks, also after leading blanks: such a name is
// empty, like a blank one, and not one that holds a NUL byte (failure 43).
TEST(BatchRunTest, NameOfBlanksAndNulBytesIsEmptyAndNotFound) {
    TempDir dir;
    dir.write("trklist.txt", std::string("  \0 \0\n", 6));
    const ToolResult run = runTool(dir.path());
    EXPECT_TRUE(sameReport(run.err,
                           "kestro: No such file or directory\r\n"
                           "kestro: severe (29): file not found, unit 20, file \r\r\n"));
    EXPECT_EQ(run.status, 29);
}

TEST(BatchRunTest, OutputNameIsTheBaseBeforeTheFirstDotAndTheSuffix) {
    struct Case {
        std::string listName;
        std::string outputName;  // as the console shows it, before its blank padding
        std::string title;       // of the chain blocks
    };
    const std::string base73(73, 'b');
    const Case cases[] = {
        {"run7.part2.trk", "run7_conn.trk", "run7(00000)"},
        {"noextension", "_conn.trk", "(00000)"},
        {".hidden", "_conn.trk", "(00000)"},
        {base73 + ".t", base73 + "_conn.t", base73 + "(00000)"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("trklist.txt", c.listName + "\n");
        dir.write(c.listName, kOneTrack);
        const ToolResult run = runTool(dir.path());
        EXPECT_EQ(visible(run.out),
                  visible(entryLines(c.listName, 1, 2, c.outputName) + std::string(kProgressLine)))
            << c.listName;
        EXPECT_EQ(run.status, 0) << c.listName << ": " << run.err;
        EXPECT_EQ(dir.read(c.outputName), chainBlock(c.title, {"A", "B"})) << c.listName;
    }
}

TEST(BatchRunTest, TitleWithoutRoomForItsNumberTextFails66WithTheOutputLeftAlone) {
    TempDir dir;
    const std::string base(74, 'b');  // first "." in column 75: 6 columns left
    dir.write("trklist.txt", "ok.trk\n" + base + ".trk\n");
    dir.write("ok.trk", kOneTrack);
    dir.write(base + ".trk", kOneTrack);
    dir.write(base + "_conn.", "earlier bytes");
    const ToolResult run = runTool(dir.path());
    EXPECT_EQ(visible(run.out), visible(entryLines("ok.trk", 1, 2, "ok_conn.trk") +
                                        entryLines(base + ".trk", 1, 2, base + "_conn.")));
    EXPECT_EQ(run.err,
              "kestro: severe (66): output statement overflows record, unit -5, file Internal "
              "Formatted Write\r\r\n");
    EXPECT_EQ(run.status, 66);
    EXPECT_EQ(dir.read("ok_conn.trk"), chainBlock("ok(00000)", {"A", "B"}));
    EXPECT_EQ(dir.read(base + "_conn."), "earlier bytes");
}

// A run that ends with a failure report while handling the entry of `listName`.
struct FailureCase {
    std::string name;
    std::string list;
    std::map<std::string, std::string> files;
    std::string expectedOut;  // after the progress line of the failing entry
    std::string expectedErr;  // with @ for the working directory
    int status;
};

TEST(BatchRunTest, FailuresReportExactlyAndKeepEarlierOutputs) {
    const std::string ok = entryLines("ok.trk", 1, 2, "ok_conn.trk");
    const std::string blankName = runNameField("");
    const FailureCase cases[] = {
        {"blank list record",
         "ok.trk\n\n",
         {},
         blankName,
         "kestro: No such file or directory\r\n"
         "kestro: severe (29): file not found, unit 20, file \r\r\n",
         29},
        {"missing track file is created, then ends in its header",
         "ok.trk\nnew.trk\n",
         {},
         runNameField("new.trk"),
         "kestro: severe (24): end-of-file during read, unit 20, file @/new.trk\r\r\n",
         24},
        {"header runs out",
         "ok.trk\nshort.trk\n",
         {{"short.trk", "a\n\nb\n  \nc\n"}},
         runNameField("short.trk"),
         "kestro: severe (24): end-of-file during read, unit 20, file @/short.trk\r\r\n",
         24},
        {"header value over 2049 bytes",
         "ok.trk\nlong.trk\n",
         {{"long.trk", "a\n" + std::string(2050, 'v') + "\nc\nd\n"}},
         runNameField("long.trk"),
         "kestro: severe (59): list-directed I/O syntax error, unit 20, file @/long.trk\r\r\n",
         59},
        {"missing directory",
         "ok.trk\nnodir/x.trk\n",
         {},
         runNameField("nodir/x.trk"),
         "kestro: No such file or directory\r\n"
         "kestro: severe (29): file not found, unit 20, file @/nodir/x.trk\r\r\n",
         29},
        {"track file is a directory",
         "ok.trk\nsub.d\n",
         {{"sub.d/keep", ""}},
         runNameField("sub.d"),
         "kestro: Is a directory\r\nkestro: severe (30): open failure, unit 20, file @/sub.d\r\r\n",
         30},
        {"file system reports a read error",
         "ok.trk\n/proc/self/mem\n",
         {},
         runNameField("/proc/self/mem"),
         // Under Wine too: the name is rooted at "/", so it gets the working folder's drive.
         "kestro: Input/output error\r\n"
         "kestro: severe (39): error during read, unit 20, file " +
             std::string(kToolUnderWine ? "Z:" : "") + "/proc/self/mem\r\r\n",
         39},
        {"NUL byte inside the name",
         std::string("ok.trk\na\0b.trk\n", 15),
         {},
         runNameField(std::string("a\0b.trk", 7)),
         "kestro: severe (43): file name specification error, unit 20, file @/a" +
             std::string(1, '\0') + "b.trk\r\r\n",
         43},
    };
    for (const FailureCase& c : cases) {
        TempDir dir;
        dir.write("trklist.txt", c.list);
        dir.write("ok.trk", kOneTrack);
        for (const auto& [name, bytes] : c.files) {
            dir.write(name, bytes);
        }
        const ToolResult run = runTool(dir.path());
        EXPECT_EQ(visible(run.out), visible(ok + std::string(kProgressLine) + c.expectedOut))
            << c.name;
        EXPECT_TRUE(sameReport(run.err, withDirectory(c.expectedErr, dir.str()))) << c.name;
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(dir.read("ok_conn.trk"), chainBlock("ok(00000)", {"A", "B"})) << c.name;
    }
}

// The processor time the process `pid` has used so far, in clock ticks: its user and system
// time, fields 14 and 15 of /proc/PID/stat (counted after the command name's closing bracket).
long processorTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string field;
    for (int number = 3; number < 14; ++number) {
        fields >> field;
    }
    long user = 0;
    long system = 0;
    fields >> user >> system;
    return user + system;
}

// A run that waits for the other end of a FIFO sleeps in the system however long it waits: it
// takes next to no processor time (a waiting process takes none; a tenth of the wait allows for
// a loaded machine). Once the other end comes, the run goes on as with a file. A writer may open
// the track file's FIFO and write only later: the run then waits in its read, and sleeps there
// too, never trying the read again and again.
TEST(BatchRunTest, RunWaitingOnAFifoTakesNoProcessorTime) {
    KESTRO_LINUX_ONLY("FIFOs are Linux's");
    struct Case {
        std::string name;
        std::string fifo;
        std::string waitsAfter;  // the output a run has written when it opens the FIFO
        bool writerOpensFirst;   // the writer opens the FIFO before the wait, writes after it
    };
    const Case cases[] = {
        {"a track file that is a FIFO", "f.trk", std::string(kProgressLine) + runNameField("f.trk"),
         false},
        {"a track file that is a FIFO whose writer opens it and writes later", "f.trk",
         std::string(kProgressLine) + runNameField("f.trk"), true},
        {"an output that is a FIFO", "f_conn.trk", runOutputLine("f_conn.trk"), false},
    };
    constexpr auto kWait = std::chrono::seconds(2);
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    const std::string joined = chainBlock("f(00000)", {"A", "B"});
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("trklist.txt", "f.trk\n");
        if (c.fifo != "f.trk") {
            dir.write("f.trk", kOneTrack);
        }
        const fs::path fifo = dir.path() / c.fifo;
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
        ToolProcess tool(dir.path());
        ASSERT_TRUE(tool.waitForOutput(c.waitsAfter)) << c.name;
        // This open returns once the run's own open of the other end has: the run is past its
        // open and waits for the bytes.
        int writer = -1;
        if (c.writerOpensFirst) {
            writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(writer, 0) << c.name;
        }
        const long before = processorTicks(tool.pid());
        std::this_thread::sleep_for(kWait);
        const long used = processorTicks(tool.pid()) - before;
        EXPECT_LE(used, ticksPerSecond * kWait.count() / 10)
            << c.name << ": " << used << " clock ticks while waiting " << kWait.count() << " s";
        // The other end: a writer of the track file, or a reader of the output.
        std::string read;
        if (c.fifo == "f.trk") {
            if (writer < 0) {
                writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
                ASSERT_GE(writer, 0) << c.name;
            }
            EXPECT_EQ(::write(writer, kOneTrack.data(), kOneTrack.size()),
                      static_cast<ssize_t>(kOneTrack.size()))
                << c.name;
            ::close(writer);
        } else {
            std::ifstream in(fifo, std::ios::binary);
            read.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        const ToolResult run = tool.finish();
        EXPECT_EQ(run.status, 0) << c.name << "\n" << visible(run.err);
        EXPECT_EQ(visible(run.out),
                  visible(entryLines("f.trk", 1, 2, "f_conn.trk") + std::string(kProgressLine)))
            << c.name;
        EXPECT_EQ(visible(c.fifo == "f.trk" ? dir.read("f_conn.trk") : read), visible(joined))
            << c.name;
    }
}

// The descriptor a run's console signals arrive on is made before the run opens anything, the
// list first: so a run holds the same descriptors, in the same order, every time, and a check
// that counts them from the process's limits foretells where a low limit refuses an open. Were
// it made later (on the thread that waits for the signals), it would race the list's open for
// the last descriptor a limit leaves. Looked at while the run waits on a FIFO track file, with
// the list open.
TEST(BatchRunTest, SignalDescriptorIsMadeBeforeTheListIsOpened) {
    KESTRO_LINUX_ONLY("FIFOs, signal descriptors and /proc are Linux's");
    TempDir dir;
    dir.write("trklist.txt", "f.trk\n");
    const fs::path fifo = dir.path() / "f.trk";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    ToolProcess tool(dir.path());
    ASSERT_TRUE(tool.waitForOutput(std::string(kProgressLine) + runNameField("f.trk")));
    const fs::path descriptors = "/proc/" + std::to_string(tool.pid()) + "/fd";
    const std::string list = fs::canonical(dir.path() / "trklist.txt").string();
    int signalDescriptor = -1;
    int listDescriptor = -1;
    std::string shown;
    // Looked at again for a while when one is missing, so that a descriptor made late shows
    // where it lands rather than as missing.
    for (int look = 0; look < 100 && (signalDescriptor < 0 || listDescriptor < 0); ++look) {
        if (look > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        shown.clear();
        for (const fs::directory_entry& entry : fs::directory_iterator(descriptors)) {
            std::error_code error;
            const std::string target = fs::read_symlink(entry.path(), error).string();
            const int number = std::stoi(entry.path().filename().string());
            shown += "  " + std::to_string(number) + " -> " + target + "\n";
            if (target == "anon_inode:[signalfd]") {
                signalDescriptor = number;
            } else if (target == list) {
                listDescriptor = number;
            }
        }
    }
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(::write(writer, kOneTrack.data(), kOneTrack.size()),
              static_cast<ssize_t>(kOneTrack.size()));
    ::close(writer);
    const ToolResult run = tool.finish();
    EXPECT_EQ(run.status, 0) << visible(run.err);
    ASSERT_GE(signalDescriptor, 0) << "no signal descriptor; the run's descriptors:\n" << shown;
    ASSERT_GE(listDescriptor, 0) << "the list is not open; the run's descriptors:\n" << shown;
    EXPECT_LT(signalDescriptor, listDescriptor)
        << "the signal descriptor was made after the list's open; the run's descriptors:\n"
        << shown;
}

TEST(BatchRunTest, SocketAsTrackFileFails42) {
    KESTRO_LINUX_ONLY("Windows has no socket files");
    TempDir dir;
    dir.write("trklist.txt", "peer.sock\n");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (dir.path() / "peer.sock").string();
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const ToolResult run = runTool(dir.path());
    ::close(listener);
    EXPECT_EQ(run.err,
              "kestro: No such device or address\r\nkestro: severe (42): no such device, "
              "unit 20, file " +
                  path + "\r\r\n");
    EXPECT_EQ(run.status, 42);
}

TEST(BatchRunTest, TooLittleMemoryForTheRunsTablesFails41) {
    KESTRO_LINUX_ONLY("the address-space limit is Linux's setrlimit");
    if (KESTRO_SANITIZED) {
        GTEST_SKIP() << "a sanitized build cannot run under a lowered address-space limit";
    }
    TempDir dir;
    ToolOptions options;
    options.addressSpaceLimit = 12ULL << 20;  // below the 12 MB of point records alone
    const ToolResult run = runTool(dir.path(), options);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kestro: severe (41): insufficient virtual memory\r\r\n");
    EXPECT_EQ(run.status, 41);
}

TEST(BatchRunTest, MissingTrackFileIsLeftBehindEmpty) {
    TempDir dir;
    dir.write("trklist.txt", "gone.trk\n");
    const ToolResult run = runTool(dir.path());
    EXPECT_EQ(run.status, 24);
    EXPECT_EQ(dir.files(), (std::map<std::string, std::string>{{"trklist.txt", "gone.trk\n"},
                                                               {"gone.trk", ""}}));
}

TEST(BatchRunTest, FullDiskBehindTheOutputNameFails38WithTheSystemsText) {
    KESTRO_LINUX_ONLY("the full disk is Linux's /dev/full");
    TempDir dir;
    dir.write("trklist.txt", "ok.trk\nfull.trk\n");
    dir.write("ok.trk", kOneTrack);
    dir.write("full.trk", kOneTrack);
    fs::create_symlink("/dev/full", dir.path() / "full_conn.trk");
    const ToolResult run = runTool(dir.path());
    EXPECT_EQ(visible(run.out), visible(entryLines("ok.trk", 1, 2, "ok_conn.trk") +
                                        entryLines("full.trk", 1, 2, "full_conn.trk")));
    EXPECT_EQ(run.err,
              "kestro: No space left on device\r\nkestro: severe (38): error during "
              "write, unit 30, file " +
                  dir.str() + "/full_conn.trk\r\r\n");
    EXPECT_EQ(run.status, 38);
    EXPECT_EQ(dir.read("ok_conn.trk"), chainBlock("ok(00000)", {"A", "B"}));
}

TEST(BatchRunTest, ConsoleThatCannotBeWrittenFails38ForTheStandardOutput) {
    KESTRO_LINUX_ONLY("the console is Linux's /dev/full, or a pipe closed before the start");
    for (const bool closedPipe : {false, true}) {
        TempDir dir;
        ToolOptions options;
        if (closedPipe) {
            options.stdoutClosedPipe = true;
        } else {
            options.stdoutFile = "/dev/full";
        }
        const ToolResult run = runTool(dir.path(), options);
        const std::string osText = closedPipe ? "Broken pipe" : "No space left on device";
        EXPECT_EQ(run.err, "kestro: " + osText +
                               "\r\nkestro: severe (38): error during write, unit 6, file "
                               "stdout\r\r\n");
        EXPECT_EQ(run.status, 38);
        EXPECT_TRUE(dir.exists("trklist.txt"));
    }
}

TEST(BatchRunTest, MissingStandardStreamsNeverLetRecordsIntoTheFiles) {
    KESTRO_LINUX_ONLY("closed descriptors 0 to 2 are Linux's; Wine puts its own in their place");
    // The failure report at the second entry must go nowhere when there is no standard error,
    // not into trklist.txt, the first file the run opens.
    const std::vector<int> cases[] = {{1}, {2}, {1, 2}, {0, 2}, {0, 1, 2}};
    for (const std::vector<int>& closed : cases) {
        TempDir dir;
        dir.write("trklist.txt", "ok.trk\nmissing.trk\n");
        dir.write("ok.trk", kOneTrack);
        ToolOptions options;
        options.closedDescriptors = closed;
        const ToolResult run = runTool(dir.path(), options);
        const std::string label =
            "closed " + std::to_string(closed.size()) + " from " + std::to_string(closed.front());
        EXPECT_EQ(run.status, 24) << label;
        const auto isClosed = [&closed](int fd) {
            return std::find(closed.begin(), closed.end(), fd) != closed.end();
        };
        // A closed stream leaves the harness's pipe without a writer: nothing comes through.
        EXPECT_EQ(run.out.empty(), isClosed(1)) << label << "\n" << visible(run.out);
        EXPECT_EQ(run.err.empty(), isClosed(2)) << label << "\n" << visible(run.err);
        EXPECT_EQ(dir.files(), (std::map<std::string, std::string>{
                                   {"trklist.txt", "ok.trk\nmissing.trk\n"},
                                   {"ok.trk", kOneTrack},
                                   {"ok_conn.trk", chainBlock("ok(00000)", {"A", "B"})},
                                   {"missing.trk", ""}}))
            << label;
    }
}

TEST(BatchRunTest, ConsoleInNonBlockingModeWaitsForASlowReader) {
    TempDir dir;
    std::string list;
    std::string expected;
    for (int entry = 0; entry < 2000; ++entry) {
        list += "ok.trk\n";
        expected += entryLines("ok.trk", 1, 2, "ok_conn.trk");
    }
    dir.write("trklist.txt", list);
    dir.write("ok.trk", kOneTrack);
    ToolOptions options;
    options.nonBlockingStdout = true;
    ToolProcess tool(dir.path(), options);
    // Nothing is read meanwhile: the console pipe fills up and refuses the tool's writes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const ToolResult run = tool.finish();
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out == expected + std::string(kProgressLine)) << run.out.size() << " bytes";
}

// File permissions bind only an unprivileged user; as root the tool is run as uid 65534.
ToolOptions unprivileged() {
    ToolOptions options;
    options.unprivileged = canDropPrivileges();
    return options;
}

TEST(BatchRunTest, ReadOnlyOutputFileFails47AndIsLeftUnchanged) {
    TempDir dir;
    dir.write("trklist.txt", "ok.trk\nro.trk\n");
    dir.write("ok.trk", kOneTrack);
    dir.write("ro.trk", kOneTrack);
    dir.write("ro_conn.trk", "old contents\r\n");
    fs::permissions(dir.path() / "ro_conn.trk",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const ToolResult run = runTool(dir.path(), unprivileged());
    EXPECT_EQ(visible(run.out), visible(entryLines("ok.trk", 1, 2, "ok_conn.trk") +
                                        entryLines("ro.trk", 1, 2, "ro_conn.trk")));
    EXPECT_EQ(run.err, withDirectory("kestro: severe (47): write to READONLY file, unit 30, file "
                                     "@/ro_conn.trk\r\r\n",
                                     dir.str()));
    EXPECT_EQ(run.status, 47);
    EXPECT_EQ(dir.read("ro_conn.trk"), "old contents\r\n");
    EXPECT_EQ(dir.read("ok_conn.trk"), chainBlock("ok(00000)", {"A", "B"}));
}

TEST(BatchRunTest, ReadOnlyTrackFileIsStillRead) {
    TempDir dir;
    dir.write("trklist.txt", "ro.trk\n");
    dir.write("ro.trk", kOneTrack);
    fs::permissions(dir.path() / "ro.trk",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const ToolResult run = runTool(dir.path(), unprivileged());
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("ro_conn.trk"), chainBlock("ro(00000)", {"A", "B"}));
}

TEST(BatchRunTest, UnreadableTrackFileFails9) {
    TempDir dir;
    dir.write("trklist.txt", "secret.trk\n");
    dir.write("secret.trk", kOneTrack);
    fs::permissions(dir.path() / "secret.trk", fs::perms::owner_write);
    const ToolResult run = runTool(dir.path(), unprivileged());
    EXPECT_TRUE(sameReport(run.err, withDirectory("kestro: Permission denied\r\nkestro: severe "
                                                  "(9): permission to access file denied, unit "
                                                  "20, file @/secret.trk\r\r\n",
                                                  dir.str())));
    EXPECT_EQ(run.status, 9);
}

TEST(BatchRunTest, UncreatableTrackFileFails9) {
    TempDir dir;
    dir.write("trklist.txt", "locked/new.trk\n");
    // Writable by no one, its owner included: a plain user running the tests owns the folder.
    fs::create_directory(dir.path() / "locked");
    fs::permissions(dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                               fs::perms::group_read | fs::perms::group_exec |
                                               fs::perms::others_read | fs::perms::others_exec);
    const ToolResult run = runTool(dir.path(), unprivileged());
    EXPECT_TRUE(sameReport(run.err, withDirectory("kestro: Permission denied\r\nkestro: severe "
                                                  "(9): permission to access file denied, unit "
                                                  "20, file @/locked/new.trk\r\r\n",
                                                  dir.str())));
    EXPECT_EQ(run.status, 9);
    EXPECT_FALSE(dir.exists("locked/new.trk"));
}

// A file system mounted read-only refuses every open for writing: the list and the track file
// are still read (the read-only retry), an output that does not exist cannot be created (9, as
// any other refusal of permission), and an existing one is read-only (47).
TEST(BatchRunTest, ReadOnlyFileSystemReadsInputsAndRefusesOutputs) {
    KESTRO_LINUX_ONLY("the read-only mount is made in a Linux mount namespace");
    if (!canMountReadOnly()) {
        GTEST_SKIP() << whyNoReadOnlyMount();
    }
    struct Case {
        std::string existingOutput;  // empty: none
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"", 9,
         "kestro: Read-only file system\r\nkestro: severe (9): permission to access file "
         "denied, unit 30, file @/ok_conn.trk\r\r\n"},
        {"old contents\r\n", 47,
         "kestro: severe (47): write to READONLY file, unit 30, file @/ok_conn.trk\r\r\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("trklist.txt", "ok.trk\n");
        dir.write("ok.trk", kOneTrack);
        if (!c.existingOutput.empty()) {
            dir.write("ok_conn.trk", c.existingOutput);
        }
        const auto before = dir.files();
        ToolOptions options;
        options.readOnlyFolder = true;
        const ToolResult run = runTool(dir.path(), options);
        EXPECT_EQ(visible(run.out), visible(entryLines("ok.trk", 1, 2, "ok_conn.trk")));
        EXPECT_EQ(visible(run.err), visible(withDirectory(c.err, dir.str())));
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(dir.files(), before);
    }
}

// Every file the run creates (the list, a listed track file that is missing, an output) is
// open to whom the umask leaves it, as any other program's new file: 0666 less the umask.
TEST(BatchRunTest, CreatedFilesTakeTheModeTheUmaskLeaves) {
    KESTRO_LINUX_ONLY("file modes and the umask are POSIX's");
    for (const int umask : {022, 002, 077}) {
        const auto modeOf = [](const TempDir& dir, const std::string& name) {
            struct stat status {};
            EXPECT_EQ(::stat((dir.path() / name).c_str(), &status), 0) << name;
            return static_cast<int>(status.st_mode & 07777);
        };
        const int expected = 0666 & ~umask;
        ToolOptions options;
        options.umask = umask;

        TempDir empty;
        EXPECT_EQ(runTool(empty.path(), options).status, 0);
        EXPECT_EQ(modeOf(empty, "trklist.txt"), expected) << "umask " << umask;

        TempDir dir;
        dir.write("trklist.txt", "ok.trk\nmissing.trk\n");
        dir.write("ok.trk", kOneTrack);
        EXPECT_EQ(runTool(dir.path(), options).status, 24);
        EXPECT_EQ(modeOf(dir, "ok_conn.trk"), expected) << "umask " << umask;
        EXPECT_EQ(modeOf(dir, "missing.trk"), expected) << "umask " << umask;
    }
}

}  // namespace
}  // namespace kestro::testing
