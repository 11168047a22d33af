// The ends of the run and the failure report.
//
// The run ends in exactly one of four ways: the normal end, the stop after a limit report,
// a failure report, or a console interrupt (a refused command line ends the process before
// any file is opened, the same way). All of them go through endRun, the one place that
// closes the units (once) and ends the process. Records are handed to the operating system as
// they are written, so nothing written before the end is lost.
#pragma once

#include <cstddef>
#include <string_view>

#include "records/bounded_text.h"

namespace kestro {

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

// The catalogue entry for `number`. REQUIRES: `number` is one of MessageNumber.
const FailureMessage& failureMessage(int number);

// Prints the failure report for message `number` on `unit` to the standard error: the
// operating system's description of `osError` when it is not 0, the message line and the
// call-stack listing. Then closes every unit and ends the process with `number` as its exit
// status. Does not return.
[[noreturn]] void reportFailure(int number, int unit, int osError);

// The stop after a limit report: prints nothing, closes every unit, exits kLimitStopStatus.
[[noreturn]] void stopRun();

// The normal end: closes every unit, exits 0.
[[noreturn]] void finishRun();

// The end of a check: closes every unit, exits kCheckCleanStatus when `clean`, else
// kCheckFoundProblemsStatus.
[[noreturn]] void finishCheck(bool clean);

// Appends the message line of failure `number` on `unit`, without its line end: the prefix of
// its severity, the number, and the text with the unit and the unit's file name filled in.
void appendFailureLine(BoundedText& line, int number, int unit);

// The operating system's own description of the error `osError`.
std::string_view osErrorText(int osError);

// A failure report that a check takes over instead of ending the process.
struct CaughtFailure {
    int number;
    int unit;
    int osError;  // 0 when the system gave no error
};

// While a catcher is set, reportFailure prints nothing, closes nothing and hands the failure
// to `catcher`, which must not return: it unwinds to the check that set it, with the units
// as they were (that check closes what it opened). nullptr restores the report and the end.
using FailureCatcher = void (*)(const CaughtFailure& failure);
void setFailureCatcher(FailureCatcher catcher);

// A refused command line: writes `line` to the standard error as one line (CR LF) and exits
// kUsageErrorStatus. No unit is open yet.
[[noreturn]] void reportUsageError(std::string_view line);

// What ends the process once the units are closed. The default is the platform's immediate
// exit (platform/process_exit.h); tests and fuzzers install one that throws, so that a run can
// end in-process. Must not return.
using ProcessEnder = void (*)(int status);

// Ends the run for a console interrupt from another thread: waits until no record is half
// written (for a second at most: a write to a console that nobody reads may never end),
// writes message 200 naming `eventName` (without a listing), closes every unit and ends the
// process with `status`, through `ender` when it is given (the platform's way of ending by
// the interrupt itself) and otherwise as every other end does.
[[noreturn]] void endRunOnInterrupt(std::string_view eventName, int status,
                                    ProcessEnder ender = nullptr);

// Appends the call-stack listing to the report text of `length` bytes held in `text` (room
// for `capacity`) and returns the new length.
using ListingAppender = std::size_t (*)(char* text, std::size_t length, std::size_t capacity);
void setListingAppender(ListingAppender appender);

// Tells whether a console interrupt has arrived that has not yet ended the run. A failure
// report first waits a while for such an interrupt, which then ends the run in its place.
using InterruptProbe = bool (*)();
void setInterruptProbe(InterruptProbe probe);

// Replaces what ends the process once the units are closed (nullptr restores the default).
void setProcessEnder(ProcessEnder ender);
// Lets a later in-process run close its units again (tests and fuzzers only).
void rearmRunEnd();

}  // namespace kestro
