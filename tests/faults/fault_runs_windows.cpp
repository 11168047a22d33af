// Each run as the first run of a fresh process on Windows, which has no fork: the test program
// is started once more for the counting run and for each faulted allocation (see fault_runs.h),
// and each faulted call is made inside the test program, from the reloaded folder.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "faults/fault_runs.h"
#include "faults/fault_runs_shared.h"

namespace kestro::testing {
namespace {

namespace memory = platform::memory;

// Far beyond the slowest run: only a hang reaches it.
constexpr DWORD kRunMilliseconds = 120'000;
constexpr std::chrono::seconds kRunTime{120};
// Wine now and then fails to start a program at all (status 1, nothing printed) when another
// starts at the same moment: a run's process that printed nothing is started again.
constexpr int kStartAttempts = 3;

// In the test program started for one run: which run ("count", or the fault's target, number
// and error) and the file its result goes to.
constexpr const wchar_t* kRunVariable = L"KESTRO_FAULT_RUN";
constexpr const wchar_t* kResultVariable = L"KESTRO_FAULT_RESULT";
constexpr const char* kCountingRun = "count";
constexpr const char* kCountingCheck = "count-check";

std::wstring wide(std::string_view text) {
    std::wstring result;
    for (const char c : text) {
        result += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    return result;
}

std::string environmentVariable(const wchar_t* name) {
    wchar_t value[1024];
    const DWORD length = ::GetEnvironmentVariableW(name, value, std::size(value));
    std::string result;
    for (DWORD i = 0; i < length && length < std::size(value); ++i) {
        result += static_cast<char>(value[i]);
    }
    return result;
}

std::wstring environmentVariableWide(const wchar_t* name) {
    wchar_t value[MAX_PATH + 1];
    const DWORD length = ::GetEnvironmentVariableW(name, value, std::size(value));
    return length > 0 && length < std::size(value) ? std::wstring(value, length) : std::wstring();
}

bool writeWholeFile(const std::wstring& path, std::string_view bytes) {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool written = true;
    while (written && !bytes.empty()) {
        DWORD count = 0;
        const auto request = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        written = ::WriteFile(file, bytes.data(), request, &count, nullptr) != 0 && count > 0;
        bytes.remove_prefix(count);
    }
    return ::CloseHandle(file) != 0 && written;
}

std::string readWholeFile(const std::wstring& path) {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::string bytes;
    if (file == INVALID_HANDLE_VALUE) {
        return bytes;
    }
    char block[65536];
    DWORD count = 0;
    while (::ReadFile(file, block, sizeof block, &count, nullptr) != 0 && count > 0) {
        bytes.append(block, count);
    }
    ::CloseHandle(file);
    return bytes;
}

// In the test program started for one run: makes that run over the folder just loaded, as
// the first run of the process, writes its result with every file the run left, and ends.
[[noreturn]] void makeTheRunAndEnd(const std::string& run) {
    const bool check = run == kCountingCheck;
    const bool counting = run == kCountingRun || check;
    Fault fault;
    int target = 0;
    long long n = 0;
    if (!counting && std::sscanf(run.c_str(), "%d %lld %d", &target, &n, &fault.error) == 3) {
        fault.target = static_cast<Fault::Target>(target);
        fault.n = n;
    }
    RunResult result = detail::runWith(fault, counting, check ? RunKind::check : RunKind::batch);
    result.files = memory::files();
    const bool sent =
        writeWholeFile(environmentVariableWide(kResultVariable), detail::encodeResult(result));
    std::fflush(stdout);
    std::_Exit(sent ? 0 : 3);
}

std::wstring temporaryFile() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (::GetTempPathW(std::size(folder), folder) == 0 ||
        ::GetTempFileNameW(folder, L"kft", 0, name) == 0) {
        return {};
    }
    return name;
}

std::string currentTestName() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(test->test_suite_name()) + "." + test->name();
}

// The end of what a run's process printed, for a failure.
std::string printedEnd(const std::wstring& log) {
    const std::string printed = readWholeFile(log);
    constexpr std::size_t kShown = 2000;
    return printed.size() > kShown ? "..." + printed.substr(printed.size() - kShown) : printed;
}

struct Started {
    std::string failure;  // "" when the process ran to its end and sent its result
    bool printed = false;
};

// Starts this test program for `run`, with its output in `log` and its result in `result`,
// and waits for its end.
Started startRun(const std::string& run, const std::wstring& result, const std::wstring& log) {
    wchar_t program[MAX_PATH + 1];
    const DWORD length = ::GetModuleFileNameW(nullptr, program, std::size(program));
    if (length == 0 || length >= std::size(program)) {
        return {"cannot name the test program", true};
    }
    std::wstring commandLine =
        L"\"" + std::wstring(program) + L"\" --gtest_filter=" + wide(currentTestName());

    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE output =
        ::CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) {
        return {"cannot make the file for the run's output", true};
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process{};
    // The child takes the run and the result file from its environment, a copy of this one.
    ::SetEnvironmentVariableW(kRunVariable, wide(run).c_str());
    ::SetEnvironmentVariableW(kResultVariable, result.c_str());
    const BOOL made = ::CreateProcessW(program, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                       nullptr, nullptr, &startup, &process);
    ::SetEnvironmentVariableW(kRunVariable, nullptr);
    ::SetEnvironmentVariableW(kResultVariable, nullptr);
    ::CloseHandle(output);
    if (made == 0) {
        return {"cannot start the run's process: error " + std::to_string(::GetLastError()), false};
    }
    ::CloseHandle(process.hThread);
    Started started;
    if (::WaitForSingleObject(process.hProcess, kRunMilliseconds) == WAIT_TIMEOUT) {
        ::TerminateProcess(process.hProcess, 1);
        ::WaitForSingleObject(process.hProcess, INFINITE);
        started.failure = "the run's process hung (ended after " +
                          std::to_string(kRunMilliseconds / 1000) + " s)";
    } else {
        DWORD status = 0;
        ::GetExitCodeProcess(process.hProcess, &status);
        if (status != 0) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(status));
            started.failure = "the run's process crashed or exited " + std::string(hex);
        }
    }
    ::CloseHandle(process.hProcess);
    const std::string printed = printedEnd(log);
    started.printed = !printed.empty();
    if (!started.failure.empty() && started.printed) {
        started.failure += "; it printed: " + printed;
    }
    return started;
}

