/*
 * Sends a descriptor to a scratch file and makes a run's end throw, until destruction restores the
 * descriptor and clears the ender.
 */
#include "support/in_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "records/failure_report.h"
#include "records/run_end.h"

namespace kestro::testing {
namespace {

void throwRunEnded(int status) {
    throw RunEnded{status};
}

}  // namespace

CapturedRun::CapturedRun(int fd) : fd_(fd), saved_(::dup(fd)) {
    const std::string file = (dir_.path() / "captured").string();
    // dup2 drops O_CLOEXEC on its copy, so fd_ survives an exec while this descriptor does not.
    const int capture = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (saved_ < 0 || capture < 0 || ::dup2(capture, fd_) < 0) {
        throw std::runtime_error("cannot capture output");
    }
    ::close(capture);
    setProcessEnder(throwRunEnded);
    rearmRunEnd();
}

CapturedRun::~CapturedRun() {
    ::dup2(static_cast<int>(saved_), fd_);
    ::close(static_cast<int>(saved_));
    setProcessEnder(nullptr);
    rearmRunEnd();
}

// Bytes still held in a stdio buffer are not in the file yet.
std::string CapturedRun::text() const {
    return dir_.read("captured");
}

}  // namespace kestro::testing
