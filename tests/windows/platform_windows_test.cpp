// The Windows implementation of the platform seam, and the records layer on top of it.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "diag/console_interrupts.h"
#include "platform/console_events_windows.h"
#include "platform/files.h"
#include "platform/system_errors.h"
#include "platform/windows_names.h"
#include "records/record_output.h"
#include "records/units.h"
#include "support/in_process.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using platform::OpenFault;
using testing::CapturedRun;
using testing::RunEnded;
using testing::TempDir;

// A drive letter that names no drive here.
std::string unmappedDrive() {
    const DWORD drives = ::GetLogicalDrives();
    for (char letter = 'Q'; letter <= 'Y'; ++letter) {
        if ((drives & (1U << (letter - 'A'))) == 0) {
            return std::string(1, letter) + ":";
        }
    }
    return {};
}

TEST(AbsoluteNameTest, DriveAndUncNamesStayRootedOnesGetTheDriveOthersTheFolder) {
    const std::string folder(platform::workingFolder());
    ASSERT_GE(folder.size(), 3U);
    ASSERT_EQ(folder[1], ':') << folder;
    ASSERT_EQ(folder.back(), '\\') << folder;
    const std::string drive = folder.substr(0, 2);
    struct Case {
        std::string_view name;
        std::string prefix;
    };
    const Case cases[] = {
        {"C:\\tracks\\a.trk", ""},  {"c:/tracks/a.trk", ""},  {"\\\\server\\share\\a.trk", ""},
        {"\\tracks\\a.trk", drive}, {"/tracks/a.trk", drive}, {"a.trk", folder},
        {"sub\\a.trk", folder},     {"C:a.trk", folder},      {"..\\a.trk", folder},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::absoluteNamePrefix(c.name), c.prefix) << c.name;
    }
}

// What the system's wide functions are given: a name as it was written, or, once its full form
// reaches the classic limit, the long-path form of the full name, on a drive and on a share.
TEST(SystemNameTest, NamesPastTheClassicLimitTakeTheLongPathForm) {
    const std::string deep(300, 'd');
    const std::wstring wideDeep(deep.begin(), deep.end());
    const auto joined = [](std::string_view a, std::string_view b, std::string_view c) {
        std::string name(a);
        name.append(b).append(c);
        return name;
    };
    struct Case {
        std::string name;
        std::wstring expected;
    };
    const Case cases[] = {
        {"", L""},
        {"a.trk", L"a.trk"},
        {"C:\\tracks\\a.trk", L"C:\\tracks\\a.trk"},
        {joined("C:\\", deep, "\\a.trk"), L"\\\\?\\C:\\" + wideDeep + L"\\a.trk"},
        {joined("C:/", deep, "/a.trk"), L"\\\\?\\C:\\" + wideDeep + L"\\a.trk"},
        {joined("\\\\server\\share\\", deep, "\\a.trk"),
         L"\\\\?\\UNC\\server\\share\\" + wideDeep + L"\\a.trk"},
        {joined("\\\\?\\C:\\", deep, ""), L"\\\\?\\C:\\" + wideDeep},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::wstring(platform::detail::systemName(c.name.c_str())), c.expected) << c.name;
    }
}

