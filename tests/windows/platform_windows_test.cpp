// The Windows implementation of the platform seam, and the records layer on top of it.

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, whose types it takes.
#include <aclapi.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "diag/console_interrupts.h"
#include "platform/console_events_windows.h"
#include "platform/file_facts.h"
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

// Two names of one file are one name to the check: for every letter of the code page, a file
// created under one case opens under a name exactly when compareNamesInFolder calls the two
// names equal, and names it calls equal have one hash.
TEST(NamesInFolderTest, EqualExactlyWhereTheFileSystemOpensOneFile) {
    if (::GetACP() != 1252) {
        GTEST_SKIP() << "needs code page 1252 as the ANSI code page: the letters are its bytes";
    }
    TempDir dir;
    // é, a, š, æ, ÿ and i: lower-case letters whose upper case is in the page as well.
    for (const char letter : {'\xE9', 'a', '\x9A', '\xE6', '\xFF', 'i'}) {
        const std::string created = dir.str() + "\\" + letter + ".trk";
        const HANDLE file = ::CreateFileA(created.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << created;
        ::CloseHandle(file);
        int sameFile = 0;
        for (int byte = 0x20; byte <= 0xFF; ++byte) {
            const char other = static_cast<char>(byte);
            if (other == '\\' || other == '/' || other == ':' || other == '.') {
                continue;
            }
            const std::string leaf = std::string(1, other) + ".trk";
            const std::string name = dir.str() + "\\" + leaf;
            const HANDLE opened = ::CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                nullptr, OPEN_EXISTING, 0, nullptr);
            const bool opens = opened != INVALID_HANDLE_VALUE;
            if (opens) {
                ::CloseHandle(opened);
                ++sameFile;
            }
            const std::string createdLeaf = std::string(1, letter) + ".trk";
            EXPECT_EQ(platform::compareNamesInFolder(createdLeaf, leaf) == 0, opens)
                << "created " << static_cast<int>(static_cast<unsigned char>(letter))
                << ", opened by " << byte;
            if (opens) {
                EXPECT_EQ(platform::hashNameInFolder(createdLeaf), platform::hashNameInFolder(leaf))
                    << byte;
            }
        }
        EXPECT_EQ(sameFile, 2) << "the letter in both cases";
        ::DeleteFileA(created.c_str());
    }
}

// Over every pair of one-byte names and a few longer ones: the order is an order (one sign each
// way), and names it calls equal have one hash.
TEST(NamesInFolderTest, HashAgreesWithTheOrder) {
    std::vector<std::string> names;
    for (int byte = 1; byte <= 0xFF; ++byte) {
        names.emplace_back(1, static_cast<char>(byte));
    }
    for (const char* name : {"a_conn.trk", "A_CONN.TRK", "\xC9t\xE9.trk", "\xE9T\xC9.TRK", "ss",
                             "\xDF", "SS", "a.trk", "a.trk "}) {
        names.emplace_back(name);
    }
    for (const std::string& a : names) {
        for (const std::string& b : names) {
            const int order = platform::compareNamesInFolder(a, b);
            ASSERT_EQ(order, -platform::compareNamesInFolder(b, a)) << a << " " << b;
            if (order == 0) {
                ASSERT_EQ(platform::hashNameInFolder(a), platform::hashNameInFolder(b))
                    << a << " " << b;
            }
        }
    }
    if (::GetACP() == 1252) {
        EXPECT_EQ(platform::compareNamesInFolder("\xC9t\xE9.trk", "\xE9T\xC9.TRK"), 0);
        EXPECT_NE(platform::compareNamesInFolder("\xDF", "SS"), 0);
    }
}

// A missing name stands for the last step of its full name in the folder that would hold it: a
// trailing dot or blank, a step "..", the case, all as the system takes them.
TEST(FileFactsTest, MissingNameIsTheLastStepOfItsFullNameInItsFolder) {
    TempDir dir;
    fs::create_directory(dir.path() / "sub");
    const std::string base = dir.str() + "\\";
    const std::string first = base + "a_conn.trk";
    const platform::FileFacts facts = platform::fileFactsOf(first.c_str());
    ASSERT_EQ(facts.kind, platform::FileKind::missing);
    ASSERT_EQ(facts.identity.kind, platform::FileIdentity::Kind::nameInFolder);
    EXPECT_EQ(facts.identity.leaf, "a_conn.trk");
    for (const std::string same : {"a_conn.trk.", "a_conn.trk. .", "A_CONN.TRK",
                                   "sub\\..\\a_conn.trk", "sub/../a_conn.trk"}) {
        const std::string name = base + same;
        const platform::FileFacts other = platform::fileFactsOf(name.c_str());
        ASSERT_EQ(other.identity.kind, platform::FileIdentity::Kind::nameInFolder) << same;
        EXPECT_TRUE(platform::sameFile(facts.identity, other.identity)) << same;
        EXPECT_EQ(platform::hashOf(facts.identity), platform::hashOf(other.identity)) << same;
    }
    for (const std::string different : {"b_conn.trk", "sub\\a_conn.trk", "a_conn.trk.x"}) {
        const std::string name = base + different;
        const platform::FileFacts other = platform::fileFactsOf(name.c_str());
        EXPECT_FALSE(platform::sameFile(facts.identity, other.identity)) << different;
    }
    // A name whose folder is missing stands for its spelling alone.
    const std::string lost = base + "nodir\\a_conn.trk";
    EXPECT_EQ(platform::fileFactsOf(lost.c_str()).identity.kind,
              platform::FileIdentity::Kind::spelling);
}

