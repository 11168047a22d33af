// A check against a run of the same folder: the forecast of a check (--check -v --chains) must
// be what the run then does. The input makes a folder: its first byte picks the shape (below), the
// bytes up to the next 0x1E are trklist.txt, the bytes up to each further 0x1E (at most three)
// are a.trk, b.trk and c.trk. A check of the folder must leave it exactly as it was, say where
// a run would end and with which status (never that it cannot tell: the folder holds no FIFO
// and no device), tell every loaded entry's track and point counts as the run prints them, and
// give the length and CRC-32 of every file the run then creates or changes. The same check as
// JSON Lines (--check --json, which tells what -v and --chains add) must read as stated, with a
// real JSON parser, tell exactly the facts of the text's lines and end with the same status.
//
// The check's view asks the system itself what a name stands for, so the folder is a real one,
// in a scratch folder of this process; a list that could name a file outside it (a name from
// the root, a ".." step) is passed over. The view lives for the process, as in the tool: every
// input is checked and run in a child process of its own, whose coverage is added to this
// process's before the input's verdict, so that the fuzzer learns from the check's code too.

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/batch_driver.h"
#include "app/check_driver.h"
#include "app/run_tables.h"
#include "fuzz_support.h"
#include "platform/file_system.h"
#include "platform/memory/in_memory.h"
#include "records/run_end.h"
#include "records/viewed_files.h"
#include "support/check_json.h"
#include "support/console_forms.h"
#include "tracks/findings.h"

// The fuzzer's 8-bit coverage counters of this program, which clang lays down in one section.
extern "C" {
[[gnu::weak]] extern std::uint8_t __start___sancov_cntrs[];
[[gnu::weak]] extern std::uint8_t __stop___sancov_cntrs[];
}

namespace {

using namespace kestro;
using namespace kestro::fuzzing;
namespace fs = std::filesystem;
namespace memory = platform::memory;

constexpr char kPartSeparator = '\x1e';
constexpr std::string_view kTrackFileNames[] = {"a.trk", "b.trk", "c.trk"};
constexpr int kDrift = 3;  // a child's status: the forecast differs from the run

// The shape byte: which of these the folder holds besides its parts.
enum Shape : std::uint8_t {
    kSubFolder = 1U << 0,      // sub/s.trk, with the bytes of c.trk
    kOldOutput = 1U << 1,      // a_conn.trk, an output of an earlier run
    kOutputIsInput = 1U << 2,  // b_conn.trk, a symbolic link to a.trk
    kOutputIsList = 1U << 3,   // c_conn.trk, a symbolic link to trklist.txt
    kHardLink = 1U << 4,       // lnk.trk, a hard link to b.trk
    kNoList = 1U << 5,         // no trklist.txt: a run creates it
    kOutputFolder = 1U << 6,   // d_conn.trk, a folder
    kReadOnly = 1U << 7,       // a.trk may only be read
};

fs::path gScratch;
std::uint8_t* gCounters = nullptr;  // shared with the children
std::size_t gCounterCount = 0;

void removeScratch() {
    std::error_code ignored;
    fs::remove_all(gScratch, ignored);
}

void emptyScratch() {
    for (const fs::directory_entry& entry : fs::directory_iterator(gScratch)) {
        fs::remove_all(entry.path());
    }
}

void writeOnDisk(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::ptrdiff_t>(bytes.size()));
}

