/*
 * Swaps a standard handle of the process for one to a scratch file and makes a run's end throw;
 * destruction undoes both. Output through C descriptors bypasses the swapped handle.
 */
#include <windows.h>

#include <stdexcept>

#include "records/failure_report.h"
#include "records/run_end.h"
#include "support/in_process.h"

namespace kestro::testing {
namespace {

void throwRunEnded(int status) {
    throw RunEnded{status};
}

// The tool writes its streams through the handles the system holds for them, asked at every
// write: swapping the handle captures them.
DWORD streamOf(int fd) {
    return fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
}

}  // namespace

CapturedRun::CapturedRun(int fd) : fd_(fd), saved_(0) {
    const std::string file = (dir_.path() / "captured").string();
    // Sharing for reading lets text() open the file while this handle is still open for writing.
    const HANDLE capture =
        ::CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (capture == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot capture output");
    }
    saved_ = reinterpret_cast<std::intptr_t>(::GetStdHandle(streamOf(fd_)));
    ::SetStdHandle(streamOf(fd_), capture);
    setProcessEnder(throwRunEnded);
    rearmRunEnd();
}

CapturedRun::~CapturedRun() {
    // The capture handle is kept only in the system's slot, so it must be fetched before saved_
    // replaces it there.
    const HANDLE capture = ::GetStdHandle(streamOf(fd_));
    ::SetStdHandle(streamOf(fd_), reinterpret_cast<HANDLE>(saved_));
    ::CloseHandle(capture);
    setProcessEnder(nullptr);
    rearmRunEnd();
}

std::string CapturedRun::text() const {
    return dir_.read("captured");
}

}  // namespace kestro::testing