// The volume and index of the file `path` opens, as the system's GetFileInformationByHandle
// tells them; none where it does not open.
std::optional<std::pair<DWORD, std::uint64_t>> systemsIdentity(const std::string& path) {
    const HANDLE file = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = ::GetFileInformationByHandle(file, &information) != 0;
    ::CloseHandle(file);
    if (!known) {
        return std::nullopt;
    }
    return std::make_pair(
        information.dwVolumeSerialNumber,
        (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow);
}

// An existing file stands for itself under every name: its own in any spelling, a hard link, a
// symbolic link to it (whose identity is asked of the link's target), and no other file.
TEST(FileFactsTest, ExistingFileIsOneFileUnderEveryName) {
    TempDir dir;
    fs::create_directory(dir.path() / "sub");
    dir.write("a.trk", "H  a\r\n");
    dir.write("sub/a.trk", "H  other\r\n");
    const std::string base = dir.str() + "\\";
    ASSERT_NE(::CreateHardLinkA((base + "linked.trk").c_str(), (base + "a.trk").c_str(), nullptr),
              0);
    const std::string first = base + "a.trk";
    const platform::FileFacts facts = platform::fileFactsOf(first.c_str());
    ASSERT_EQ(facts.kind, platform::FileKind::regular);
    ASSERT_EQ(facts.identity.kind, platform::FileIdentity::Kind::file);
    // The volume and number are the ones the system's own query of the file gives, though
    // the volume is asked of the folder: a symbolic link's key, asked of the link's target,
    // agrees.
    const auto own = systemsIdentity(first);
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(facts.identity.volume, own->first);
    EXPECT_EQ(facts.identity.index, own->second);
    std::vector<std::string> same = {"A.TRK", "a.trk.", "sub\\..\\a.trk", "linked.trk"};
    // A symbolic link the system's own open follows to the file (Wine makes links that its open
    // does not follow).
    const std::string pointer = base + "sub\\pointer.trk";
    const bool symbolicLink = ::CreateSymbolicLinkA(pointer.c_str(), first.c_str(), 0) != 0 &&
                              systemsIdentity(pointer) == systemsIdentity(first) &&
                              systemsIdentity(first).has_value();
    if (symbolicLink) {
        same.emplace_back("sub\\pointer.trk");
    }
    for (const std::string& name : same) {
        const std::string path = base + name;
        const platform::FileFacts other = platform::fileFactsOf(path.c_str());
        ASSERT_EQ(other.identity.kind, platform::FileIdentity::Kind::file) << name;
        EXPECT_TRUE(platform::sameFile(facts.identity, other.identity)) << name;
        EXPECT_EQ(platform::hashOf(facts.identity), platform::hashOf(other.identity)) << name;
    }
    const std::string another = base + "sub\\a.trk";
    EXPECT_FALSE(
        platform::sameFile(facts.identity, platform::fileFactsOf(another.c_str()).identity));
    if (!symbolicLink) {
        GTEST_SKIP()
            << "no symbolic link that the system's open follows (Windows without the "
               "privilege or developer mode; Wine's links are not followed): the rest held";
    }
}

// The error a create would meet, asked without creating, is the one the run's open-or-create
// meets in a copy of the folder (0 where it creates the file).
TEST(CreationErrorTest, IsWhatTheRunsOpenMeets) {
    const std::string drive = unmappedDrive();
    ASSERT_FALSE(drive.empty());
    const std::string names[] = {
        "new.trk", "new.trk.",      "new.trk. .",     "nodir\\x.trk",     "nodir\\",
        "new\\",   "ok.trk\\x.trk", "sub\\new.trk",   "sub\\..\\new.trk", "nodir\\..\\new.trk",
        drive,     drive + "x.trk", drive + "\\x.trk"};
    for (const std::string& name : names) {
        TempDir asked;
        TempDir created;
        for (const TempDir* dir : {&asked, &created}) {
            dir->write("ok.trk", "H  x\r\n");
            fs::create_directory(dir->path() / "sub");
        }
        const auto inFolder = [&name](const TempDir& dir) {
            return name.size() >= 2 && name[1] == ':' ? name : dir.str() + "\\" + name;
        };
        const std::string askedName = inFolder(asked);
        if (platform::kindOfFile(askedName.c_str()) != platform::FileKind::missing) {
            ADD_FAILURE() << name << " is not missing";
            continue;
        }
        const auto before = asked.files();
        const int foretold = platform::creationError(askedName.c_str());
        EXPECT_EQ(asked.files(), before) << name;
        const platform::OpenResult opened =
            platform::openFile(inFolder(created).c_str(), platform::OpenMode::readWriteCreate);
        if (opened.file != platform::kNoFile) {
            platform::closeFile(opened.file);
        }
        EXPECT_EQ(foretold, opened.error) << name;
    }
}

// Denies `rights` on the file or folder `path` to everyone (an entry that denies comes first).
void denyToEveryone(const fs::path& path, DWORD rights) {
    EXPLICIT_ACCESS_W denied{};
    denied.grfAccessPermissions = rights;
    denied.grfAccessMode = DENY_ACCESS;
    denied.grfInheritance = NO_INHERITANCE;
    wchar_t everyone[] = L"EVERYONE";
    denied.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    denied.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    denied.Trustee.ptstrName = everyone;
    PACL acl = nullptr;
    ASSERT_EQ(::SetEntriesInAclW(1, &denied, nullptr, &acl), static_cast<DWORD>(ERROR_SUCCESS));
    std::wstring name = path.wstring();
    const DWORD set = ::SetNamedSecurityInfoW(
        name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr);
    ::LocalFree(acl);
    ASSERT_EQ(set, static_cast<DWORD>(ERROR_SUCCESS));
}

// The run's open-or-create of `path`: 0 where it was granted (the file is closed again), or
// the system's error.
int runsOpenError(const std::string& path) {
    const platform::OpenResult opened =
        platform::openFile(path.c_str(), platform::OpenMode::readWriteCreate);
    if (opened.file != platform::kNoFile) {
        platform::closeFile(opened.file);
    }
    return opened.error;
}

// True under Wine, which names itself through an export of its ntdll.
bool runningUnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

constexpr const char* kAclsNotEnforced =
    "the system does not enforce the ACL (Wine keeps ACLs but does not check them), so there is "
    "no refusal to foretell";

// A folder whose ACL lets this user enter it but not add a file: the create is refused, and the
// check is told so without creating anything.
TEST(CreationErrorTest, FolderWhoseAclRefusesAddingAFile) {
    TempDir dir;
    const fs::path folder = dir.path() / "locked";
    fs::create_directory(folder);
    denyToEveryone(folder, FILE_ADD_FILE);
    if (runsOpenError((folder / "probe.trk").string()) == 0) {
        GTEST_SKIP() << kAclsNotEnforced;
    }
    const std::string name = (folder / "new.trk").string();
    // Wine refuses the create by the folder's Unix modes (a plain user's, which it derives from
    // the ACL) but grants the folder's FILE_ADD_FILE open whatever those modes are.
    if (runningUnderWine() && platform::creationError(name.c_str()) == 0) {
        GTEST_SKIP() << "Wine grants the folder's FILE_ADD_FILE open while its Unix modes refuse "
                        "the create: the probe cannot tell here";
    }
    EXPECT_EQ(platform::creationError(name.c_str()), static_cast<int>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(fs::exists(folder / "new.trk"));
    EXPECT_EQ(runsOpenError(name), static_cast<int>(ERROR_ACCESS_DENIED));
}

// A file whose ACL refuses writing: the probe meets the run's refusal, and writes nothing.
TEST(ProbeOpenTest, FileWhoseAclRefusesWriting) {
    TempDir dir;
    dir.write("locked.trk", "H  x\r\n");
    denyToEveryone(dir.path() / "locked.trk", FILE_WRITE_DATA);
    const std::string name = (dir.path() / "locked.trk").string();
    const int runs = runsOpenError(name);
    if (runs == 0) {
        GTEST_SKIP() << kAclsNotEnforced;
    }
    EXPECT_EQ(platform::probeOpen(name.c_str(), platform::FileKind::regular), runs);
    EXPECT_EQ(dir.read("locked.trk"), "H  x\r\n");
}

// A file with the read-only attribute: refused for writing, on Windows and under Wine alike.
TEST(ProbeOpenTest, ReadOnlyFileIsRefusedAsInTheRun) {
    TempDir dir;
    dir.write("kept.trk", "H  x\r\n");
    const std::string name = (dir.path() / "kept.trk").string();
    ASSERT_NE(::SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_READONLY), 0);
    const int runs = runsOpenError(name);
    EXPECT_EQ(platform::probeOpen(name.c_str(), platform::FileKind::regular), runs);
    ::SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (runs == 0) {
        GTEST_SKIP() << "the system lets this user write a read-only file (under Wine: root, "
                        "whom the file's modes do not bind)";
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
