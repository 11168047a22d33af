// What the layers above, the tests and the fuzz targets may change in how a run reports a
// failure and ends: every hook in one place, with who sets it. Without any hook set, a failure
// report is printed without a call-stack listing and the process ends at once.
#pragma once

#include <cstddef>

namespace kestro {

// A failure report that a check takes over instead of ending the process.
struct CaughtFailure {
    int number;
    int unit;
    int osError;  // 0 when the system gave no error
};

// Set by the check (app/check_driver.cpp) around each read it makes with the run's own code.
// While a catcher is set, reportFailure prints nothing, closes nothing and hands the failure to
// `catcher`, which must not return: it unwinds to the check that set it, with the units as they
// were (that check closes what it opened). nullptr restores the report and the end.
using FailureCatcher = void (*)(const CaughtFailure& failure);
void setFailureCatcher(FailureCatcher catcher);

// Set by the program entry (app/travenlocke_new.cpp) to the call-stack listing (diag). Appends
// the listing to the report text of `length` bytes held in `text` (room for `capacity`) and
// returns the new length.
using ListingAppender = std::size_t (*)(char* text, std::size_t length, std::size_t capacity);
void setListingAppender(ListingAppender appender);

// Set by the console interrupt handler (diag/console_interrupts.cpp) when it is installed.
// Tells whether a console interrupt has arrived that has not yet ended the run: a failure
// report first waits a while for such an interrupt, which then ends the run in its place.
using InterruptProbe = bool (*)();
void setInterruptProbe(InterruptProbe probe);

// Set by the in-process runs of the tests (tests/support/in_process_*.cpp, tests/faults) and
// by the fuzz targets (fuzz/fuzz_support.cpp) to one that throws, so that a run can end
// in-process. What ends the process once the units are closed; the default is the platform's
// immediate exit (platform/process_exit.h). Must not return; nullptr restores the default.
using ProcessEnder = void (*)(int status);
void setProcessEnder(ProcessEnder ender);

// Called by the same tests and fuzz targets after a run that ended in-process: lets the next
// run close its units again.
void rearmRunEnd();

}  // namespace kestro
