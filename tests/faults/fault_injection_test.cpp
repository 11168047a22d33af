// Every system call and every heap allocation of a run can fail. For each run shape the batch
// runs once over the in-memory platform to count its calls and allocations, then again with
// one of them failing: every call up to the 2,000th, then calls on a stride, and the first and
// the last call of each kind, with each error the system can give there; and every allocation.
// Each time the run must end with the failure number of that call and its unit (or do its whole
// job where the tool may go on), keep the outputs of earlier entries complete, leave the
// failing output holding whole records (or what the system took), and close every file, leak
// nothing, crash nowhere and never hang.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "faults/fault_runs.h"
#include "support/track_text.h"

namespace kestro::testing {
namespace {

namespace fs = std::filesystem;
namespace memory = platform::memory;
using memory::CallKind;
using memory::CallRecord;

// Every call up to this one fails in a run of its own.
constexpr std::int64_t kEveryCallUpTo = 2000;
// Runs for the calls after that, on a stride; with the first and last call of each kind and
// every error of those, a run shape stays under kRunLimit runs.
constexpr std::int64_t kStrideRuns = 900;
constexpr std::int64_t kRunLimit = 3000;

const std::string kListName = std::string(memory::kWorkingFolder) + "trklist.txt";
constexpr std::string_view kOutputSuffix = "_conn.trk";
constexpr std::string_view kLineEnd = "\r\n";

// The system's error codes, by what they mean (the host's codes: see in_memory.h).
const memory::SystemErrors& kErrors = memory::systemErrors();

// The errors the system can give each call. A stat that fails leaves the kind of the file
// unknown; the open's "permission" is retried for reading only; a disk that fills takes part of
// a record first.
const std::map<CallKind, std::vector<int>> kErrorsOf = {
    {CallKind::kindOfFile, {kErrors.accessDenied, kErrors.io}},
    {CallKind::open,
     {kErrors.notFound, kErrors.accessDenied, kErrors.tooManyFiles, kErrors.noMemory}},
    {CallKind::read, {kErrors.io}},
    {CallKind::write, {kErrors.diskFull, kErrors.io, kErrors.brokenPipe}},
    {CallKind::cut, {kErrors.io, kErrors.fileTooLarge}},
    {CallKind::close, {kErrors.io, kErrors.diskFull}},
    {CallKind::consoleWrite, {kErrors.io, kErrors.diskFull, kErrors.brokenPipe}},
    {CallKind::errorWrite, {kErrors.io}},
};

const std::map<int, std::string> kMessageTexts = {
    {9, "permission to access file denied"},
    {22, "input record too long"},
    {29, "file not found"},
    {30, "open failure"},
    {38, "error during write"},
    {39, "error during read"},
    {47, "write to READONLY file"},
    {66, "output statement overflows record"},
};

std::string kindName(CallKind kind) {
    static const std::map<CallKind, std::string> kNames = {
        {CallKind::kindOfFile, "stat"},
        {CallKind::open, "open"},
        {CallKind::read, "read"},
        {CallKind::write, "write"},
        {CallKind::cut, "cut"},
        {CallKind::close, "close"},
        {CallKind::consoleWrite, "console write"},
        {CallKind::errorWrite, "report write"},
        {CallKind::facts, "lstat"},
        {CallKind::probe, "access"},
        {CallKind::creation, "folder access"},
        {CallKind::space, "statvfs"},
    };
    return kNames.at(kind);
}

bool isOutput(std::string_view path) {
    return path.ends_with(kOutputSuffix);
}

int unitOf(std::string_view path) {
    return path == kListName ? 10 : isOutput(path) ? 30 : 20;
}

// --- the run shapes

// A point name: a letter and a number. (Built by appending: g++ 12 warns wrongly about a
// string literal added to a temporary string.)
std::string pointName(char letter, int number) {
    std::string name(1, letter);
    name.append(std::to_string(number));
    return name;
}

// One track file of 99,998 data records, the most a file may hold: 1,999 tracks of 49 or 50
// points, every eighth track ending the chain the tracks before it form.
std::string fullSizeTrackFile() {
    constexpr int kTracks = 1999;
    constexpr int kLongTracks = 48;
    std::string text = trackFile({});
    for (int t = 1; t <= kTracks; ++t) {
        text += "H  TRACK\r\n";
        const int points = t <= kLongTracks ? 50 : 49;
        text += point(pointName('J', t)) + "\r\n";
        for (int p = 2; p < points; ++p) {
            text += point(padded(std::to_string(t) + "." + std::to_string(p), 48)) + "\r\n";
        }
        const std::string end = t % 8 == 0 ? pointName('E', t) : pointName('J', t + 1);
        text += point(end) + "\r\n";
    }
    return text;
}

std::vector<FolderFile> exampleFolder() {
    std::vector<FolderFile> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(KESTRO_EXAMPLES_DIR)) {
        const std::string name = entry.path().filename().string();
        if (!isOutput(name)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            files.push_back({name, bytes.str()});
        }
    }
    return files;
}

// Entry 2 holds a record longer than a read buffer and an old output longer than its new one;
// entry 3 ends inside its header.
std::vector<FolderFile> thirdEntryFails() {
    return {{"trklist.txt", "ok.trk\nlong.trk\nshort.trk\nnever.trk\n"},
            {"ok.trk", trackFile({{"A", "B"}, {"B", "C"}})},
            {"long.trk", trackFile({{"A", std::string(40000, 'x')}, {"C", "D"}, {"D", "A"}})},
            {"long_conn.trk", std::string(5000, 'o')},
            {"short.trk", "ONE\r\nTWO\r\n"}};
}

// Entry 2 reaches the track limit.
std::vector<FolderFile> limitStop() {
    return {{"trklist.txt", "ok.trk\nmany.trk\nnever.trk\n"},
            {"ok.trk", trackFile({{"A", "B"}})},
            {"many.trk", trackFile(std::vector<std::vector<std::string>>(2000, {"P"}))}};
}

std::vector<FolderFile> fullSizeFile() {
    return {{"trklist.txt", "full.trk\n"}, {"full.trk", fullSizeTrackFile()}};
}

// --- what a faulted run must leave

struct Expectation {
    bool asReference = false;  // the run does its whole job all the same
    bool reportLost = false;   // the failure report itself was refused
    int status = 0;
    std::string err;  // the whole standard error, or its start with errIsPrefix
    bool errIsPrefix = false;
    std::string partialFile;  // may end inside a record: the system took part of it
    std::string oldTailFile;  // may keep its old bytes after the first record: the cut failed
};

std::string reportLine(int number, int unit, std::string_view file) {
    return "kestro: severe (" + std::to_string(number) + "): " + kMessageTexts.at(number) +
           ", unit " + std::to_string(unit) + ", file " + std::string(file) + "\r\r\n";
}

Expectation fails(int number, int unit, std::string_view file, int error) {
    Expectation e;
    e.status = number;
    if (error != 0) {
        e.err = "kestro: " + systemErrorText(error) + "\r\n";
    }
    e.err += reportLine(number, unit, file);
    return e;
}

Expectation asReference() {
    Expectation e;
    e.asReference = true;
    return e;
}

Expectation openExpectation(const CallRecord& call, int error) {
    const int unit = unitOf(call.path);
    if (error == kErrors.notFound) {
        return fails(29, unit, call.path, error);
    }
    if (error == kErrors.accessDenied) {
        // Opened for reading only: a list or track file is read all the same, an output
        // refuses its first record; a new file could not be created at all.
        if (!call.existed) {
            return fails(9, unit, call.path, error);
        }
        return unit == 30 ? fails(47, unit, call.path, 0) : asReference();
    }
    return fails(30, unit, call.path, error);
}

Expectation callExpectation(const CallRecord& call, int error) {
    const int unit = unitOf(call.path);
    switch (call.kind) {
        case CallKind::kindOfFile:
            return asReference();
        case CallKind::open:
            return openExpectation(call, error);
        case CallKind::read:
            return fails(39, unit, call.path, error);
        case CallKind::write: {
            Expectation e = fails(38, unit, call.path, error);
            e.partialFile = error == kErrors.diskFull ? call.path : "";
            return e;
        }
        case CallKind::cut: {
            Expectation e = fails(38, unit, call.path, error);
            e.oldTailFile = call.path;
            return e;
        }
        case CallKind::close:
            // A file only read has nothing left to lose; an output may have lost records the
            // system took for writing later.
            return call.wroteTo ? fails(38, unit, call.path, error) : asReference();
        case CallKind::consoleWrite:
            return fails(38, 6, "stdout", error);
        case CallKind::errorWrite:
            break;
        // Asked by a check's view only, never by a run.
        case CallKind::facts:
        case CallKind::probe:
        case CallKind::creation:
        case CallKind::space:
            return asReference();
    }
    Expectation e = asReference();
    e.reportLost = true;
    return e;
}

// The failure each allocation of the run has: the run's tables, a unit's read buffer at its
// first open and the point pool give 41; a read buffer that doubles for a long record 22; the
// record under construction 66 (its first statement is a console record).
constexpr std::size_t kFirstReadBufferBytes = 2 * 8192;
constexpr std::size_t kFirstRecordBytes = 256;

bool isPowerOfTwo(std::size_t n) {
    return n != 0 && (n & (n - 1)) == 0;
}

Expectation allocationExpectation(const AllocationRecord& allocation) {
    Expectation e;
    if (allocation.nothrow && allocation.bytes == kFirstRecordBytes) {
        e.status = 66;
        e.err = reportLine(66, 6, "stdout");
    } else if (allocation.nothrow && allocation.bytes > kFirstReadBufferBytes &&
               isPowerOfTwo(allocation.bytes)) {
        e.status = 22;
        e.err = "kestro: severe (22): input record too long, unit ";
        e.errIsPrefix = true;
    } else {
        e.status = 41;
        e.err = "kestro: severe (41): insufficient virtual memory\r\r\n";
    }
    return e;
}

// --- the checks, made inside the run's process

struct Reference {
    std::vector<FolderFile> folder;
    RunResult run;
};

class Problems {
  public:
    void add(const std::string& what) { text_ += (text_.empty() ? "" : "; ") + what; }
    template <typename T>
    void expectEqual(const T& got, const T& expected, const std::string& what) {
        if (!(got == expected)) {
            add(what);
        }
    }
    std::string text() const { return text_; }

