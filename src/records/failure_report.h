// The failure report: the catalogue of failure messages, and the reports that end the run (a
// failure of a file or the console, a refused command line, a console interrupt). Each is
// written to the standard error, then the run ends (run_end.h).
#pragma once

#include <cstddef>
#include <string_view>

#include "records/bounded_text.h"

namespace kestro {

// What the layers above, the tests and the fuzz targets may change in how a run reports a
// failure and ends: every hook in one place, with who sets it. Without any hook set, a failure
// report is printed without a call-stack listing and the process ends at once.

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

// Failure message numbers: each is also the exit status of a run ended by its report.
enum MessageNumber : int {
    kPermissionDenied = 9,
    kInputRecordTooLong = 22,
    kEndOfFileDuringRead = 24,
    kFileNotFound = 29,
    kOpenFailure = 30,
    kErrorDuringWrite = 38,
    kErrorDuringRead = 39,
    kInsufficientMemory = 41,
    kNoSuchDevice = 42,
    kFileNameError = 43,
    kWriteToReadOnlyFile = 47,
    kListInputSyntaxError = 59,
    kOutputOverflowsRecord = 66,
    kConsoleInterrupt = 200,
};

enum class Severity { info, warning, error, severe };

struct FailureMessage {
    int number;
    Severity severity;
    std::string_view text;  // "%d" is the unit number, "%s" its file name
};

// The catalogue entry for `number`. REQUIRES: `number` is one of MessageNumber.
const FailureMessage& failureMessage(int number);

// Prints the failure report for message `number` on `unit` to the standard error: the
// operating system's description of `osError` when it is not 0, the message line and the
// call-stack listing. Then closes every unit and ends the process with `number` as its exit
// status. Does not return.
[[noreturn]] void reportFailure(int number, int unit, int osError);

// Appends the message line of failure `number` on `unit`, without its line end: the prefix of
// its severity, the number, and the text with the unit and the unit's file name filled in.
void appendFailureLine(BoundedText& line, int number, int unit);

// The operating system's own description of the error `osError`.
std::string_view osErrorText(int osError);

// A refused command line: writes `line` to the standard error as one line (CR LF) and exits
// kUsageErrorStatus. No unit is open yet.
[[noreturn]] void reportUsageError(std::string_view line);

// Ends the run for a console interrupt from another thread: waits until no record is half
// written (for a second at most: a write to a console that nobody reads may never end),
// writes message 200 naming `eventName` (without a listing), closes every unit and ends the
// process with `status`, through `ender` when it is given (the platform's way of ending by
// the interrupt itself) and otherwise as every other end does.
[[noreturn]] void endRunOnInterrupt(std::string_view eventName, int status,
                                    ProcessEnder ender = nullptr);

// What the tool's help takes from the system's habits, for the reports of a refused command
// line and the help itself: where it sends the reader for the full manual, and the system's own
// way of asking a program for its help.

// The manual, as the last line of the help names it: the command that shows the installed
// manual page (POSIX), or the text file that lies beside the program in its zip (Windows).
std::string_view manualReference();

// One more argument that asks for the help, as -h and --help do: "/?" on Windows, where the
// system's own programs take it; empty on POSIX, where "/?" is an argument like any other.
std::string_view systemHelpArgument();

}  // namespace kestro
