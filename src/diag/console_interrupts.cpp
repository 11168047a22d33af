/*
 * Ends the run when a console event arrives: the installed callback looks the event up in one
 * table and passes its wording and exit status to endRunOnInterrupt.
 */
#include "diag/console_interrupts.h"

#include <cstdlib>
#include <string_view>

#include "platform/console_events.h"
#include "records/failure_report.h"
#include "records/run_end.h"

namespace kestro {
namespace {

struct EventEnd {
    platform::ConsoleEvent event;
    std::string_view name;
    int status;
};

// Each event watched needs a row here, since one without a row aborts the process; controlC, for
// example, ends with status 130.
constexpr EventEnd kEventEnds[] = {
    {platform::ConsoleEvent::controlC, "control-C", kControlCStatus},
    {platform::ConsoleEvent::controlBreak, "control-BREAK", kControlBreakStatus},
    {platform::ConsoleEvent::windowClose, "window-CLOSE", kWindowCloseStatus},
};

[[noreturn]] void onConsoleInterrupt(platform::ConsoleEvent event) {
    for (const EventEnd& end : kEventEnds) {
        if (end.event == event) {
            endRunOnInterrupt(end.name, end.status, platform::enderAfter(event));
        }
    }
    std::abort();  // the platform delivers no other event
}

}  // namespace

void installConsoleInterruptHandler() {
    platform::watchConsoleEvents(onConsoleInterrupt);
    setInterruptProbe(platform::consoleEventArriving);
}

}  // namespace kestro
