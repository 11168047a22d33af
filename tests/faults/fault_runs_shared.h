// What the two ways of giving each run a fresh process share: fault_runs_posix.cpp forks a copy
// of the test program for a run, fault_runs_windows.cpp starts the test program once more. Both
// run the batch inside the process as below, and send a run's result back as bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "faults/fault_runs.h"

namespace kestro::testing::detail {

// Runs the batch from the start with `fault` inside this process and returns what it left; the
// files, calls and allocations only when `record` is set (the files stay in the in-memory
// platform either way). Every end of the run, a failure report too, comes back here.
RunResult runWith(const Fault& fault, bool record, RunKind kind = RunKind::batch);

// After a run inside this process: closes any unit the run left open and lets the next run
// end again, as a new process would.
void prepareNextRun();

// What loadFolder was last given.
const std::vector<FolderFile>& loadedFolder();

// Length-prefixed values, one after the other.
class Encoder {
  public:
    void number(std::int64_t value);
    void text(std::string_view value);
    const std::string& bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

class Decoder {
  public:
    explicit Decoder(std::string data) : data_(std::move(data)) {}
    std::int64_t number();
    std::string text();
    bool more() const { return at_ < data_.size(); }

  private:
    void take(char* destination, std::size_t count);
    std::string data_;
    std::size_t at_ = 0;
};

// A run's result as bytes, and back.
std::string encodeResult(const RunResult& result);
RunResult decodeResult(std::string bytes);

}  // namespace kestro::testing::detail
