#include "diag/console_interrupts.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <string_view>
#include <system_error>
#include <thread>

#include "records/run_end.h"

namespace kestro {
namespace {

struct ConsoleEvent {
    int signal;
    std::string_view name;
    int status;
};

constexpr ConsoleEvent kConsoleEvents[] = {
    {SIGINT, "control-C", kControlCStatus},
    {SIGQUIT, "control-BREAK", kControlBreakStatus},
    {SIGHUP, "window-CLOSE", kWindowCloseStatus},
};

// A console signal that the run was started with set to be ignored (under nohup, or in a
// background job of a shell without job control) stays ignored: the caller asked for that.
bool inheritedAsIgnored(int signal) {
    struct sigaction inherited {};
    return ::sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN;
}

// The console signals this run waits for: those not inherited as ignored.
sigset_t consoleSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const ConsoleEvent& event : kConsoleEvents) {
        if (!inheritedAsIgnored(event.signal)) {
            sigaddset(&signals, event.signal);
        }
    }
    return signals;
}

bool isEmpty(const sigset_t& signals) {
    for (const ConsoleEvent& event : kConsoleEvents) {
        if (sigismember(&signals, event.signal) == 1) {
            return false;
        }
    }
    return true;
}

// After Ctrl-C the process ends by SIGINT itself, once the units are closed: a shell that runs
// the tool in a loop then stops too, and shows status 130 as before.
[[noreturn]] void endBySigint(int status) {
    static_cast<void>(::signal(SIGINT, SIG_DFL));
    sigset_t sigint;
    sigemptyset(&sigint);
    sigaddset(&sigint, SIGINT);
    pthread_sigmask(SIG_UNBLOCK, &sigint, nullptr);
    ::raise(SIGINT);
    ::_exit(status);
}

// Set as soon as the waiting thread has taken a console signal, before it ends the run.
std::atomic<bool> gInterruptTaken{false};

// True from the moment a console signal is sent until the run has ended: pending while the
// waiting thread has not yet taken it, then taken.
bool consoleInterruptArriving() {
    if (gInterruptTaken.load()) {
        return true;
    }
    sigset_t pending;
    if (sigpending(&pending) != 0) {
        return false;
    }
    for (const ConsoleEvent& event : kConsoleEvents) {
        if (sigismember(&pending, event.signal) == 1) {
            return true;
        }
    }
    return false;
}

// Runs on its own thread, so nothing of the ending runs in signal context.
[[noreturn]] void onConsoleInterrupt(sigset_t signals) {
    for (;;) {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0) {
            continue;
        }
        for (const ConsoleEvent& event : kConsoleEvents) {
            if (event.signal == signal) {
                gInterruptTaken.store(true);
                endRunOnInterrupt(event.name, event.status,
                                  event.signal == SIGINT ? endBySigint : nullptr);
            }
        }
    }
}

}  // namespace

void installConsoleInterruptHandler() {
    // A console pipe closed by its reader, and a file that reaches the size limit of the
    // process, must end the run with a write failure report, not a silent death.
    static_cast<void>(::signal(SIGPIPE, SIG_IGN));
    static_cast<void>(::signal(SIGXFSZ, SIG_IGN));
    const sigset_t signals = consoleSignals();
    if (isEmpty(signals)) {
        return;
    }
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &signals, &previous);
    try {
        std::thread(onConsoleInterrupt, signals).detach();
        setInterruptProbe(consoleInterruptArriving);
    } catch (const std::system_error&) {
        // Without the waiting thread the signals keep their default effect.
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
}

}  // namespace kestro
