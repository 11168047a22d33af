// Console interrupts and the call-stack listing, end to end with real signals.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>

#include "diag/call_stack.h"
#include "support/console_forms.h"
#include "support/tool_run.h"
#include "support/track_text.h"

namespace kestro::testing {
namespace {

// A list whose second entry is a FIFO that no one writes: the run blocks reading it.
void writeListBlockedOnFifo(const TempDir& dir) {
    dir.write("trklist.txt", "done.trk\nfifo.trk\nnever.trk\n");
    dir.write("done.trk", trackFile({{"A", "B"}, {"B", "C"}}));
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.trk").c_str(), 0666), 0);
}

std::string blockedOnFifoOutput() {
    return std::string(kProgressLine) + runNameField("fifo.trk");
}

TEST(InterruptTest, EachConsoleSignalEndsTheRunWithMessage200AndItsStatus) {
    KESTRO_LINUX_ONLY(
        "SIGQUIT and SIGHUP, and a FIFO to block on, are Linux's (Windows: ConsoleEventTest, "
        "WindowsRunTest)");
    // Ctrl-C ends the process by SIGINT itself, which a shell shows as 130; the other two exit
    // with the console's numbers.
    struct Case {
        int signal;
        std::string_view event;
        int status;
        int endingSignal;
    };
    for (const Case& c :
         {Case{SIGINT, "control-C", -1, SIGINT}, Case{SIGQUIT, "control-BREAK", 1, 0},
          Case{SIGHUP, "window-CLOSE", 2, 0}}) {
        TempDir dir;
        writeListBlockedOnFifo(dir);
        // The listing stays on: an interrupt never prints one.
        ToolOptions options;
        options.env.clear();
        ToolProcess tool(dir.path(), options);
        ASSERT_TRUE(tool.waitForOutput(blockedOnFifoOutput()));
        tool.sendSignal(c.signal);
        const ToolResult run = tool.finish();
        EXPECT_EQ(run.err, "kestro: error (200): program aborting due to " + std::string(c.event) +
                               " event\r\r\n");
        EXPECT_EQ(run.status, c.status) << c.event;
        EXPECT_EQ(run.signal, c.endingSignal) << c.event;
        EXPECT_EQ(run.out, entryLines("done.trk", 2, 2, "done_conn.trk") +
                               std::string(kProgressLine) + runNameField("fifo.trk"));
        EXPECT_EQ(dir.read("done_conn.trk"), chainBlock("done(00000)", {"A", "B", "C"}));
        EXPECT_FALSE(dir.exists("never.trk"));
    }
}

// A console that nobody reads: a FIFO whose reading end the test holds open without reading.
class StuckConsole {
  public:
    StuckConsole() {
        EXPECT_EQ(::mkfifo(path().c_str(), 0666), 0);
        reader_ = ::open(path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~StuckConsole() { closeReader(); }
    std::string path() const { return (dir_.path() / "console").string(); }
    void closeReader() {
        if (reader_ >= 0) {
            ::close(reader_);
            reader_ = -1;
        }
    }
    // True once the tool is held up writing a console record into the full FIFO.
    bool waitUntilStuck(pid_t tool) const { return waitUntilWriteIsStuck(tool, reader_); }

  private:
    TempDir dir_;
    int reader_ = -1;
};

TEST(InterruptTest, InterruptEndsTheRunAlsoWhileAConsoleWriteIsStuck) {
    KESTRO_LINUX_ONLY("the stuck console is a FIFO (Windows: WindowsRunTest)");
    // And when the console's reader goes away right after the interrupt, the failed write is
    // the interrupt's doing: message 200, not a write failure.
    for (const bool readerLeaves : {false, true}) {
        TempDir dir;
        std::string list;
        for (int entry = 0; entry < 3000; ++entry) {
            list += "ok.trk\n";
        }
        dir.write("trklist.txt", list);
        dir.write("ok.trk", trackFile({{"A", "B"}}));
        StuckConsole console;
        ToolOptions options;
        options.stdoutFile = console.path();
        ToolProcess tool(dir.path(), options);
        ASSERT_TRUE(console.waitUntilStuck(tool.pid()));
        tool.sendSignal(SIGINT);
        if (readerLeaves) {
            console.closeReader();
        }
        const ToolResult run = tool.finish();
        EXPECT_EQ(run.err, "kestro: error (200): program aborting due to control-C event\r\r\n")
            << "reader leaves: " << readerLeaves;
        EXPECT_EQ(run.signal, SIGINT) << "reader leaves: " << readerLeaves;
    }
}

TEST(InterruptTest, ASignalInheritedAsIgnoredStaysIgnored) {
    KESTRO_LINUX_ONLY("signals inherited as ignored are Linux's");
    // nohup hands over SIGHUP ignored, a shell's background job SIGINT and SIGQUIT. The ignored
    // one is sent first and changes nothing; one still waited for then ends the run.
    struct Case {
        int ignored;
        int thenSent;
        std::string_view event;
    };
    for (const Case& c : {Case{SIGHUP, SIGINT, "control-C"}, Case{SIGINT, SIGQUIT, "control-BREAK"},
                          Case{SIGQUIT, SIGHUP, "window-CLOSE"}}) {
        TempDir dir;
        writeListBlockedOnFifo(dir);
        ToolOptions options;
        options.ignoredSignals = {c.ignored};
        ToolProcess tool(dir.path(), options);
        ASSERT_TRUE(tool.waitForOutput(blockedOnFifoOutput()));
        tool.sendSignal(c.ignored);
        // Had the ignored signal been taken, the run would have ended by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(::kill(tool.pid(), 0), 0) << "ended by an ignored signal " << c.ignored;
        tool.sendSignal(c.thenSent);
        const ToolResult run = tool.finish();
        EXPECT_EQ(run.err, "kestro: error (200): program aborting due to " + std::string(c.event) +
                               " event\r\r\n");
    }
    // With all three ignored, no console signal ends the run; SIGTERM still does.
    TempDir dir;
    writeListBlockedOnFifo(dir);
    ToolOptions options;
    options.ignoredSignals = {SIGINT, SIGQUIT, SIGHUP};
    ToolProcess tool(dir.path(), options);
    ASSERT_TRUE(tool.waitForOutput(blockedOnFifoOutput()));
    for (const int signal : {SIGINT, SIGQUIT, SIGHUP}) {
        tool.sendSignal(signal);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(::kill(tool.pid(), 0), 0);
    tool.sendSignal(SIGTERM);
    const ToolResult run = tool.finish();
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_EQ(run.err, "");
}

TEST(InterruptTest, ControlCStopsAShellLoopThatRunsTheTool) {
    KESTRO_LINUX_ONLY(
        "a bash loop that stops when the tool dies of SIGINT is Linux's; the Windows build exits "
        "130");
    // bash ends a loop when a command it waits for dies of SIGINT; with an exit status of 130
    // the loop would go on with the next run.
    TempDir dir;
    writeListBlockedOnFifo(dir);
    const std::string script = "for i in 1 2 3; do '" + toolPath().string() +
                               "'; echo \"status $?\"; done; echo loop-ended";
    const pid_t shell = ::fork();
    ASSERT_GE(shell, 0);
    if (shell == 0) {
        ::setpgid(0, 0);
        ::signal(SIGINT, SIG_DFL);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        const int log = ::open((dir.path() / "loop.log").c_str(), O_WRONLY | O_CREAT, 0666);
        ::dup2(log, 1);
        if (::chdir(dir.str().c_str()) == 0) {
            ::execl("/bin/bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
        }
        ::_exit(127);
    }
    // Like a terminal's Ctrl-C: SIGINT to the whole process group once the tool is blocked.
    bool blocked = false;
    for (int tries = 0; tries < 200 && !blocked; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        blocked = dir.exists("loop.log") && dir.exists("done_conn.trk") &&
                  dir.read("done_conn.trk") == chainBlock("done(00000)", {"A", "B", "C"});
    }
    ASSERT_TRUE(blocked);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(-shell, SIGINT);
    // A loop that goes on blocks again on the FIFO in its next run: give it a few seconds.
    int wstatus = 0;
    pid_t ended = 0;
    for (int tries = 0; tries < 100 && ended == 0; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ended = ::waitpid(shell, &wstatus, WNOHANG);
    }
    if (ended == 0) {
        ::kill(-shell, SIGKILL);
        ::waitpid(shell, &wstatus, 0);
        ADD_FAILURE() << "the loop went on after Ctrl-C: " << dir.read("loop.log");
        return;
    }
    EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGINT) << "status " << wstatus;
    const std::string log = dir.read("loop.log");
    EXPECT_EQ(log.find("loop-ended"), std::string::npos) << log;
    EXPECT_EQ(log.find("status"), std::string::npos) << log;
}

TEST(InterruptTest, OtherSignalsKeepTheirDefaultEffect) {
    KESTRO_LINUX_ONLY("SIGTERM, and a FIFO to block on, are Linux's");
    TempDir dir;
    dir.write("trklist.txt", "fifo.trk\n");
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.trk").c_str(), 0666), 0);
    ToolProcess tool(dir.path());
    ASSERT_TRUE(tool.waitForOutput(runNameField("fifo.trk")));
    tool.sendSignal(SIGTERM);
    const ToolResult run = tool.finish();
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_EQ(run.err, "");
}

ToolResult runMissingTrackFile(TempDir& dir, std::vector<std::pair<std::string, std::string>> env) {
    dir.write("trklist.txt", "missing.trk\n");
    ToolOptions options;
    options.env = std::move(env);
    return runTool(dir.path(), options);
}

TEST(CallStackListingTest, FollowsTheMessageLineWithOneLinePerFrame) {
    TempDir dir;
    const ToolResult run = runMissingTrackFile(dir, {});
    EXPECT_EQ(run.status, 24);
    const std::string messageLine = withDirectory(
        "kestro: severe (24): end-of-file during read, unit 20, file @/missing.trk\r\r\n",
        dir.str());
    ASSERT_EQ(run.err.substr(0, messageLine.size()), messageLine);
    const std::string header =
        "Image              PC        Routine            Line        Source             \r\n";
    ASSERT_EQ(run.err.substr(messageLine.size(), header.size()), header);

    const std::regex frameLine("([^\r\n]{17})  [0-9A-F]{8}  Unknown {15}Unknown  Unknown\r\n");
    std::string frames = run.err.substr(messageLine.size() + header.size());
    int count = 0;
    bool toolFrame = false;
    for (std::smatch match;
         std::regex_search(frames, match, frameLine, std::regex_constants::match_continuous);
         frames = match.suffix()) {
        ++count;
        // The module's name and extension, cut to 17 columns on Windows.
        toolFrame = toolFrame ||
                    match[1].str() == (kToolUnderWine ? "travenlocke_new.e" : "travenlocke_new  ");
    }
    EXPECT_EQ(frames, "") << "lines that are not frame lines:\n" << visible(frames);
    EXPECT_GE(count, 3);
    EXPECT_TRUE(toolFrame) << visible(run.err);
}

TEST(CallStackListingTest, SwitchTurnsTheListingOffOnlyForTrueValues) {
    struct Case {
        std::string value;
        bool off;
    };
    const Case cases[] = {{"1", true},   {"yes", true},    {"TRUE", true}, {"t", true},
                          {"Y", true},   {"007", true},    {"0", false},   {"00", false},
                          {"no", false}, {"false", false}, {"", false},    {"1x", false},
                          {"-1", false}, {"on", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(listingSwitchedOff(c.value), c.off) << "'" << c.value << "'";
    }
    // And in the tool itself, read from its environment.
    for (const Case& c : {cases[0], cases[1], cases[2], cases[6], cases[8], cases[10]}) {
        TempDir dir;
        const ToolResult run = runMissingTrackFile(dir, {{"KESTRO_DISABLE_STACK_TRACE", c.value}});
        EXPECT_EQ(run.err.find("Image  ") == std::string::npos, c.off) << "'" << c.value << "'";
        EXPECT_EQ(run.status, 24);
    }
}

// The module and code address columns of a listing, one entry per frame line.
std::vector<std::string> framePlaces(const std::string& err) {
    static const std::regex frameLine(
        "([^\r\n]{17}  [0-9A-F]{8})  Unknown {15}Unknown  Unknown\r\n");
    std::vector<std::string> places;
    for (auto match = std::sregex_iterator(err.begin(), err.end(), frameLine);
         match != std::sregex_iterator(); ++match) {
        places.push_back((*match)[1].str());
    }
    return places;
}

// The addresses are offsets in their modules: the same failure lists the same frames in every
// run, wherever the system loads the tool and its libraries.
TEST(CallStackListingTest, SameFailureListsTheSameAddressesInEveryRun) {
    KESTRO_LINUX_ONLY("the load addresses moved by the system are checked on Linux");
    std::vector<std::string> first;
    for (int run = 0; run < 3; ++run) {
        TempDir dir;
        const ToolResult result = runMissingTrackFile(dir, {});
        EXPECT_EQ(result.status, 24);
        const std::vector<std::string> places = framePlaces(result.err);
        EXPECT_GE(places.size(), 3U) << visible(result.err);
        if (run == 0) {
            first = places;
        } else {
            EXPECT_EQ(places, first) << "run " << run;
        }
    }
}

// Where a routine of the tool lies, as an offset from the tool's load address: what the listing
// shows as a frame's code address. From the ELF symbol table of the built tool; empty when the
// tool carries none (stripped) or has no routine of that name.
struct CodeRange {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

CodeRange routineInTool(std::string_view nameContains) {
    std::ifstream in(toolPath(), std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Elf64_Ehdr header{};
    if (image.size() < sizeof header) {
        return {};
    }
    std::memcpy(&header, image.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64) {
        return {};
    }
    const auto read = [&image](auto& value, std::uint64_t at) {
        if (at + sizeof value > image.size()) {
            return false;
        }
        std::memcpy(&value, image.data() + at, sizeof value);
        return true;
    };
    // The load address is that of the lowest loaded segment, at the start of its page.
    std::uint64_t base = ~std::uint64_t{0};
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        if (read(segment, header.e_phoff + std::uint64_t{i} * header.e_phentsize) &&
            segment.p_type == PT_LOAD) {
            base = std::min<std::uint64_t>(base, segment.p_vaddr & ~std::uint64_t{0xFFF});
        }
    }
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr symbols{};
        Elf64_Shdr names{};
        if (!read(symbols, header.e_shoff + std::uint64_t{i} * header.e_shentsize) ||
            symbols.sh_type != SHT_SYMTAB ||
            !read(names, header.e_shoff + std::uint64_t{symbols.sh_link} * header.e_shentsize)) {
            continue;
        }
        for (std::uint64_t at = symbols.sh_offset;
             at + sizeof(Elf64_Sym) <= symbols.sh_offset + symbols.sh_size;
             at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol{};
            if (!read(symbol, at) || ELF64_ST_TYPE(symbol.st_info) != STT_FUNC ||
                names.sh_offset + symbol.st_name >= image.size()) {
                continue;
            }
            const std::string_view name(image.data() + names.sh_offset + symbol.st_name);
            if (name.find(nameContains) != std::string_view::npos && symbol.st_size != 0) {
                return {symbol.st_value - base, symbol.st_value - base + symbol.st_size};
            }
        }
    }
    return {};
}

// The listing begins with the frame that asked for it: the walker's own frame is left out.
TEST(CallStackListingTest, FirstFrameIsNotTheWalkersOwn) {
    KESTRO_LINUX_ONLY("the tool's routines are found in its ELF symbol table");
    const CodeRange walker = routineInTool("walkCallFrames");
    if (walker.end == 0) {
        GTEST_SKIP() << "the built tool carries no symbol table (stripped)";
    }
    TempDir dir;
    const ToolResult run = runMissingTrackFile(dir, {});
    const std::vector<std::string> places = framePlaces(run.err);
    ASSERT_FALSE(places.empty()) << visible(run.err);
    const std::uint64_t first = std::stoull(places.front().substr(19), nullptr, 16);
    EXPECT_EQ(places.front().substr(0, 17), "travenlocke_new  ");
    EXPECT_FALSE(first >= (walker.begin & 0xFFFFFFFF) && first < (walker.end & 0xFFFFFFFF))
        << std::hex << first << " lies in the walker, " << walker.begin << " to " << walker.end;
}

}  // namespace
}  // namespace kestro::testing
