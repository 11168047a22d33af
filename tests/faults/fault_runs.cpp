#include "faults/fault_runs.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include "app/batch_driver.h"
#include "records/run_end.h"
#include "records/unit_table.h"

namespace kestro::testing {
namespace {

namespace memory = platform::memory;

// Far beyond the slowest run (the full-size file in a sanitizer build): only a hang reaches it.
constexpr unsigned kRunSeconds = 120;
// The same for the run that forks a copy at every planned call and waits for each.
constexpr unsigned kDriverSeconds = 900;

struct EndedRun {
    int status;
};

[[noreturn]] void throwEndedRun(int status) {
    throw EndedRun{status};
}

int runBatchInProcess() {
    setProcessEnder(throwEndedRun);
    try {
        runBatch();
        finishRun();
    } catch (const EndedRun& end) {
        return end.status;
    }
    return -1;
}

// Length-prefixed values through the pipe from the run's copy to the test.
class Writer {
  public:
    explicit Writer(int fd) : fd_(fd) {}
    void number(std::int64_t value) { bytes({reinterpret_cast<char*>(&value), sizeof value}); }
    void text(std::string_view value) {
        number(static_cast<std::int64_t>(value.size()));
        bytes(value);
    }

  private:
    void bytes(std::string_view data) {
        while (!data.empty()) {
            const ssize_t count = ::write(fd_, data.data(), data.size());
            if (count <= 0) {
                ::_exit(3);
            }
            data.remove_prefix(static_cast<std::size_t>(count));
        }
    }
    int fd_;
};

class Reader {
  public:
    explicit Reader(std::string data) : data_(std::move(data)) {}
    std::int64_t number() {
        std::int64_t value = 0;
        take(reinterpret_cast<char*>(&value), sizeof value);
        return value;
    }
    bool more() const { return at_ < data_.size(); }
    std::string text() {
        std::string value(static_cast<std::size_t>(number()), '\0');
        take(value.data(), value.size());
        return value;
    }