// The names the system keeps for devices, in the last part of a name only, in any case and with
// any extension. The superscript digits are written in code page 1252 here (the ANSI code page
// the tests run with under Wine); the rule itself compares them after the conversion, whatever
// the page, so under another page the rows with bytes beyond ASCII are left out.
TEST(ReservedDeviceTest, LastPartNamingADeviceWithAnyExtension) {
    const bool codePage1252 = ::GetACP() == 1252;
    if (!codePage1252) {
        std::cout << "Not code page 1252: the rows with bytes beyond ASCII are left out\n";
    }
    struct Case {
        std::string_view name;
        bool device;
    };
    const Case cases[] = {
        {"CON", true},
        {"con", true},
        {"NUL.trk", true},
        {"sub\\PRN", true},
        {"dir/aux.trk", true},
        {"COM1", true},
        {"com0", true},
        {"LPT0.trk", true},
        {"lpt9.a.b", true},
        {"C:CON", true},
        {"CON .trk", true},
        {"COM\xB9", true},
        {"com\xB2.trk", true},
        {"LPT\xB3", true},
        {"sub\\lpt\xB9.x", true},
        {"CONIN$", true},
        {"conout$.trk", true},
        {"CoNiN$ .x", true},
        {"COM10", false},
        {"COM\xBC", false},  // one quarter: not a superscript digit
        {"COM\xB4", false},  // an acute accent
        {"LPT\xB9\xB9", false},
        {"CONX", false},
        {"CONIN", false},
        {"CONOUT$X", false},
        {"CLOCK$", false},
        {"xcon.trk", false},
        {"CONSOLE.trk", false},
        {"CON\\a.trk", false},
        {"COM\xB9\\a.trk", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const bool beyondAscii =
            std::any_of(c.name.begin(), c.name.end(), [](char byte) { return (byte & 0x80) != 0; });
        if (codePage1252 || !beyondAscii) {
            EXPECT_EQ(platform::namesReservedDevice(c.name), c.device) << c.name;
        }
    }
}

TEST(OpenRefusalTest, ErrorCodesGiveTheirFailures) {
    struct Case {
        DWORD error;
        OpenFault fault;
    };
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, OpenFault::fileNotFound},
        {ERROR_PATH_NOT_FOUND, OpenFault::fileNotFound},
        {ERROR_INVALID_NAME, OpenFault::nameError},
        {ERROR_BAD_PATHNAME, OpenFault::nameError},
        {ERROR_FILENAME_EXCED_RANGE, OpenFault::nameError},
        {ERROR_ACCESS_DENIED, OpenFault::permissionDenied},
        {ERROR_WRITE_PROTECT, OpenFault::permissionDenied},
        {ERROR_INVALID_DRIVE, OpenFault::noSuchDevice},
        {ERROR_BAD_UNIT, OpenFault::noSuchDevice},
        {ERROR_NOT_READY, OpenFault::noSuchDevice},
        {ERROR_BAD_NETPATH, OpenFault::noSuchDevice},
        {ERROR_SHARING_VIOLATION, OpenFault::openFailure},
        {ERROR_TOO_MANY_OPEN_FILES, OpenFault::openFailure},
    };
    TempDir dir;
    const std::string file = (dir.path() / "plain.trk").string();
    for (const Case& c : cases) {
        EXPECT_EQ(platform::classifyOpenRefusal(static_cast<int>(c.error), file.c_str()), c.fault)
            << "error " << c.error;
    }
    // Where the code alone does not tell, the name is asked.
    EXPECT_EQ(platform::classifyOpenRefusal(ERROR_ACCESS_DENIED, dir.str().c_str()),
              OpenFault::openFailure);
    const std::string drive = unmappedDrive();
    ASSERT_FALSE(drive.empty());
    EXPECT_EQ(platform::classifyOpenRefusal(ERROR_PATH_NOT_FOUND, (drive + "\\a.trk").c_str()),
              OpenFault::noSuchDevice);
}

TEST(OpenRefusalTest, SystemTextHasNoLineEnd) {
    for (const DWORD error : {ERROR_ACCESS_DENIED, ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME}) {
        char storage[512];
        const std::string_view text =
            platform::describeError(static_cast<int>(error), storage, sizeof storage);
        ASSERT_FALSE(text.empty()) << error;
        EXPECT_NE(text.back(), '\n') << error;
        EXPECT_NE(text.back(), '\r') << error;
    }
}

// Opens unit 20 on `name` inside the test process and returns how the run ended (0 when the
// open went through) with the report it wrote.
std::pair<int, std::string> openTrackUnit(const std::string& name) {
    CapturedRun captured;
    try {
        openUnit(kTrackUnit, name);
    } catch (const RunEnded& ended) {
        return {ended.status, captured.text()};
    }
    closeUnit(kTrackUnit);
    return {0, captured.text()};
}

