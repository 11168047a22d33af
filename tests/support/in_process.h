// Running pieces of the record layer inside the test process: the end of the run becomes an
// exception, and what the layer writes to the standard output or error is captured.
#pragma once

#include <cstdint>
#include <string>

#include "support/temp_dir.h"

namespace kestro::testing {

// Thrown in place of ending the process; the units are closed by then.
struct RunEnded {
    int status;
};

// While alive: a run end throws RunEnded, and the standard output (`fd` 1) or error (2) goes
// to a file whose bytes text() returns.
class CapturedRun {
  public:
    explicit CapturedRun(int fd = 2);
    ~CapturedRun();
    CapturedRun(const CapturedRun&) = delete;
    CapturedRun& operator=(const CapturedRun&) = delete;

    std::string text() const;

  private:
    TempDir dir_;
    int fd_;
    std::intptr_t saved_;  // the stream as it was: a descriptor, or a Windows handle
};

}  // namespace kestro::testing
