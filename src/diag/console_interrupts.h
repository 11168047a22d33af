// Console interrupts: Ctrl-C, Ctrl-Break and the console closing (on POSIX systems SIGINT,
// SIGQUIT, Ctrl-\ on a terminal, and SIGHUP; on Windows the console control events).
#pragma once

namespace kestro {

// Exit statuses after an interrupt: a shell's status for SIGINT, and the console's own
// numbers for the other two events.
inline constexpr int kControlCStatus = 130;
inline constexpr int kControlBreakStatus = 1;
inline constexpr int kWindowCloseStatus = 2;

// To be called first, before any other thread exists. From then on each of the three events
// (unless the run inherited it as ignored) writes message 200 naming the event, closes every
// unit once no record is half written, and ends the process with the event's status, on a
// thread that is not the run's. Also makes a closed console pipe, and a file that reaches the
// process's size limit, a write failure instead of a silent death.
void installConsoleInterruptHandler();

}  // namespace kestro
