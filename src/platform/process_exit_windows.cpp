#include <windows.h>

#include "platform/process_exit.h"

namespace kestro::platform {

// Ends like _exit on POSIX: no module is told, so no lock that the other thread holds in the
// run-time library can hold up the end. Every record is in the system's hands already.
void exitProcess(int status) {
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
    ::ExitProcess(static_cast<UINT>(status));
}

}  // namespace kestro::platform
