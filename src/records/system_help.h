// What the tool's help takes from the system's habits, handed on to the layers above the
// records: where it sends the reader for the full manual, and the system's own way of asking
// a program for its help.
#pragma once

#include <string_view>

namespace kestro {

// The manual, as the last line of the help names it: the command that shows the installed
// manual page (POSIX), or the text file that lies beside the program in its zip (Windows).
std::string_view manualReference();

// One more argument that asks for the help, as -h and --help do: "/?" on Windows, where the
// system's own programs take it; empty on POSIX, where "/?" is an argument like any other.
std::string_view systemHelpArgument();

}  // namespace kestro
