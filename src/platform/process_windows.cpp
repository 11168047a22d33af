#include <windows.h>

#include "platform/process.h"

namespace kestro::platform {

// Ends like _exit on POSIX: no module is told, so no lock that the other thread holds in the
// run-time library can hold up the end. Every record is in the system's hands already.
void exitProcess(int status) {
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
    ::ExitProcess(static_cast<UINT>(status));
}

// The zip holds no manual page: the same page rendered as text, beside the exe.
std::string_view manualReference() {
    return "travenlocke_new.txt";
}

std::string_view systemHelpArgument() {
    return "/?";
}

}  // namespace kestro::platform