// Makes `run` in a process of its own; returns its result, or sets `failure`.
RunResult runInOwnProcess(const std::string& run, std::string& failure) {
    const std::wstring result = temporaryFile();
    const std::wstring log = temporaryFile();
    if (result.empty() || log.empty()) {
        failure = "no temporary file for the run's result";
        return {};
    }
    Started started;
    for (int attempt = 1; attempt <= kStartAttempts; ++attempt) {
        started = startRun(run, result, log);
        if (started.failure.empty() || started.printed) {
            break;
        }
    }
    failure = started.failure;
    RunResult got;
    if (failure.empty()) {
        try {
            got = detail::decodeResult(readWholeFile(result));
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    ::DeleteFileW(result.c_str());
    ::DeleteFileW(log.c_str());
    return got;
}

// Puts the files a run's process left into this program's in-memory platform, where the
// checks look for them.
void takeFilesOf(const RunResult& result) {
    memory::reset();
    for (const auto& [name, bytes] : result.files) {
        memory::makeFolder(name.substr(0, name.find_last_of('/') + 1));
        memory::putFile(name, bytes);
    }
}

// Ends the test program when a faulted run inside it does not end in time: nothing else can
// stop it, and the test must not wait for ever.
class HangWatch {
  public:
    HangWatch()
        : thread_([this] {
              std::unique_lock lock(mutex_);
              while (!done_) {
                  if (!running_.empty() && std::chrono::steady_clock::now() > deadline_) {
                      std::fprintf(stderr, "%s: hung (not ended after %lld s)\n", running_.c_str(),
                                   static_cast<long long>(kRunTime.count()));
                      std::fflush(stderr);
                      std::_Exit(4);
                  }
                  changed_.wait_for(lock, std::chrono::seconds(1));
              }
          }) {}
    ~HangWatch() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    HangWatch(const HangWatch&) = delete;
    HangWatch& operator=(const HangWatch&) = delete;

    // `what` runs from now on; "" when nothing does.
    void watch(std::string what) {
        std::lock_guard lock(mutex_);
        running_ = std::move(what);
        deadline_ = std::chrono::steady_clock::now() + kRunTime;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::string running_;
    std::chrono::steady_clock::time_point deadline_;
    std::thread thread_;
};

}  // namespace

RunResult countingRun(std::string& failure, RunKind kind) {
    if (const std::string run = environmentVariable(kRunVariable); !run.empty()) {
        makeTheRunAndEnd(run);
    }
    return runInOwnProcess(kind == RunKind::check ? kCountingCheck : kCountingRun, failure);
}

std::vector<std::string> runCallFaults(const std::vector<Fault>& plan,
                                       const CallFaultCheck& check) {
    std::vector<std::string> verdicts;
    verdicts.reserve(plan.size());
    HangWatch watch;
    for (const Fault& fault : plan) {
        watch.watch(currentTestName() + ", the run failing call " + std::to_string(fault.n) +
                    " with error " + std::to_string(fault.error));
        loadFolder(detail::loadedFolder());
        const RunResult result = detail::runWith(fault, false);
        verdicts.push_back(check(fault, result));
        detail::prepareNextRun();
    }
    watch.watch("");
    loadFolder(detail::loadedFolder());
    return verdicts;
}

std::string faultedRun(const Fault& fault, const RunCheck& check) {
    std::string failure;
    const std::string run = std::to_string(static_cast<int>(fault.target)) + " " +
                            std::to_string(fault.n) + " " + std::to_string(fault.error);
    const RunResult result = runInOwnProcess(run, failure);
    if (!failure.empty()) {
        return failure;
    }
    takeFilesOf(result);
    const std::string verdict = check(result);
    loadFolder(detail::loadedFolder());
    return verdict;
}

std::string systemErrorText(int error) {
    char text[512];
    DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                         static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
    while (length > 0 &&
           (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ')) {
        --length;
    }
    return length > 0 ? std::string(text, length) : "Unknown error " + std::to_string(error);
}

}  // namespace kestro::testing
