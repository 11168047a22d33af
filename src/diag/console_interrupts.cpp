#include "diag/console_interrupts.h"

#include <pthread.h>
#include <signal.h>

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

sigset_t consoleSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const ConsoleEvent& event : kConsoleEvents) {
        sigaddset(&signals, event.signal);
    }
    return signals;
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
                endRunOnInterrupt(event.name, event.status);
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