  private:
    std::string text_;
};

const std::string* oldBytes(const Reference& ref, const std::string& path) {
    for (const FolderFile& file : ref.folder) {
        if (memory::absolutePath(file.name) == path) {
            return &file.bytes;
        }
    }
    return nullptr;
}

// Whole records of the output: a prefix of it that ends after a record's line end.
bool holdsWholeRecords(std::string_view bytes, std::string_view whole) {
    return whole.starts_with(bytes) && (bytes.empty() || bytes.ends_with(kLineEnd));
}

// The records written before the cut failed, then the old bytes from there on.
bool keepsOldTail(std::string_view bytes, std::string_view whole, const std::string* old) {
    if (old == nullptr) {
        return false;
    }
    const std::size_t written = whole.find(kLineEnd) + kLineEnd.size();
    return bytes.size() >= written && holdsWholeRecords(bytes.substr(0, written), whole) &&
           bytes.substr(written) == std::string_view(*old).substr(std::min(written, old->size()));
}

bool acceptableFile(const std::string& path, std::string_view bytes, const Reference& ref,
                    const Expectation& e) {
    const std::string* old = oldBytes(ref, path);
    const auto whole = ref.run.files.find(path);
    if ((old != nullptr && bytes == *old) ||
        (whole != ref.run.files.end() && bytes == whole->second)) {
        return true;
    }
    if (whole == ref.run.files.end() || !isOutput(path)) {
        return false;
    }
    return holdsWholeRecords(bytes, whole->second) ||
           (path == e.partialFile && std::string_view(whole->second).starts_with(bytes)) ||
           (path == e.oldTailFile && keepsOldTail(bytes, whole->second, old));
}

// Outputs that the counting run had closed before call `n` must be complete.
void checkEarlierOutputs(const Reference& ref, std::int64_t n, Problems& problems) {
    for (std::int64_t c = 1; c < n && c <= static_cast<std::int64_t>(ref.run.calls.size()); ++c) {
        const CallRecord& call = ref.run.calls[static_cast<std::size_t>(c - 1)];
        if (call.kind == CallKind::close && call.wroteTo) {
            const std::string* bytes = memory::fileBytes(call.path);
            if (bytes == nullptr || *bytes != ref.run.files.at(call.path)) {
                problems.add("the earlier output " + call.path + " is not complete");
            }
        }
    }
}

void checkFiles(const Reference& ref, const Expectation& e, Problems& problems) {
    for (const std::string& path : memory::fileNames()) {
        if (!acceptableFile(path, *memory::fileBytes(path), ref, e)) {
            problems.add("the file " + path + " holds neither its old bytes nor whole records");
        }
    }
    for (const FolderFile& file : ref.folder) {
        if (memory::fileBytes(file.name) == nullptr) {
            problems.add("the file " + file.name + " is gone");
        }
    }
}

std::string checkRun(const RunResult& got, const Reference& ref, const Expectation& e,
                     std::int64_t failedCall) {
    Problems problems;
    if (e.asReference) {
        problems.expectEqual(got.status, ref.run.status, "status " + std::to_string(got.status));
        problems.expectEqual(got.out, ref.run.out, "other console records");
        problems.expectEqual(got.err, e.reportLost ? std::string() : ref.run.err,
                             "other standard error: " + got.err);
        problems.expectEqual(memory::files(), ref.run.files, "other files");
    } else {
        problems.expectEqual(got.status, e.status, "status " + std::to_string(got.status));
        const bool errMatches = e.errIsPrefix ? got.err.starts_with(e.err) : got.err == e.err;
        if (!errMatches) {
            problems.add("standard error \"" + got.err + "\" instead of \"" + e.err + "\"");
        }
        if (!ref.run.out.starts_with(got.out)) {
            problems.add("console records that the run without a fault did not write");
        }
        checkFiles(ref, e, problems);
        checkEarlierOutputs(ref, failedCall, problems);
    }
    problems.expectEqual(got.openHandles, 0, "files left open");
    if (got.liveAllocations > ref.run.liveAllocations) {
        problems.add("more heap blocks kept than the run without a fault keeps");
    }
    return problems.text();
}

// --- the plans

// Which calls fail: every call up to kEveryCallUpTo, then calls on a stride, and the first and
// the last call of each kind, which also meet every error of their kind. Indexed by call
// number, from 1.
struct ChosenCalls {
    std::vector<bool> chosen;
    std::vector<bool> everyError;
};

ChosenCalls chooseCalls(const std::vector<CallRecord>& calls) {
    const auto count = static_cast<std::int64_t>(calls.size());
    ChosenCalls choice{std::vector<bool>(calls.size() + 1), std::vector<bool>(calls.size() + 1)};
    const std::int64_t stride =
        std::max<std::int64_t>(1, (count - kEveryCallUpTo) / kStrideRuns + 1);
    for (std::int64_t n = 1; n <= count; ++n) {
        choice.chosen[static_cast<std::size_t>(n)] =
            n <= kEveryCallUpTo || (n - kEveryCallUpTo) % stride == 0;
    }
    std::map<CallKind, std::pair<std::size_t, std::size_t>> firstAndLast;
    for (std::size_t n = 1; n <= calls.size(); ++n) {
        auto [ends, added] = firstAndLast.try_emplace(calls[n - 1].kind, n, n);
        ends->second.second = n;
    }
    for (const auto& [kind, ends] : firstAndLast) {
        for (const std::size_t n : {ends.first, ends.second}) {
            choice.chosen[n] = choice.everyError[n] = true;
        }
    }
    return choice;
}

std::int64_t runsWithEveryError(const std::vector<CallRecord>& calls, const ChosenCalls& choice) {
    std::int64_t runs = 0;
    for (std::size_t n = 1; n <= calls.size(); ++n) {
        runs += choice.chosen[n] ? static_cast<std::int64_t>(kErrorsOf.at(calls[n - 1].kind).size())
                                 : 0;
    }
    return runs;
}

// The calls that fail, each with the errors it fails with. Where every error at every chosen
// call would go beyond the limit, the errors take turns over the calls of a kind, and only the
// first and last call of a kind meet them all.
std::vector<Fault> callPlan(const std::vector<CallRecord>& calls) {
    const ChosenCalls choice = chooseCalls(calls);
    const bool everyErrorEverywhere = runsWithEveryError(calls, choice) < kRunLimit;
    std::map<CallKind, std::size_t> turn;
    std::vector<Fault> plan;
    for (std::size_t n = 1; n <= calls.size(); ++n) {
        const std::vector<int>& errors = kErrorsOf.at(calls[n - 1].kind);
        const std::size_t ordinal = turn[calls[n - 1].kind]++;
        if (!choice.chosen[n]) {
            continue;
        }
        const auto call = static_cast<std::int64_t>(n);
        if (everyErrorEverywhere || choice.everyError[n]) {
            for (const int error : errors) {
                plan.push_back({Fault::Target::call, call, error});
            }
        } else {
            plan.push_back({Fault::Target::call, call, errors[ordinal % errors.size()]});
        }
    }
    return plan;
}

std::string describe(const Fault& fault, const Reference& ref) {
    if (fault.target == Fault::Target::allocation) {
        const AllocationRecord& a = ref.run.allocations[static_cast<std::size_t>(fault.n - 1)];
        return "allocation " + std::to_string(fault.n) + " (" + std::to_string(a.bytes) + " bytes" +
               (a.nothrow ? ", nothrow" : "") + ")";
    }
    const CallRecord& call = ref.run.calls[static_cast<std::size_t>(fault.n - 1)];
    return "call " + std::to_string(fault.n) + " (" + kindName(call.kind) + " " + call.path +
           ") failing with " + systemErrorText(fault.error);
}

Reference countReference(const std::vector<FolderFile>& folder, int expectedStatus) {
    loadFolder(folder);
    std::string failure;
    Reference ref{folder, countingRun(failure)};
    EXPECT_EQ(failure, "") << "the run without a fault";
    EXPECT_EQ(ref.run.status, expectedStatus) << "the run without a fault: " << ref.run.err;
    EXPECT_EQ(ref.run.openHandles, 0) << "the run without a fault";
    return ref;
}

void injectCallFaults(const std::string& shape, const std::vector<FolderFile>& folder,
                      int expectedStatus) {
    const Reference ref = countReference(folder, expectedStatus);
    const std::vector<Fault> plan = callPlan(ref.run.calls);
    const std::vector<std::string> verdicts =
        runCallFaults(plan, [&](const Fault& fault, const RunResult& got) {
            const CallRecord& call = ref.run.calls[static_cast<std::size_t>(fault.n - 1)];
            const CallRecord* made = memory::failedCall();
            if (made == nullptr || made->kind != call.kind || made->path != call.path) {
                return std::string("the failing call is not the one the count saw");
            }
            return checkRun(got, ref, callExpectation(call, fault.error), fault.n);
        });
    int failed = 0;
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        // Past a few, one fault's trouble is another's: the first ones tell enough.
        if (!verdicts[i].empty() && ++failed <= 20) {
            ADD_FAILURE() << shape << ", "
                          << (i < plan.size() ? describe(plan[i], ref) : "the faulted runs") << ": "
                          << verdicts[i];
        }
    }
    EXPECT_EQ(failed, 0) << shape;
    EXPECT_LT(static_cast<std::int64_t>(plan.size()), kRunLimit) << shape;
    std::map<CallKind, int> runsOfKind;
    for (const Fault& fault : plan) {
        ++runsOfKind[ref.run.calls[static_cast<std::size_t>(fault.n - 1)].kind];
    }
    std::cout << shape << ": " << ref.run.calls.size() << " calls, " << plan.size()
              << " faulted runs (";
    for (const auto& [kind, runs] : runsOfKind) {
        std::cout << (kind == runsOfKind.begin()->first ? "" : ", ") << kindName(kind) << " "
                  << runs;
    }
    std::cout << ")\n";
}

