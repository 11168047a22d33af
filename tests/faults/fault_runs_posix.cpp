// Each run in a forked copy of the test program (see fault_runs.h).

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "faults/fault_runs.h"
#include "faults/fault_runs_shared.h"
#include "records/unit_table.h"

namespace kestro::testing {
namespace {

namespace memory = platform::memory;

// Far beyond the slowest run (the full-size file in a sanitizer build): only a hang reaches it.
constexpr unsigned kRunSeconds = 120;
// The same for the run that forks a copy at every planned call and waits for each.
constexpr unsigned kDriverSeconds = 900;

// Writes all of `bytes` to the pipe `fd`; a copy that cannot ends with status 3.
void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count <= 0) {
            ::_exit(3);
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

void sendText(int fd, std::string_view text) {
    detail::Encoder out;
    out.text(text);
    writeAll(fd, out.bytes());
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
    pthread_mutex_t* lock = kestro::detail::recordLock().native_handle();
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
    detail::Encoder out;
    out.number(static_cast<std::int64_t>(index));
    out.text(failure.empty() ? detail::Decoder(answer).text() : failure);
    writeAll(gDriver.verdicts, out.bytes());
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

RunResult countingRun(std::string& failure, RunKind kind) {
    const std::string answer = inForkedCopy(
        [kind](int fd) {
            writeAll(fd, detail::encodeResult(detail::runWith(Fault{}, true, kind)));
        },
        failure);
    return failure.empty() ? detail::decodeResult(answer) : RunResult{};
}

std::vector<std::string> runCallFaults(const std::vector<Fault>& plan,
                                       const CallFaultCheck& check) {
    std::string failure;
    const std::string answer = inForkedCopy(
        [&](int fd) {
            ::alarm(kDriverSeconds);
            gDriver = {&plan, 0, fd, -1, 0};
            memory::setCallHook(failPlannedCall);
            const RunResult result = detail::runWith(Fault{}, false);
            if (gDriver.copyAnswer >= 0) {
                sendText(gDriver.copyAnswer, check(plan[gDriver.copyIndex], result));
            }
        },
        failure);
    std::vector<std::string> verdicts(plan.size(), "no verdict: the run ended before this call");
    detail::Decoder in(answer);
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
        inForkedCopy([&](int fd) { sendText(fd, check(detail::runWith(fault, false))); }, failure);
    return failure.empty() ? detail::Decoder(verdict).text() : failure;
}

std::string systemErrorText(int error) {
    return std::strerror(error);
}

}  // namespace kestro::testing
