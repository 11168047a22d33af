// The console control handler of the Windows build, for the tests that call it with events
// that Wine cannot deliver. Not for use outside src/platform and its tests.
#pragma once

#include <windows.h>

namespace kestro::platform::detail {

// The routine watchConsoleEvents hands to SetConsoleCtrlHandler. Does not return for Ctrl-C,
// Ctrl-Break and the console closing; returns FALSE for every other event (log-off,
// shut-down), which the system's default then handles.
BOOL WINAPI consoleControlRoutine(DWORD event);

}  // namespace kestro::platform::detail