TEST(UnitOpenTest, DirectoryDeviceAndUnmappedDriveFailAsOnTheirRows) {
    TempDir dir;
    const auto [directoryStatus, directoryReport] = openTrackUnit(dir.str());
    EXPECT_EQ(directoryStatus, 30) << directoryReport;
    // A device name fails before any open: no system text.
    const auto [deviceStatus, deviceReport] = openTrackUnit((dir.path() / "aux.trk").string());
    EXPECT_EQ(deviceStatus, 42);
    EXPECT_TRUE(deviceReport.starts_with("kestro: severe (42): no such device, unit 20, file "))
        << deviceReport;
    const auto [driveStatus, driveReport] = openTrackUnit(unmappedDrive() + "\\a.trk");
    EXPECT_EQ(driveStatus, 42) << driveReport;
}

TEST(UnitOpenTest, NamePastTheClassicLimitStillOpens) {
    TempDir dir;
    fs::path folder = dir.path();
    while (folder.string().size() < 300) {
        folder /= std::string(40, 'd');
    }
    fs::create_directories(folder);
    const std::string name = (folder / "long.trk").string();
    ASSERT_GT(name.size(), static_cast<std::size_t>(MAX_PATH));
    {
        CapturedRun captured;
        openUnit(kOutputUnit, name);
        const FormatItem format[] = {literal("H  far away")};
        writeRecord(kOutputUnit, format);
        closeUnit(kOutputUnit);
    }
    std::ifstream in(folder / "long.trk", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), "H  far away\r\n");
}

// The standard error of a child process goes to a file of a fixed name: a death test's child
// runs the test again from its start, in a folder of its own.
std::string eventReportFile(DWORD event) {
    return (fs::temp_directory_path() / ("kestro-console-event-" + std::to_string(event) + ".txt"))
        .string();
}

[[noreturn]] void deliverInChild(DWORD event) {
    const HANDLE report =
        ::CreateFileA(eventReportFile(event).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ::SetStdHandle(STD_ERROR_HANDLE, report);
    installConsoleInterruptHandler();
    platform::detail::consoleControlRoutine(event);
    std::abort();  // the routine ends the process for these events
}

TEST(ConsoleEventTest, EachEventEndsTheProcessWithMessage200AndItsStatus) {
    // Wine 8 delivers Ctrl-C (from SIGINT) but neither Ctrl-Break nor the console closing: the
    // routine is called with each event in a child process, which it ends.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        DWORD event;
        std::string_view name;
        int status;
    };
    for (const Case& c :
         {Case{CTRL_C_EVENT, "control-C", 130}, Case{CTRL_BREAK_EVENT, "control-BREAK", 1},
          Case{CTRL_CLOSE_EVENT, "window-CLOSE", 2}}) {
        EXPECT_EXIT(deliverInChild(c.event), ::testing::ExitedWithCode(c.status), "") << c.name;
        std::ifstream in(eventReportFile(c.event), std::ios::binary);
        std::ostringstream report;
        report << in.rdbuf();
        in.close();
        EXPECT_EQ(report.str(), "kestro: error (200): program aborting due to " +
                                    std::string(c.name) + " event\r\r\n");
        fs::remove(eventReportFile(c.event));
    }
}

// In a child process with a console of its own: Ctrl-C through the system, after the process
// was set to ignore it when `ignored` (as a process group of its own, or a parent that ignores
// it, hands it over). Exits 7 when nothing ended it within two seconds.
[[noreturn]] void controlCThroughTheConsole(bool ignored) {
    ::FreeConsole();
    ::AllocConsole();
    if (ignored) {
        ::SetConsoleCtrlHandler(nullptr, TRUE);
    }
    installConsoleInterruptHandler();
    ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    ::Sleep(2000);
    ::ExitProcess(7);
}

TEST(ConsoleEventTest, ControlCIgnoredAtTheStartStaysIgnored) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(controlCThroughTheConsole(false), ::testing::ExitedWithCode(130), "")
        << "Ctrl-C taken";
    EXPECT_EXIT(controlCThroughTheConsole(true), ::testing::ExitedWithCode(7), "")
        << "Ctrl-C ignored";
}

TEST(ConsoleEventTest, LogOffAndShutDownAreLeftToTheSystem) {
    installConsoleInterruptHandler();
    EXPECT_EQ(platform::detail::consoleControlRoutine(CTRL_LOGOFF_EVENT), FALSE);
    EXPECT_EQ(platform::detail::consoleControlRoutine(CTRL_SHUTDOWN_EVENT), FALSE);
}

}  // namespace
}  // namespace kestro
