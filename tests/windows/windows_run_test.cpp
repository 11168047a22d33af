// Runs that only the Windows build has, end to end under Wine: the names Windows takes its own
// way, the failure rows that Wine can provoke, and Ctrl-C.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "records/failure_report.h"
#include "support/check_json_run.h"
#include "support/console_forms.h"
#include "support/tool_run.h"
#include "support/track_text.h"

namespace kestro::testing {
namespace {

namespace fs = std::filesystem;

const std::string kOneTrack = trackFile({{"A", "B"}});

TEST(WindowsRunTest, NamesTheSystemRefusesFailWithTheirNumbers) {
    // Each list names ok.trk first, then the name of the row: ok.trk's output is written, the
    // row's name ends the run. An expected report's first line "kestro: ..." is the system's
    // own text, whose words are Wine's.
    struct Case {
        std::string name;
        std::string expectedErr;  // @ for the working folder
        int status;
    };
    const std::string drive = unmappedWineDrive();
    const Case cases[] = {
        {"nodir/x.trk",
         "kestro: Path not found.\r\nkestro: severe (29): file not found, unit 20, file "
         "@/nodir/x.trk\r\r\n",
         29},
        // A name rooted at "/" gets the working folder's drive in front.
        {"/nonexistent-kestro-folder/x.trk",
         "kestro: Path not found.\r\nkestro: severe (29): file not found, unit 20, file "
         "Z:/nonexistent-kestro-folder/x.trk\r\r\n",
         29},
        {drive + "\\tracks\\x.trk",
         "kestro: File not found.\r\nkestro: severe (42): no such device, unit 20, file " + drive +
             "\\tracks\\x.trk\r\r\n",
         42},
        {"a<b>.trk",
         "kestro: Invalid name.\r\nkestro: severe (43): file name specification error, unit 20, "
         "file @/a<b>.trk\r\r\n",
         43},
        {"folder",
         "kestro: Access denied.\r\nkestro: severe (30): open failure, unit 20, file "
         "@/folder\r\r\n",
         30},
        // Device names fail before any open: no system text.
        {"sub\\con.trk", "kestro: severe (42): no such device, unit 20, file @/sub\\con.trk\r\r\n",
         42},
        {"NUL", "kestro: severe (42): no such device, unit 20, file @/NUL\r\r\n", 42},
        {"lpt1.x", "kestro: severe (42): no such device, unit 20, file @/lpt1.x\r\r\n", 42},
        {"COM0", "kestro: severe (42): no such device, unit 20, file @/COM0\r\r\n", 42},
        {"lpt0.trk", "kestro: severe (42): no such device, unit 20, file @/lpt0.trk\r\r\n", 42},
        // A superscript 1 in code page 1252.
        {"com\xB9.trk", "kestro: severe (42): no such device, unit 20, file @/com\xB9.trk\r\r\n",
         42},
        {"CONIN$", "kestro: severe (42): no such device, unit 20, file @/CONIN$\r\r\n", 42},
        {"conout$.x", "kestro: severe (42): no such device, unit 20, file @/conout$.x\r\r\n", 42},
        // Not a device: created empty, it ends the run as any missing track file does.
        {"CLOCK$", "kestro: severe (24): end-of-file during read, unit 20, file @/CLOCK$\r\r\n",
         24},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("trklist.txt", "ok.trk\n" + c.name + "\nnever.trk\n");
        dir.write("ok.trk", kOneTrack);
        fs::create_directory(dir.path() / "folder");
        const ToolResult run = runTool(dir.path());
        EXPECT_EQ(visible(run.out), visible(entryLines("ok.trk", 1, 2, "ok_conn.trk") +
                                            std::string(kProgressLine) + runNameField(c.name)))
            << c.name;
        EXPECT_TRUE(sameReport(run.err, withDirectory(c.expectedErr, dir.str()))) << c.name;
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(dir.read("ok_conn.trk"), chainBlock("ok(00000)", {"A", "B"})) << c.name;
        EXPECT_FALSE(dir.exists("never.trk")) << c.name;
    }
}

// A check foretells the same refusal for every name the system keeps for a device, and goes on.
TEST(WindowsRunTest, CheckForetellsDeviceNamesAsARunMeetsThem) {
    const std::string names[] = {"COM0",   "lpt0.trk",  "com\xB9.trk", "LPT\xB3",
                                 "CONIN$", "conout$.x", "nul"};
    TempDir dir;
    std::string list;
    for (const std::string& name : names) {
        list += name + "\r\n";
    }
    dir.write("trklist.txt", list + "ok.trk\r\n");
    dir.write("ok.trk", kOneTrack);
    ToolOptions options;
    options.arguments = {"--check"};
    const ToolResult check = runTool(dir.path(), options);
    std::vector<std::string> expected;
    int entry = 0;
    for (const std::string& name : names) {
        ++entry;
        expected.push_back(checkEntryLine(entry, name,
                                          "a run would fail here: kestro: severe (42): no such "
                                          "device, unit 20, file " +
                                              toolFolderName(dir.str()) + "\\" + name) +
                           (entry > 1 ? afterStop(1) : ""));
    }
    expected.push_back(checkEntryLine(8, "ok.trk", EntryCounts{1, 2, 1, "ok_conn.trk"}) +
                       afterStop(1));
    expected.push_back(
        "near: entry 8 ok.trk: first of 1 (line 6) and last of 1 (line 7) differ in 1 "
        "column: 5: A/B");
    expected.push_back(
        checkSummary({.entries = 8, .failures = 7, .nearMisses = 1, .end = stopsAt(1, 42)}));
    EXPECT_EQ(visible(check.out), visible(consoleText(expected)));
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(check.status, 1);
    for (const std::string& name : names) {
        EXPECT_FALSE(dir.exists(name)) << name;
    }
}

// A run takes the list's bytes in the ANSI code page: a list saved as UTF-8 is a trap, one in
// the code page's own bytes is none, and neither is a list in which some bytes are no UTF-8:
// leads that would spell a character twice (C0, C1), surrogates (ED A0 to ED BF). A sequence
// that column 80 cuts is still UTF-8: the record goes on.
TEST(WindowsRunTest, CheckTellsAUtf8List) {
    const std::string utf8Trap = trapLine(
        "the list is UTF-8 (entries 1 and 3): a run would take its bytes in the ANSI code page and "
        "open other names; save it as ANSI");
    struct Case {
        std::string list;
        bool trap;
    };
    const std::string first = "caf\xC3\xA9.trk\nok.trk\n";
    const Case cases[] = {
        {first + "\xE2\x82\xAC.trk\n", true},
        {"caf\xE9.trk\nok.trk\n\x80.trk\n", false},
        {first + "caf\xE9.trk\n", false},
        {first + "\xC0\xAF.trk\n", false},
        {first + "\xC1\xBF.trk\n", false},
        {first + "\xED\xA0\x80.trk\n", false},
        {first + "\xED\xBF\xBF.trk\n", false},
        {first + "\xED\x9F\xBF.trk\n", true},
        {first + std::string(79, 'x') + "\xE2\x82\xAC.trk\n", true},
        {first + std::string(78, 'x') + "\xE2\x82\xAC.trk\n", true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("trklist.txt", c.list);
        dir.write("ok.trk", kOneTrack);
        ToolOptions options;
        options.arguments = {"--check"};
        const ToolResult check = runTool(dir.path(), options);
        EXPECT_EQ(check.status, 1) << visible(c.list);
        EXPECT_EQ(check.out.find(utf8Trap + std::string(kLineEnd)) != std::string::npos, c.trap)
            << visible(c.list) << "\n"
            << visible(check.out);
        EXPECT_EQ(check.out.find("UTF-8") != std::string::npos, c.trap) << visible(check.out);
        const std::set<std::string> told = expectJsonTellsTheText(dir.path(), options, c.list);
        EXPECT_EQ(told.count("trap:list_utf8"), c.trap ? 1U : 0U) << visible(c.list);
    }
}

// What a run of `list` does at its second entry, a name in the system's device namespace: it
// opens the device, or the system refuses the open, with the run's report.
struct DeviceOpen {
    bool refused = false;
    int status = 0;
    std::string systemText;   // the system's words for the refusal
    std::string messageLine;  // "kestro: severe (N): ...", without its line end
};

DeviceOpen runUpToTheDevice(const std::string& list) {
    TempDir copy;
    copy.write("trklist.txt", list);
    copy.write("ok.trk", kOneTrack);
    const ToolResult run = runTool(copy.path());
    DeviceOpen open;
    open.status = run.status;
    const std::vector<std::string> lines = consoleLines(run.err);
    for (const int number :
         {kPermissionDenied, kFileNotFound, kOpenFailure, kNoSuchDevice, kFileNameError}) {
        const std::string prefix = "kestro: severe (" + std::to_string(number) + "): ";
        if (lines.size() >= 2 && run.status == number && lines[1].starts_with(prefix)) {
            open.refused = true;
            open.systemText = lines[0].substr(std::string_view("kestro: ").size());
            // The standard error's line ends are CR CR LF: consoleLines leaves one CR.
            open.messageLine = lines[1].substr(0, lines[1].find('\r'));
        }
    }
    return open;
}

// A name in the system's device namespace: where the system opens it (a volume: Wine for some
// users, Windows for an administrator), the check never reads it, ends its forecast there and
// says so instead of a status; where the system refuses it, the check foretells the run's
// failure. Which of the two is the machine's: each name is compared with a run of a copy made
// here. The second drive is mapped nowhere, so both ways are taken on every machine.
TEST(WindowsRunTest, CheckAtANameOfTheDeviceNamespaceAgreesWithARun) {
    for (const std::string& device : {std::string("\\\\.\\C:"), "\\\\.\\" + unmappedWineDrive()}) {
        const std::string list = "ok.trk\r\n" + device + "\r\nnever.trk\r\n";
        const DeviceOpen open = runUpToTheDevice(list);
        TempDir dir;
        dir.write("trklist.txt", list);
        dir.write("ok.trk", kOneTrack);
        const std::map<std::string, std::string> before = dir.files();
        ToolOptions options;
        options.arguments = {"--check"};
        const ToolResult check = runTool(dir.path(), options);
        const std::vector<std::string> lines = consoleLines(check.out);
        ASSERT_EQ(lines.size(), 6U) << visible(check.out);
        EXPECT_EQ(lines[0], checkEntryLine(1, "ok.trk", EntryCounts{1, 2, 1, "ok_conn.trk"}));
        if (open.refused) {
            EXPECT_EQ(lines[2], checkEntryLine(2, device,
                                               "a run would fail here: " + open.messageLine +
                                                   " (system: " + open.systemText + ")"));
            const CheckConsole told = readCheckConsole(check.out);
            ASSERT_TRUE(told.summary) << lines[5];
            EXPECT_EQ(told.summary->end, stopsAt(2, open.status)) << lines[5];
        } else {
            EXPECT_EQ(
                visible(check.out),
                visible(consoleText(
                    {checkEntryLine(1, "ok.trk", EntryCounts{1, 2, 1, "ok_conn.trk"}),
                     "near: entry 1 ok.trk: first of 1 (line 6) and last of 1 (line 7) differ in 1 "
                     "column: 5: A/B",
                     checkEntryLine(2, device,
                                    "a run would open the device " + device +
                                        " here; the check cannot tell what follows"),
                     checkEntryLine(3, "never.trk", kNotForeseen),
                     trapLine("entry 2 " + device +
                              " is a FIFO or a device: the check cannot tell what a run would "
                              "read"),
                     checkSummary({.entries = 3,
                                   .traps = 1,
                                   .nearMisses = 1,
                                   .end = cannotTell("open the device " + device, 2, 1)})})))
                << "the run: exit status " << open.status;
        }
        EXPECT_EQ(check.err, "") << device;
        EXPECT_EQ(check.status, 1) << device;
        EXPECT_EQ(dir.files(), before) << device;
    }
}

TEST(WindowsRunTest, NamesPastTheClassicLimitWithTheWorkingFolderStillOpen) {
    // The working folder itself must stay below the limit: no program starts in a longer one.
    TempDir dir;
    fs::path folder = dir.path();
    const std::string step(30, 'f');
    while (toolFolderName((folder / step).string()).size() < 250) {
        folder /= step;
    }
    fs::create_directories(folder);
    const std::string name(60, 't');
    const std::string list = name + ".trk\n";
    std::ofstream(folder / "trklist.txt", std::ios::binary) << list;
    std::ofstream(folder / (name + ".trk"), std::ios::binary) << kOneTrack;
    ASSERT_GT(toolFolderName((folder / name).string()).size() + 10, 260U);

    const ToolResult run = runTool(folder);

    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    std::ifstream in(folder / (name + "_conn.trk"), std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ(written, chainBlock(name + "(00000)", {"A", "B"}));
}

TEST(WindowsRunTest, ControlCEndsTheRunWithMessage200AndStatus130) {
    // Wine turns SIGINT into the console's Ctrl-C. The run is held up by a console that nobody
    // reads; the interrupt waits for the stuck record a second at most.
    TempDir dir;
    std::string list;
    for (int entry = 0; entry < 3000; ++entry) {
        list += "ok.trk\n";
    }
    dir.write("trklist.txt", list);
    dir.write("ok.trk", kOneTrack);
    ToolOptions options;
    options.env.clear();  // the listing stays on: an interrupt never prints one
    ToolProcess tool(dir.path(), options);
    ASSERT_TRUE(tool.waitUntilOutputIsStuck());
    tool.sendSignal(SIGINT);
    const ToolResult run = tool.finish();
    EXPECT_EQ(run.err, "kestro: error (200): program aborting due to control-C event\r\r\n");
    EXPECT_EQ(run.status, 130);
    EXPECT_EQ(run.signal, 0);
    // The console may fill while the last entry's records are being written: the output holds
    // the whole records written before the interrupt, which a later entry would have completed.
    const std::string written = dir.read("ok_conn.trk");
    const std::string whole = chainBlock("ok(00000)", {"A", "B"});
    EXPECT_TRUE(whole.starts_with(written) && written.ends_with("\r\n")) << visible(written);
}

TEST(WindowsRunTest, StandardErrorIsWrittenAsBytesAfterTheToolsOwnTranslation) {
    // Exactly CR CR LF after the message line and CR LF after every listing line: the C run-time
    // library's text mode would have made CR CR CR LF of them.
    TempDir dir;
    dir.write("trklist.txt", "missing.trk\n");
    ToolOptions options;
    options.env.clear();
    const ToolResult run = runTool(dir.path(), options);
    EXPECT_EQ(run.status, 24);
    EXPECT_EQ(run.err.find("\r\r\r"), std::string::npos) << visible(run.err);
    std::size_t lineEnds = 0;
    for (std::size_t at = run.err.find('\n'); at != std::string::npos;
         at = run.err.find('\n', at + 1)) {
        ASSERT_GT(at, 0U);
        EXPECT_EQ(run.err[at - 1], '\r') << visible(run.err);
        ++lineEnds;
    }
    EXPECT_GE(lineEnds, 4U);
    // The listing ends with the system's start of the thread, never with frames past it.
    const std::string last = run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1);
    EXPECT_TRUE(last.starts_with("ntdll.dll ")) << visible(run.err);
}

}  // namespace
}  // namespace kestro::testing
