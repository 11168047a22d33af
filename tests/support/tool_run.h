// Runs the built tool as a separate process in a folder of its own, and reads back what it did:
// standard output, standard error, exit status and every file of the folder, byte for byte.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kestro::testing {

struct ToolResult {
    std::string out;  // standard output
    std::string err;  // standard error
    int status = -1;  // exit status, or -1 when a signal ended the process
    int signal = 0;   // the signal that ended the process, 0 when it exited
};

struct ToolOptions {
    // Added to a small clean environment (PATH, the sanitizers' options). By default the
    // call-stack listing is switched off, so that failure reports can be compared exactly.
    std::vector<std::pair<std::string, std::string>> env = {{"KESTRO_DISABLE_STACK_TRACE", "1"}};
    // Run as uid/gid 65534, so that file permissions apply also when the tests run as root.
    bool unprivileged = false;
    // Extra resource limit on the address space, in bytes (0: none).
    unsigned long long addressSpaceLimit = 0;
    // Extra resource limit on the size of every file the tool writes, in bytes (0: none). The
    // tool ignores SIGXFSZ, so a write beyond the limit writes what fits and the next one
    // fails, as on a disk that fills up.
    unsigned long long fileSizeLimit = 0;
    // When set, the standard output goes to this file (such as /dev/full) instead of a pipe.
    std::string stdoutFile;
    // The standard output is a pipe whose reading end is already closed.
    bool stdoutClosedPipe = false;
    // The standard output is in non-blocking mode, as some parents hand it over.
    bool nonBlockingStdout = false;
    // Descriptors (of 0, 1 and 2) the tool starts without: closed for real, after the pipes of
    // standard output and standard error are in place, so nothing of the tool's reaches them.
    std::vector<int> closedDescriptors;
    // The command-line arguments after the program name.
    std::vector<std::string> arguments;
    // Extra resource limit on the number of descriptors the tool may hold open (0: none).
    unsigned long long openFileLimit = 0;
    // The file-mode creation mask the tool starts with; -1 keeps the test runner's own.
    int umask = -1;
    // The working folder is mounted read-only for the tool alone: bound onto itself in a mount
    // namespace of the tool's own. Only where canMountReadOnly() says so.
    bool readOnlyFolder = false;
    // Signals the tool is started with set to be ignored, as nohup or a shell's background job
    // hand them over (every other signal starts with its default action).
    std::vector<int> ignoredSignals;
};

// A running tool: its output can be waited for before a signal is sent.
class ToolProcess {
  public:
    ToolProcess(const std::filesystem::path& dir, const ToolOptions& options = {});
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Reads standard output until it contains `text`; false when the output ends first or
    // `seconds` pass.
    bool waitForOutput(std::string_view text, int seconds = 20);
    // Waits, without reading, until the tool is held up writing to its standard output pipe
    // (see waitUntilWriteIsStuck); false when that takes more than 20 seconds.
    bool waitUntilOutputIsStuck() const;
    void sendSignal(int signal) const;
    // The address space the running process holds, in bytes.
    unsigned long long addressSpace() const;
    // Reads both streams to their end and waits for the process.
    ToolResult finish();

  private:
    bool pump(int timeoutMs);

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    ToolResult result_;
};

// Runs the tool to its end; under Wine, a start that Wine failed (wineFailedToStart) is made
// again, up to twice.
ToolResult runTool(const std::filesystem::path& dir, const ToolOptions& options = {});

// True when Wine failed to start the tool at all, as now and then on a loaded machine or when
// two programs start at once: nothing printed on the streams the harness reads, and exit status
// 1 or a signal.
bool wineFailedToStart(const ToolResult& result, const ToolOptions& options);

// How a process ended, for messages: "exit status N" or "signal N".
std::string shownEnd(const ToolResult& result);

// Waits until the process `pid` is held up writing to the pipe or FIFO whose reading end is
// `readerFd`: a thread of it sleeps in a write to that pipe, which holds bytes
// (/proc/PID/task/TID/syscall), or the bytes it holds stay the same for a second (under Wine a
// blocked write may wait elsewhere than in the write call). How many bytes make a pipe full
// depends on how the writes pack into its pages, so no fill is waited for. False when neither
// comes within 20 seconds.
bool waitUntilWriteIsStuck(pid_t pid, int readerFd);

// The built tool.
std::filesystem::path toolPath();

// True when this process may switch to another user (it runs as root).
bool canDropPrivileges();

// True when a run may have its folder mounted read-only (ToolOptions::readOnlyFolder): this
// process runs as root and may make a mount namespace of its own.
bool canMountReadOnly();

// Bytes of a name or a record as a check's text shows them: a tab as "<tab>", every other
// control byte (below 0x20, and 0x7F) as "<xHH>", the rest as they are.
std::string shownInCheck(std::string_view bytes);

// Why a run may not have its folder mounted read-only here, naming the cause ("not root", "no
// private mount namespace here: ..." with the system's reason); empty when it may.
std::string whyNoReadOnlyMount();

// Text with CR, LF and non-printing bytes shown, for readable assertion messages.
std::string visible(std::string_view bytes);

// True when the tool under test is the Windows build, run under Wine by the harness.
inline constexpr bool kToolUnderWine = KESTRO_TOOL_UNDER_WINE != 0;

// A drive letter with its colon ("Q:") that the Wine prefix of the runs maps to no folder, so
// that a name on it fails as on a drive that does not exist. Under Wine only.
std::string unmappedWineDrive();

// The folder `dir` as the tool names it in its reports: as it is, or under Wine in its Windows
// form (Z:\tmp\...).
std::string toolFolderName(const std::string& dir);

// `text` with every @ replaced by `dir` as the tool names it, for failure reports that name the
// working directory; "@/" stands for the folder and the separator after it (a backslash on
// Windows).
std::string withDirectory(std::string text, const std::string& dir);

// Whether a failure report is the expected one. A line of the system's own text for an error
// ("kestro: " that is not a message line) differs between platforms: under Wine such a line must
// stand where the expected report has one, in any words. Every other byte must be equal.
::testing::AssertionResult sameReport(std::string_view actual, std::string_view expected);

// The line of a usage error, without its line end: "travenlocke_new: <what>" and the pointer
// at the help as the build under test names it ("--help", or "/?" on Windows).
std::string usageError(std::string_view what);

// Skips a test that only Linux can run, by name, saying why.
#define KESTRO_LINUX_ONLY(why)                                                     \
    do {                                                                           \
        if (::kestro::testing::kToolUnderWine) {                                   \
            GTEST_SKIP() << "Linux only, not run on the Windows build: " << (why); \
        }                                                                          \
    } while (false)

// AddressSanitizer reserves far more address space than a small limit allows; the tool is built
// with the same flags as the tests.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizerBuild = true;
#else
inline constexpr bool kAddressSanitizerBuild = false;
#endif
#else
inline constexpr bool kAddressSanitizerBuild = false;
#endif

}  // namespace kestro::testing
