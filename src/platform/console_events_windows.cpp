#include "platform/console_events_windows.h"

#include <atomic>

#include "platform/console_events.h"

namespace kestro::platform {
namespace {

std::atomic<ConsoleEventHandler> gHandler{nullptr};
// Set as soon as the system's thread has taken an event, before it ends the run.
std::atomic<bool> gEventTaken{false};

}  // namespace

namespace detail {

BOOL WINAPI consoleControlRoutine(DWORD event) {
    ConsoleEvent taken = ConsoleEvent::controlC;
    switch (event) {
        case CTRL_C_EVENT:
            break;
        case CTRL_BREAK_EVENT:
            taken = ConsoleEvent::controlBreak;
            break;
        case CTRL_CLOSE_EVENT:
            taken = ConsoleEvent::windowClose;
            break;
        default:
            return FALSE;
    }
    const ConsoleEventHandler handler = gHandler.load();
    if (handler == nullptr) {
        return FALSE;
    }
    gEventTaken.store(true);
    handler(taken);
    return TRUE;
}

}  // namespace detail

void watchConsoleEvents(ConsoleEventHandler handler) {
    gHandler.store(handler);
    // Only the handler is added. A run started with Ctrl-C ignored (a process group of its own,
    // or a parent that ignores it) inherits that, and the system then never calls the handler
    // for Ctrl-C: the flag is left as it came.
    ::SetConsoleCtrlHandler(detail::consoleControlRoutine, TRUE);
}

bool consoleEventArriving() {
    return gEventTaken.load();
}

EventEnder enderAfter(ConsoleEvent) {
    return nullptr;
}

}  // namespace kestro::platform
