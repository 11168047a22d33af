// The failure report: the catalogue of failure messages, and the reports that end the run (a
// failure of a file or the console, a refused command line, a console interrupt). Each is
// written to the standard error, then the run ends (run_end.h).
#pragma once

#include <string_view>

#include "records/bounded_text.h"
#include "records/run_end_hooks.h"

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

}  // namespace kestro
