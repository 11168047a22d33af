// Whole runs of the batch over the in-memory platform, each as the first run of a fresh process
// of the test program: the run's tables, the units and their buffers are made anew as in a
// process of the tool, and a run that crashes or hangs takes only its process down. On POSIX
// systems that process is a forked copy of the test program. Windows has no fork: there the
// test program is started once more for the counting run and for each faulted allocation, and
// each faulted call is made in a run inside the test program itself, from the folder loaded
// again (the calls a run makes do not depend on what an earlier run left allocated); such a
// run that crashes ends the test program, and one that hangs ends it after two minutes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "faults/allocation_faults.h"
#include "platform/memory/in_memory.h"

namespace kestro::testing {

// What a run left behind.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
    std::map<std::string, std::string> files;  // by absolute name
    std::vector<platform::memory::CallRecord> calls;
    std::vector<AllocationRecord> allocations;
    std::int64_t liveAllocations = 0;  // made by the run and never given back
    int openHandles = 0;               // opened by the run and never closed
};

// The one fault a run meets.
struct Fault {
    enum class Target { none, call, allocation };
    Target target = Target::none;
    std::int64_t n = 0;  // the call or allocation that fails, from 1
    int error = 0;       // the system's error code, for a call
};

// A folder's files by name relative to the working folder; each with a flag for read-only.
struct FolderFile {
    std::string name;
    std::string bytes;
    bool readOnly = false;
};

// Picks the in-memory platform for the runs of this process, empties it and puts `files` into
// its working folder. Later runs start from this state.
void loadFolder(const std::vector<FolderFile>& files);

// What a run of the test program makes: the batch, or a check of the folder (--check).
enum class RunKind { batch, check };

// Runs the batch (or a check) without a fault, recording every call and allocation. Sets
// `failure` when the run's process did not end normally.
//
// On Windows, in the test program started again for one run, the first countingRun of the
// test makes that run over the folder just loaded instead, hands its result to the test
// program that started it and ends the process.
RunResult countingRun(std::string& failure, RunKind kind = RunKind::batch);

// Checks, inside the run's process, what a faulted run left: `result` holds the status, the
// streams and the counts, and the files are still in the in-memory platform. Returns "" when
// all holds, otherwise what does not.
using RunCheck = std::function<std::string(const RunResult& result)>;

// Runs the batch once more and fails the calls of `plan` (Target::call, in ascending order of
// n) one at a time, and checks each faulted run with `check`, which is told the fault its run
// met. On POSIX systems, at each planned call the run forks, and the copy fails the call with
// the planned error, runs to its end and is checked, while the run itself goes on without a
// fault to the next planned call: every faulted run is the run without a fault up to its call,
// and costs only what comes after it. On Windows each faulted run starts from the folder
// loadFolder was given, inside the test program. Returns one verdict per fault of the plan, in
// its order: "" or what went wrong.
using CallFaultCheck = std::function<std::string(const Fault& fault, const RunResult& result)>;
std::vector<std::string> runCallFaults(const std::vector<Fault>& plan, const CallFaultCheck& check);

// Runs the batch with `fault` and checks it. Returns "" or what went wrong, including a run
// whose process crashed, was killed by a sanitizer or did not end within its time. (On
// Windows the check is made in the test program, over the files of the run's process.)
std::string faultedRun(const Fault& fault, const RunCheck& check);

// The system's own text for its error code `error` (errno values on POSIX systems, Windows'
// codes on Windows), as the system gives it to the tool's failure report.
std::string systemErrorText(int error);

}  // namespace kestro::testing