  private:
    void take(char* destination, std::size_t count) {
        if (at_ + count > data_.size()) {
            throw std::runtime_error("the run's copy sent too little");
        }
        std::memcpy(destination, data_.data() + at_, count);
        at_ += count;
    }
    std::string data_;
    std::size_t at_ = 0;
};

void sendResult(const RunResult& result, int fd) {
    Writer out(fd);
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
}

RunResult receiveResult(std::string data) {
    Reader in(std::move(data));
    RunResult result;
    result.status = static_cast<int>(in.number());
    result.out = in.text();
    result.err = in.text();
    for (std::int64_t count = in.number(); count > 0; --count) {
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

// Runs the batch with `fault` in the copy and returns what it left, the files left out.
RunResult runWith(const Fault& fault, bool record) {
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
    result.status = runBatchInProcess();
    stopCountingAllocations();
    result.out = memory::standardOutput();
    result.err = memory::standardError();
    result.liveAllocations = liveAllocations();
    result.openHandles = memory::openHandleCount();
    if (record) {
        result.files = memory::files();
        result.calls = memory::recordedCalls();
        result.allocations = recordedAllocations();
    }
    return result;
}

std::string copyFailure(int status);

// Runs `inCopy` in a forked copy that writes its answer to a pipe; returns the answer, or sets
// `failure` to what became of a copy that did not end normally.
template <typename InCopy>
std::string inForkedCopy(InCopy inCopy, std::string& failure) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        failure = "no pipe to the run's copy";
        return {};
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        failure = "cannot fork the run's copy";
        return {};
    }
    if (child == 0) {
        ::close(pipeEnds[0]);
        ::alarm(kRunSeconds);
        inCopy(pipeEnds[1]);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string answer;
    char block[65536];
    for (ssize_t got; (got = ::read(pipeEnds[0], block, sizeof block)) != 0;) {
        if (got < 0 && errno != EINTR) {
            break;
        }
        answer.append(block, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    failure = copyFailure(status);
    return answer;
}

// The run that forks a copy at each planned call (see runCallFaults).
struct CallFaultDriver {
    const std::vector<Fault>* plan = nullptr;
    std::size_t next = 0;       // the first fault of the plan not yet made
    int verdicts = -1;          // where the verdicts go, each with its index in the plan
    int copyAnswer = -1;        // in a faulted copy: where its verdict goes; -1 in the run itself
    std::size_t copyIndex = 0;  // in a faulted copy: its fault's index in the plan
};

CallFaultDriver gDriver;

std::string copyFailure(int status) {
    if (WIFSIGNALED(status)) {
        return "the run's copy died of signal " + std::to_string(WTERMSIG(status)) +
               (WTERMSIG(status) == SIGALRM ? " (it hung)" : "");
    }
    if (WEXITSTATUS(status) != 0) {
        return "the run's copy exited " + std::to_string(WEXITSTATUS(status)) +
               " (a sanitizer report is on the standard error)";
    }
    return {};
}

// The copy's one thread has another id than the run's had, and the record lock the run holds
// at the fork (it writes a record, or closes a unit) would refuse the copy for ever: the copy
// takes it over as its owner. (glibc keeps the owner's thread id in the mutex.)
void takeOverRecordLock() {
    pthread_mutex_t* lock = detail::recordLock().native_handle();
    if (lock->__data.__lock != 0) {
        lock->__data.__owner = static_cast<int>(::gettid());
    }
}

// Forks a copy that fails the call with `error`; returns in the copy, waits for the copy's
// verdict in the run and passes it on.
bool forkFaultedCopy(std::size_t index) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        ::_exit(4);
    }
    const pid_t copy = ::fork();
    if (copy == 0) {
        ::close(pipeEnds[0]);
        ::alarm(kRunSeconds);
        takeOverRecordLock();
        memory::setCallHook(nullptr);
        gDriver.copyAnswer = pipeEnds[1];
        gDriver.copyIndex = index;
        return true;
    }
    ::close(pipeEnds[1]);
    std::string answer;
    char block[4096];
    for (ssize_t got; (got = ::read(pipeEnds[0], block, sizeof block)) != 0;) {
        if (got > 0) {
            answer.append(block, static_cast<std::size_t>(got));
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (copy > 0 && ::waitpid(copy, &status, 0) < 0 && errno == EINTR) {
    }
    std::string failure = copy < 0 ? "cannot fork the run's copy" : copyFailure(status);
    Writer out(gDriver.verdicts);
    out.number(static_cast<std::int64_t>(index));
    out.text(failure.empty() ? Reader(answer).text() : failure);
    return false;
}

int failPlannedCall(std::int64_t n, const memory::CallRecord&) {
    const std::vector<Fault>& plan = *gDriver.plan;
    while (gDriver.next < plan.size() && plan[gDriver.next].n == n) {
        const std::size_t index = gDriver.next++;
        if (forkFaultedCopy(index)) {
            return plan[index].error;
        }
    }
    return 0;
}

}  // namespace

void loadFolder(const std::vector<FolderFile>& files) {
    memory::reset();
    for (const FolderFile& file : files) {
        memory::putFile(file.name, file.bytes, file.readOnly);
    }
}

RunResult countingRun(std::string& failure) {
    const std::string answer =
        inForkedCopy([](int fd) { sendResult(runWith(Fault{}, true), fd); }, failure);
    return failure.empty() ? receiveResult(answer) : RunResult{};
}

std::vector<std::string> runCallFaults(const std::vector<Fault>& plan,
                                       const CallFaultCheck& check) {
    std::string failure;
    const std::string answer = inForkedCopy(
        [&](int fd) {
            ::alarm(kDriverSeconds);
            gDriver = {&plan, 0, fd, -1, 0};
            memory::setCallHook(failPlannedCall);
            const RunResult result = runWith(Fault{}, false);
            if (gDriver.copyAnswer >= 0) {
                Writer(gDriver.copyAnswer).text(check(plan[gDriver.copyIndex], result));
            }
        },
        failure);
    std::vector<std::string> verdicts(plan.size(), "no verdict: the run ended before this call");
    Reader in(answer);
    for (std::size_t received = 0; received < plan.size() && in.more(); ++received) {
        const auto index = static_cast<std::size_t>(in.number());
        verdicts.at(index) = in.text();
    }
    if (!failure.empty()) {
        verdicts.push_back("the run that forks the faulted copies: " + failure);
    }
    return verdicts;
}

std::string faultedRun(const Fault& fault, const RunCheck& check) {
    std::string failure;
    const std::string verdict =
        inForkedCopy([&](int fd) { Writer(fd).text(check(runWith(fault, false))); }, failure);
    return failure.empty() ? Reader(verdict).text() : failure;
}

}  // namespace kestro::testing
