// The one place where the run ends.

#include "records/run_end.h"

#include <cstdlib>
#include <mutex>

#include "platform/process.h"
#include "records/unit_table.h"
#include "records/units.h"

namespace kestro {
namespace {

ProcessEnder gProcessEnder = platform::exitProcess;
bool gUnitsClosed = false;

}  // namespace

void endRun(int status, ProcessEnder ender) {
    // Held until the process ends, so no other thread can start a record on closed units; an ender
    // that throws releases it by unwinding.
    detail::RecordGuard lock(detail::recordLock());
    if (!gUnitsClosed) {
        // Stays set after an ender throws: a second endRun then skips the closing until
        // rearmRunEnd clears it.
        gUnitsClosed = true;
        closeAllUnits();
    }
    endProcess(status, ender);
}

// Takes no lock, since a thread stuck in a write may still hold it.
void endProcess(int status, ProcessEnder ender) {
    (ender != nullptr ? ender : gProcessEnder)(status);
    std::abort();  // a process ender must not return
}

void stopRun() {
    endRun(kLimitStopStatus);
}

void finishRun() {
    endRun(kNormalEndStatus);
}

void finishCheck(bool clean) {
    endRun(clean ? kCheckCleanStatus : kCheckFoundProblemsStatus);
}

void setProcessEnder(ProcessEnder ender) {
    gProcessEnder = ender != nullptr ? ender : platform::exitProcess;
}

void rearmRunEnd() {
    std::lock_guard lock(detail::recordLock());
    gUnitsClosed = false;
}

}  // namespace kestro
