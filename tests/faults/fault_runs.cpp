// The run inside a process and its result as bytes; how a run gets a fresh process is in
// fault_runs_posix.cpp and fault_runs_windows.cpp.

#include "faults/fault_runs.h"

#include <cstring>
#include <stdexcept>

#include "app/batch_driver.h"
#include "app/check_driver.h"
#include "faults/fault_runs_shared.h"
#include "records/failure_report.h"
#include "records/run_end.h"
#include "records/units.h"
#include "tracks/findings.h"

namespace kestro::testing {
namespace {

namespace memory = platform::memory;

// Thrown in place of ending the process, so that the status travels up to runBatchInProcess and
// the caller is still there to look at what the run left.
struct EndedRun {
    int status;
};

[[noreturn]] void throwEndedRun(int status) {
    throw EndedRun{status};
}

// Runs one batch or check to its end and gives the status it ended with. The ender stays installed
// afterwards, so a later closeUnit can throw EndedRun as well.
int runBatchInProcess(RunKind kind) {
    setProcessEnder(throwEndedRun);
    try {
        if (kind == RunKind::check) {
            finishCheck(runCheck({}));
        }
        // A check gets here only if finishCheck returns; the check branch relies on it ending the
        // run through the ender.
        runBatch(ChainJoins::turning);
        finishRun();
    } catch (const EndedRun& end) {
        return end.status;
    }
    // Reached when nothing called the ender; -1 matches none of the statuses the tests expect.
    return -1;
}

std::vector<FolderFile>& folderCopy() {
    static std::vector<FolderFile> files;
    return files;
}

}  // namespace

void loadFolder(const std::vector<FolderFile>& files) {
    // A caller may hand loadedFolder() back to load the same folder again; the list is then
    // already the kept copy.
    if (&files != &folderCopy()) {
        folderCopy() = files;
    }
    memory::useInMemoryPlatform();
    memory::reset();
    for (const FolderFile& file : files) {
        memory::putFile(file.name, file.bytes, file.readOnly);
    }
}

namespace detail {

const std::vector<FolderFile>& loadedFolder() {
    return folderCopy();
}

// The fault is armed before counting starts, and its number counts from 1: an allocation fault
// with n = 3 fails the third allocation after startCountingAllocations.
RunResult runWith(const Fault& fault, bool record, RunKind kind) {
    if (record) {
        memory::recordCalls();
    }
    if (fault.target == Fault::Target::call) {
        memory::failCall(fault.n, fault.error);
    }
    if (fault.target == Fault::Target::allocation) {
        failAllocation(fault.n);
    }
    startCountingAllocations(record);
    RunResult result;
    result.status = runBatchInProcess(kind);
    // Counting stops before the output is copied into the result, so these copies are not taken
    // for blocks the run kept.
    stopCountingAllocations();
    result.out = memory::standardOutput();
    result.err = memory::standardError();
    result.liveAllocations = liveAllocations();
    result.openHandles = memory::openHandleCount();
    // Without `record` these three stay empty, and a check of the files has to ask the in-memory
    // platform itself.
    if (record) {
        result.files = memory::files();
        result.calls = memory::recordedCalls();
        result.allocations = recordedAllocations();
    }
    return result;
}

void prepareNextRun() {
    for (const int unit : {kListUnit, kTrackUnit, kOutputUnit}) {
        // The try is inside the loop so that a refused close of one unit still lets the next ones
        // be closed.
        try {
            closeUnit(unit);
        } catch (const EndedRun&) {
            // A close refused after the run ended: nothing is left to report it to.
        }
    }
    // Comes last because a close above may itself have ended the run.
    rearmRunEnd();
}

void Encoder::number(std::int64_t value) {
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The length goes first, then the bytes: "ok" takes 10 bytes, eight for the number 2 and two for
// the letters. Zero bytes in a file's content therefore survive.
void Encoder::text(std::string_view value) {
    number(static_cast<std::int64_t>(value.size()));
    bytes_.append(value);
}

std::int64_t Decoder::number() {
    std::int64_t value = 0;
    take(reinterpret_cast<char*>(&value), sizeof value);
    return value;
}

std::string Decoder::text() {
    std::string value(static_cast<std::size_t>(number()), '\0');
    take(value.data(), value.size());
    return value;
}

void Decoder::take(char* destination, std::size_t count) {
    // Compared with what is left, not as at_ + count, which could wrap around for a huge length.
    if (count > data_.size() - at_) {
        throw std::runtime_error("the run's process sent too little");
    }
    std::memcpy(destination, data_.data() + at_, count);
    at_ += count;
}

// The fields carry no tags, so decodeResult must read them in exactly this order; each list is
// preceded by its count.
std::string encodeResult(const RunResult& result) {
    Encoder out;
    out.number(result.status);
    out.text(result.out);
    out.text(result.err);
    out.number(static_cast<std::int64_t>(result.files.size()));
    for (const auto& [name, bytes] : result.files) {
        out.text(name);
        out.text(bytes);
    }
    out.number(static_cast<std::int64_t>(result.calls.size()));
    for (const memory::CallRecord& call : result.calls) {
        out.number(static_cast<std::int64_t>(call.kind));
        out.text(call.path);
        out.number(call.existed);
        out.number(call.wroteTo);
    }
    out.number(static_cast<std::int64_t>(result.allocations.size()));
    for (const AllocationRecord& allocation : result.allocations) {
        out.number(static_cast<std::int64_t>(allocation.bytes));
        out.number(allocation.nothrow);
    }
    out.number(result.liveAllocations);
    out.number(result.openHandles);
    return out.bytes();
}

RunResult decodeResult(std::string bytes) {
    Decoder in(std::move(bytes));
    RunResult result;
    result.status = static_cast<int>(in.number());
    result.out = in.text();
    result.err = in.text();
    for (std::int64_t count = in.number(); count > 0; --count) {
        // Read in a statement of its own: in a single assignment the right side is evaluated
        // first, which would swap name and bytes.
        std::string name = in.text();
        result.files[name] = in.text();
    }
    for (std::int64_t count = in.number(); count > 0; --count) {
        memory::CallRecord call;
        call.kind = static_cast<memory::CallKind>(in.number());
        call.path = in.text();
        call.existed = in.number() != 0;
        call.wroteTo = in.number() != 0;
        result.calls.push_back(std::move(call));
    }
    for (std::int64_t count = in.number(); count > 0; --count) {
        AllocationRecord allocation;
        allocation.bytes = static_cast<std::size_t>(in.number());
        allocation.nothrow = in.number() != 0;
        result.allocations.push_back(allocation);
    }
    result.liveAllocations = in.number();
    result.openHandles = static_cast<int>(in.number());
    return result;
}

}  // namespace detail
}  // namespace kestro::testing
