// The process as the system runs it: how it ends, and how its user asks it for help (where the
// help sends the reader for the full manual, and the system's own way of asking a program for
// its help).
#pragma once

#include <string_view>

namespace kestro::platform {

// Ends the process at once with `status`, from any thread, without running the destructors of
// static objects: the run's files are closed by then, and the other thread may still use them.
[[noreturn]] void exitProcess(int status);

// The manual, as the last line of the help names it: the command that shows the installed
// manual page (POSIX), or the text file that lies beside the program in its zip (Windows).
std::string_view manualReference();

// One more argument that asks for the help, as -h and --help do: "/?" on Windows, where the
// system's own programs take it; empty on POSIX, where "/?" is an argument like any other.
std::string_view systemHelpArgument();

}  // namespace kestro::platform
