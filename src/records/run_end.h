// The ends of the run.
//
// The run ends in exactly one of four ways: the normal end, the stop after a limit report,
// a failure report, or a console interrupt (a refused command line ends the process before
// any file is opened, the same way). All of them go through endRun, the one place that
// closes the units (once) and ends the process. Records are handed to the operating system as
// they are written, so nothing written before the end is lost. The reports themselves are in
// failure_report.h, with the hooks that tests and the layers above set.
#pragma once

#include "records/failure_report.h"

namespace kestro {

inline constexpr int kNormalEndStatus = 0;
// A limit stop leaves this list entry and the ones after it undone; a calling script must be
// able to tell that from a complete run, so it does not exit 0.
inline constexpr int kLimitStopStatus = 3;
// A refused command line: the usual status for a usage error (2 already stands for a closed
// console).
inline constexpr int kUsageErrorStatus = 64;
// A check: a run would end with status 0 and nothing is in its way, or not.
inline constexpr int kCheckCleanStatus = 0;
inline constexpr int kCheckFoundProblemsStatus = 1;

// Closes every unit, once per run, and ends the process with `status`, through `ender` when
// it is given and otherwise through the process ender (failure_report.h).
[[noreturn]] void endRun(int status, ProcessEnder ender = nullptr);

// Ends the process with `status` as endRun does, without closing the units: for an interrupt
// that found a record stuck in a write (the system closes the files all the same).
[[noreturn]] void endProcess(int status, ProcessEnder ender = nullptr);

// The stop after a limit report: prints nothing, closes every unit, exits kLimitStopStatus.
[[noreturn]] void stopRun();

// The normal end: closes every unit, exits 0.
[[noreturn]] void finishRun();

// The end of a check: closes every unit, exits kCheckCleanStatus when `clean`, else
// kCheckFoundProblemsStatus.
[[noreturn]] void finishCheck(bool clean);

}  // namespace kestro