void injectAllocationFaults(const std::string& shape, const std::vector<FolderFile>& folder,
                            int expectedStatus) {
    const Reference ref = countReference(folder, expectedStatus);
    // Without them this program's operator new is not the one the run calls.
    EXPECT_FALSE(ref.run.allocations.empty()) << shape << ": no allocation of the run counted";
    int failed = 0;
    for (std::int64_t n = 1; n <= static_cast<std::int64_t>(ref.run.allocations.size()); ++n) {
        const Fault fault{Fault::Target::allocation, n, 0};
        const Expectation e =
            allocationExpectation(ref.run.allocations[static_cast<std::size_t>(n - 1)]);
        const std::string verdict =
            faultedRun(fault, [&](const RunResult& got) { return checkRun(got, ref, e, 0); });
        if (!verdict.empty() && ++failed <= 20) {
            ADD_FAILURE() << shape << ", " << describe(fault, ref) << ": " << verdict;
        }
    }
    EXPECT_EQ(failed, 0) << shape;
    std::cout << shape << ": " << ref.run.allocations.size()
              << " allocations, as many faulted runs\n";
}

// The calls that look a name up: what a file system pays for by name, more than for a read or
// a write of an open file (under Wine each is a search of the folder).
bool looksUpAName(CallKind kind) {
    switch (kind) {
        case CallKind::kindOfFile:
        case CallKind::open:
        case CallKind::facts:
        case CallKind::probe:
        case CallKind::creation:
        case CallKind::space:
            return true;
        case CallKind::read:
        case CallKind::write:
        case CallKind::cut:
        case CallKind::close:
        case CallKind::consoleWrite:
        case CallKind::errorWrite:
            break;
    }
    return false;
}

