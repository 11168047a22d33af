// Whole runs of the batch over the in-memory platform, each in a forked copy of the test
// program: every run starts from the same fresh process, so the run's tables, the units and
// their buffers are made anew as in a process of the tool, and a run that crashes or hangs
// takes only its copy down.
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

// Empties the in-memory platform and puts `files` into its working folder. Later runs start
// from this state.
void loadFolder(const std::vector<FolderFile>& files);

// Runs the batch without a fault, recording every call and allocation. Sets `failure` when
// the run's copy did not end normally.
RunResult countingRun(std::string& failure);

// Checks, inside the run's copy, what a faulted run left: `result` holds the status, the
// streams and the counts, and the files are still in the in-memory platform. Returns "" when
// all holds, otherwise what does not.
using RunCheck = std::function<std::string(const RunResult& result)>;

// Runs the batch once more and fails the calls of `plan` (Target::call, in ascending order of
// n) one at a time: at each planned call the run forks, and the copy fails the call with the
// planned error, runs to its end and is checked by `check`, while the run itself goes on
// without a fault to the next planned call. So every faulted run is the run without a fault up
// to its call, and costs only what comes after it. `check` is told which fault its copy met.
// Returns one verdict per fault of the plan,
// in its order: "" or what went wrong.
using CallFaultCheck = std::function<std::string(const Fault& fault, const RunResult& result)>;
std::vector<std::string> runCallFaults(const std::vector<Fault>& plan, const CallFaultCheck& check);

// Runs the batch with `fault` and checks it. Returns "" or what went wrong, including a copy
// that crashed, was killed by a sanitizer or did not end within its time.
std::string faultedRun(const Fault& fault, const RunCheck& check);

}  // namespace kestro::testing