std::vector<std::string_view> partsOf(std::string_view input) {
    std::vector<std::string_view> parts;
    while (parts.size() < 1 + std::size(kTrackFileNames)) {
        const std::size_t end = input.find(kPartSeparator);
        parts.push_back(input.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        input.remove_prefix(end + 1);
    }
    return parts;
}

// False for a list that could name a file outside the scratch folder: a ".." step anywhere, or
// a record whose name starts at the root.
bool staysInside(std::string_view list) {
    if (list.find("..") != std::string_view::npos) {
        return false;
    }
    for (const std::string_view record : recordsOf(list)) {
        const std::size_t first = record.find_first_not_of(' ');
        if (first != std::string_view::npos && record[first] == '/') {
            return false;
        }
    }
    return true;
}

void makeFolder(std::uint8_t shape, const std::vector<std::string_view>& parts) {
    emptyScratch();
    if ((shape & kNoList) == 0) {
        writeOnDisk(gScratch / "trklist.txt", parts[0]);
    }
    for (std::size_t i = 1; i < parts.size(); ++i) {
        writeOnDisk(gScratch / kTrackFileNames[i - 1], parts[i]);
    }
    if ((shape & kSubFolder) != 0) {
        fs::create_directory(gScratch / "sub");
        writeOnDisk(gScratch / "sub" / "s.trk", parts.size() > 3 ? parts[3] : std::string_view());
    }
    if ((shape & kOldOutput) != 0) {
        writeOnDisk(gScratch / "a_conn.trk", "old output\r\n");
    }
    // Links lead to files that exist: a dangling one would stand for a file no name holds yet.
    if ((shape & kOutputIsInput) != 0 && parts.size() > 1) {
        fs::create_symlink("a.trk", gScratch / "b_conn.trk");
    }
    if ((shape & kOutputIsList) != 0 && (shape & kNoList) == 0) {
        fs::create_symlink("trklist.txt", gScratch / "c_conn.trk");
    }
    if ((shape & kHardLink) != 0 && parts.size() > 2) {
        fs::create_hard_link(gScratch / "b.trk", gScratch / "lnk.trk");
    }
    if ((shape & kOutputFolder) != 0) {
        fs::create_directory(gScratch / "d_conn.trk");
    }
    if ((shape & kReadOnly) != 0 && parts.size() > 1) {
        fs::permissions(gScratch / "a.trk",
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
}

// Every name below the scratch folder with its kind, and a regular file's bytes and identity.
struct Node {
    char kind;  // 'f' file, 'd' folder, 'l' symbolic link, 'o' other
    std::string bytes;
    std::string target;
    std::uint64_t inode = 0;
    bool operator==(const Node& other) const {
        return kind == other.kind && bytes == other.bytes && target == other.target &&
               inode == other.inode;
    }
};

std::map<std::string, Node> folderState() {
    std::map<std::string, Node> state;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(gScratch)) {
        struct stat status {};
        if (::lstat(entry.path().c_str(), &status) != 0) {
            continue;
        }
        Node node{'o', {}, {}, static_cast<std::uint64_t>(status.st_ino)};
        if (S_ISREG(status.st_mode)) {
            node.kind = 'f';
            std::ifstream in(entry.path(), std::ios::binary);
            node.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else if (S_ISDIR(status.st_mode)) {
            node.kind = 'd';
        } else if (S_ISLNK(status.st_mode)) {
            node.kind = 'l';
            node.target = fs::read_symlink(entry.path()).string();
        }
        state[entry.path().lexically_relative(gScratch).string()] = node;
    }
    return state;
}

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFU;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1U) != 0 ? (crc >> 1) ^ 0xEDB88320U : crc >> 1;
        }
    }
    return ~crc;
}

// A file as a check's "file" line tells it, and as a run leaves it.
using FileFacts = std::pair<std::uint64_t, std::uint32_t>;  // length, CRC-32

// Where a run ends: "end" with 0, "stop" at an entry, "before" its first entry.
struct Ending {
    std::string how;
    int entry = 0;
    int status = 0;
    bool operator==(const Ending&) const = default;
};

struct Forecast {
    std::optional<Ending> ending;
    bool cannotTell = false;
    std::map<int, std::pair<int, int>> counts;  // entry: tracks, largest point count
    std::vector<FileFacts> files;
};

Forecast readCheck(std::string_view out) {
    Forecast forecast;
    const testing::CheckConsole told = testing::readCheckConsole(out);
    for (const testing::CheckEntryLine& entry : told.entries) {
        if (entry.counts && forecast.counts.count(entry.entry) == 0) {
            forecast.counts[entry.entry] = {entry.counts->tracks, entry.counts->maxPoints};
        }
    }
    for (const testing::FileLine& file : told.files) {
        forecast.files.emplace_back(file.bytes, file.crc);
    }
    std::sort(forecast.files.begin(), forecast.files.end());
    if (!told.summary) {
        return forecast;
    }
    const testing::ForetoldEnd& end = told.summary->end;
    switch (end.kind) {
        case testing::ForetoldEnd::Kind::cannotTell:
            forecast.cannotTell = true;
            break;
        case testing::ForetoldEnd::Kind::normalEnd:
            forecast.ending = Ending{"end", 0, end.status};
            break;
        case testing::ForetoldEnd::Kind::stopAtEntry:
            forecast.ending = Ending{"stop", end.entry, end.status};
            break;
        case testing::ForetoldEnd::Kind::beforeFirstEntry:
            forecast.ending = Ending{"before", 0, end.status};
            break;
    }
    return forecast;
}