// What a check asks of the file system, and what a run does to it, call by call through the
// seam, on a list of a hundred small entries, with the outputs there to replace and without: a
// check makes no more calls than a run, and looks up no more names, but for its own two (the
// list, read once before the run to know the listed files, and the room of the file system).
TEST(CallCountTest, ACheckMakesNoMoreCallsThanARun) {
    constexpr std::int64_t kCheckOwnLookups = 2;
    // A hundred small track files, the example's four in turn.
    std::vector<FolderFile> examples;
    for (const FolderFile& file : exampleFolder()) {
        if (file.name != "trklist.txt") {
            examples.push_back(file);
        }
    }
    std::vector<FolderFile> folder;
    std::string list;
    for (std::size_t entry = 0; entry < 100; ++entry) {
        const std::string name = "t" + std::to_string(1000 + entry) + ".trk";
        folder.push_back({name, examples[entry % examples.size()].bytes});
        list += name + "\n";
    }
    folder.push_back({"trklist.txt", list});
    for (const bool outputsThere : {false, true}) {
        loadFolder(folder);
        std::string failure;
        if (outputsThere) {
            const RunResult first = countingRun(failure);
            ASSERT_EQ(first.status, 0) << first.err;
            std::vector<FolderFile> withOutputs = folder;
            for (const auto& [name, bytes] : first.files) {
                if (isOutput(name)) {
                    withOutputs.push_back({name.substr(name.find_last_of('/') + 1), bytes});
                }
            }
            loadFolder(withOutputs);
        }
        const RunResult run = countingRun(failure);
        const RunResult check = countingRun(failure, RunKind::check);
        ASSERT_EQ(failure, "");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(check.status, 0) << check.out;
        std::map<std::string, int> runCalls;
        std::map<std::string, int> checkCalls;
        std::int64_t runLookups = 0;
        std::int64_t checkLookups = 0;
        for (const CallRecord& call : run.calls) {
            ++runCalls[kindName(call.kind)];
            runLookups += looksUpAName(call.kind) ? 1 : 0;
        }
        for (const CallRecord& call : check.calls) {
            ++checkCalls[kindName(call.kind)];
            checkLookups += looksUpAName(call.kind) ? 1 : 0;
        }
        std::string kinds;
        for (const auto& [kind, count] : runCalls) {
            checkCalls[kind] += 0;
        }
        for (const auto& [kind, count] : checkCalls) {
            kinds +=
                " " + kind + " " + std::to_string(count) + "/" + std::to_string(runCalls[kind]);
        }
        const std::string shape = outputsThere ? "outputs there" : "no outputs";
        EXPECT_LE(check.calls.size(), run.calls.size()) << shape << ", check/run by kind:" << kinds;
        EXPECT_LE(checkLookups, runLookups + kCheckOwnLookups)
            << shape << ", check/run by kind:" << kinds;
        std::cout << shape << ": a check makes " << check.calls.size() << " calls (" << checkLookups
                  << " look a name up), a run " << run.calls.size() << " (" << runLookups
                  << "); check/run by kind:" << kinds << "\n";
    }
}

TEST(CallFaultTest, ExampleFolder) {
    injectCallFaults("the example folder", exampleFolder(), 0);
}

TEST(CallFaultTest, ListWhoseThirdEntryFails) {
    injectCallFaults("a list whose third entry fails", thirdEntryFails(), 24);
}

TEST(CallFaultTest, LimitStop) {
    injectCallFaults("a limit stop", limitStop(), 3);
}

TEST(CallFaultTest, FileOf99998Records) {
    injectCallFaults("a file of 99,998 records", fullSizeFile(), 0);
}

TEST(AllocationFaultTest, ExampleFolder) {
    injectAllocationFaults("the example folder", exampleFolder(), 0);
}

TEST(AllocationFaultTest, ListWhoseThirdEntryFails) {
    injectAllocationFaults("a list whose third entry fails", thirdEntryFails(), 24);
}

TEST(AllocationFaultTest, LimitStop) {
    injectAllocationFaults("a limit stop", limitStop(), 3);
}

TEST(AllocationFaultTest, FileOf99998Records) {
    injectAllocationFaults("a file of 99,998 records", fullSizeFile(), 0);
}

}  // namespace
}  // namespace kestro::testing
