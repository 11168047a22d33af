#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <system_error>
#include <thread>

#include "platform/console_events.h"

namespace kestro::platform {
namespace {

struct EventSignal {
    int signal;
    ConsoleEvent event;
};

// A terminal's Ctrl-C, its Ctrl-\ (the console's Ctrl-Break) and its hanging up.
constexpr EventSignal kEventSignals[] = {
    {SIGINT, ConsoleEvent::controlC},
    {SIGQUIT, ConsoleEvent::controlBreak},
    {SIGHUP, ConsoleEvent::windowClose},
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
    for (const EventSignal& entry : kEventSignals) {
        if (!inheritedAsIgnored(entry.signal)) {
            sigaddset(&signals, entry.signal);
        }
    }
    return signals;
}

bool isEmpty(const sigset_t& signals) {
    for (const EventSignal& entry : kEventSignals) {
        if (sigismember(&signals, entry.signal) == 1) {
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
    // Where the signal does not end the process, the exit below does.
    static_cast<void>(::raise(SIGINT));
    ::_exit(status);
}

// Set by the waiting thread before it takes a console signal off the pending ones: from the
// signal's sending on, consoleEventArriving finds it pending or taken, never neither.
std::atomic<bool> gEventTaken{false};

void endByEvent(int signal, ConsoleEventHandler handler) {
    for (const EventSignal& entry : kEventSignals) {
        if (entry.signal == signal) {
            handler(entry.event);
        }
    }
}

// Takes the signals one by one as they come, each marked taken only once it is off the pending
// ones: the fallback without a signal descriptor.
[[noreturn]] void takeSignals(sigset_t signals, ConsoleEventHandler handler) {
    for (;;) {
        int signal = 0;
        if (sigwait(&signals, &signal) == 0) {
            gEventTaken.store(true);
            endByEvent(signal, handler);
        }
    }
}

// Runs on its own thread, so nothing of the ending runs in signal context. It waits until a
// signal is pending on `descriptor`, marks it taken, and only then takes it: a write that the
// same interrupt made fail (a console pipe closed by the same Ctrl-C) is then always the
// interrupt's to report, even when this thread is held up between the two steps.
[[noreturn]] void waitForConsoleSignals(int descriptor, sigset_t signals,
                                        ConsoleEventHandler handler) {
    if (descriptor < 0) {
        takeSignals(signals, handler);
    }
    for (;;) {
        pollfd ready{descriptor, POLLIN, 0};
        if (::poll(&ready, 1, -1) <= 0) {
            continue;
        }
        gEventTaken.store(true);
        signalfd_siginfo taken{};
        if (::read(descriptor, &taken, sizeof taken) == static_cast<ssize_t>(sizeof taken)) {
            endByEvent(static_cast<int>(taken.ssi_signo), handler);
        }
    }
}

}  // namespace

void watchConsoleEvents(ConsoleEventHandler handler) {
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
    // Made here, before the run opens anything, so that the descriptors a run holds are the same
    // every time (the standard streams, this one, the list, one unit): made on the waiting
    // thread, it would race the list's open for the last descriptor a low limit leaves.
    const int descriptor = ::signalfd(-1, &signals, SFD_CLOEXEC);
    try {
        std::thread(waitForConsoleSignals, descriptor, signals, handler).detach();
    } catch (const std::system_error&) {
        // Without the waiting thread the signals keep their default effect.
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
}

// Pending while the waiting thread has not yet taken the signal, then taken.
bool consoleEventArriving() {
    if (gEventTaken.load()) {
        return true;
    }
    sigset_t pending;
    if (sigpending(&pending) != 0) {
        return false;
    }
    for (const EventSignal& entry : kEventSignals) {
        if (sigismember(&pending, entry.signal) == 1) {
            return true;
        }
    }
    return false;
}

EventEnder enderAfter(ConsoleEvent event) {
    return event == ConsoleEvent::controlC ? endBySigint : nullptr;
}

}  // namespace kestro::platform