struct Outcome {
    Ending ending;
    std::map<int, std::pair<int, int>> counts;
    std::vector<FileFacts> files;  // created or changed
};

// The run's console: per entry a progress line, then the list record's first 40 columns and,
// once the file is read, its counts.
Outcome readRun(std::string_view out, int status, const std::map<std::string, Node>& before,
                const std::map<std::string, Node>& after) {
    Outcome outcome;
    int began = 0;
    for (const testing::RunEntry& entry : testing::readRunConsole(out)) {
        ++began;
        if (entry.tracks && entry.maxPoints) {
            outcome.counts[began] = {*entry.tracks, *entry.maxPoints};
        }
    }
    if (status == kNormalEndStatus) {
        outcome.ending = {"end", 0, status};
    } else if (began == 0) {
        outcome.ending = {"before", 0, status};
    } else {
        outcome.ending = {"stop", began, status};
    }
    // A file by its identity: hard links are one file.
    std::map<std::uint64_t, const Node*> changed;
    for (const auto& [name, node] : after) {
        if (node.kind != 'f') {
            continue;
        }
        const auto old = before.find(name);
        if (old == before.end() || old->second.kind != 'f' || old->second.bytes != node.bytes) {
            changed.emplace(node.inode, &node);
        }
    }
    for (const auto& [inode, node] : changed) {
        outcome.files.emplace_back(node->bytes.size(), crc32(node->bytes));
    }
    std::sort(outcome.files.begin(), outcome.files.end());
    return outcome;
}

[[noreturn]] void drift(const char* what, std::string_view check, std::string_view run) {
    std::fprintf(stderr, "kestro fuzz: the check's forecast differs from the run: %s\n--- check:\n",
                 what);
    std::fwrite(check.data(), 1, check.size(), stderr);
    std::fputs("--- run:\n", stderr);
    std::fwrite(run.data(), 1, run.size(), stderr);
    std::fputs("---\n", stderr);
    // The parent reports it: a crash here would have the fuzzer keep the input twice.
    _exit(kDrift);
}

// The same check as JSON Lines, in a child of its own (a view serves one check): its standard
// output, and its status in `status`.
std::string jsonCheck(int& status) {
    int ends[2];
    require(::pipe(ends) == 0, "no pipe");
    const pid_t child = ::fork();
    require(child >= 0, "fork failed");
    if (child == 0) {
        ::close(ends[0]);
        memory::reset();
        const int checked = runUntilEnd([] { finishCheck(runCheck({.json = true})); });
        const std::string out = memory::standardOutput();
        for (std::size_t written = 0; written < out.size();) {
            const ssize_t put = ::write(ends[1], out.data() + written, out.size() - written);
            if (put <= 0) {
                _exit(100);
            }
            written += static_cast<std::size_t>(put);
        }
        _exit(checked);
    }
    ::close(ends[1]);
    std::string out;
    char buffer[65536];
    for (ssize_t got = 0; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    int waited = 0;
    require(::waitpid(child, &waited, 0) == child && WIFEXITED(waited), "the JSON check died");
    status = WEXITSTATUS(waited);
    return out;
}

// The check, then the run, in this process: a child's, which ends here.
[[noreturn]] void checkThenRun() {
    // The working folder of the check and the run; the fuzzer's own names stay its own.
    require(::chdir(gScratch.c_str()) == 0, "cannot enter the scratch folder");
    const std::map<std::string, Node> before = folderState();
    int jsonStatus = 0;
    const std::string json = jsonCheck(jsonStatus);
    memory::reset();
    const int checkStatus =
        runUntilEnd([] { finishCheck(runCheck({.verbose = true, .chains = true})); });
    const std::string check = memory::standardOutput();
    const std::string checkErrors = memory::standardError();
    const std::map<std::string, Node> afterCheck = folderState();
    if (jsonStatus != checkStatus) {
        drift("the check with --json ends with another status", check, json);
    }
    if (const std::string differs = testing::jsonDisagreement(check, json); !differs.empty()) {
        std::fprintf(stderr, "kestro fuzz: %s\n", differs.c_str());
        drift("the check with --json tells other facts", check, json);
    }

    platform::useFileSystem(platform::systemFileSystem());
    memory::reset();
    const int status = runUntilEnd([] {
        runBatch(ChainJoins::turning);
        finishRun();
    });
    const std::string run = memory::standardOutput();

    if (!checkErrors.empty()) {
        drift("the check wrote to the standard error", check, checkErrors);
    }
    if (!(afterCheck == before)) {
        drift("the check changed its folder", check, run);
    }
    const Forecast forecast = readCheck(check);
    if (forecast.cannotTell) {
        drift("the check cannot tell, in a folder without FIFOs and devices", check, run);
    }
    if (!forecast.ending) {
        drift("the check has no summary line", check, run);
    }
    const Outcome outcome = readRun(run, status, before, folderState());
    if (!(*forecast.ending == outcome.ending)) {
        drift("where the run ends", check, run);
    }
    for (const auto& [entry, counts] : outcome.counts) {
        const auto told = forecast.counts.find(entry);
        if (told == forecast.counts.end() || told->second != counts) {
            drift("an entry's track and point counts", check, run);
        }
    }
    // Every file the run changed is told; a file the check tells and the run left alone is one
    // the run wrote again with the bytes it held.
    std::vector<FileFacts> untouched;
    std::set_difference(forecast.files.begin(), forecast.files.end(), outcome.files.begin(),
                        outcome.files.end(), std::back_inserter(untouched));
    if (!std::includes(forecast.files.begin(), forecast.files.end(), outcome.files.begin(),
                       outcome.files.end())) {
        drift("a file the run created or changed", check, run);
    }
    for (const FileFacts& file : untouched) {
        const bool held = std::any_of(before.begin(), before.end(), [&](const auto& named) {
            return named.second.kind == 'f' &&
                   FileFacts{named.second.bytes.size(), crc32(named.second.bytes)} == file;
        });
        if (!held) {
            drift("a file the check tells and the run did not write", check, run);
        }
    }
    if (gCounters != nullptr) {
        std::memcpy(gCounters, __start___sancov_cntrs, gCounterCount);
    }
    _exit(0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prepareInProcessRuns();
    char scratch[] = "/tmp/kestro-fuzz-check-XXXXXX";
    const char* const made = ::mkdtemp(scratch);
    require(made != nullptr, "no scratch folder");
    gScratch = made;
    std::atexit(removeScratch);
    // What every child would otherwise make afresh: the run's tables and the check's view, still
    // untouched by any name.
    allocateRunTables();
    // The view lies over the file system in use when it is made: the disk's, here.
    platform::useFileSystem(platform::systemFileSystem());
    useCheckView(2 * static_cast<std::size_t>(kMaxListEntries) + 2, true);
    platform::useFileSystem(platform::systemFileSystem());
    const std::uint8_t* const first = __start___sancov_cntrs;
    const std::uint8_t* const end = __stop___sancov_cntrs;
    if (first != nullptr && end > first) {
        gCounterCount = static_cast<std::size_t>(end - first);
        void* const shared = ::mmap(nullptr, gCounterCount, PROT_READ | PROT_WRITE,
                                    MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        gCounters = shared == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(shared);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = asBytes(data, size);
    const std::uint8_t shape = input.empty() ? 0 : static_cast<std::uint8_t>(input.front());
    const std::vector<std::string_view> parts = partsOf(input.empty() ? input : input.substr(1));
    if (!staysInside(parts[0])) {
        return -1;
    }
    makeFolder(shape, parts);
    if (gCounters != nullptr) {
        std::memset(gCounters, 0, gCounterCount);
    }
    const pid_t child = ::fork();
    require(child >= 0, "fork failed");
    if (child == 0) {
        checkThenRun();
    }
    int status = 0;
    pid_t waited = -1;
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    require(waited == child, "waitpid failed");
    if (gCounters != nullptr) {
        for (std::size_t i = 0; i < gCounterCount; ++i) {
            __start___sancov_cntrs[i] = std::max(__start___sancov_cntrs[i], gCounters[i]);
        }
    }
    require(WIFEXITED(status) && WEXITSTATUS(status) == 0,
            "the check's forecast differs from the run (the child's report is above)");
    return 0;
}
