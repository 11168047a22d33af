// The command line: the tool runs only when it is given no argument but the folders to work in
// (-C DIR) and --directed, which keeps every piece the way it runs.
//
// A run overwrites outputs and creates listed names that do not exist, so no other argument
// starts one: a user who types --help before reading the manual must find the folder as it
// was. Every argument is either asked for (a folder, help, version, a check) or refused as a
// usage error. -C names where the run works, as make and git take it, so that a script need
// not change its own folder: the folders are entered first, each relative to the one before,
// and the tool then does exactly what it does when started in the last one.
#pragma once

#include <span>
#include <string_view>

#include "tracks/findings.h"

namespace kestro {

enum class CommandAction { run, check, showHelp, showVersion, refuse };

struct CommandLine {
    CommandAction action = CommandAction::run;
    std::span<const char* const> arguments{};  // all of them, for the folders of -C
    bool directed = false;                     // with run or check: --directed
    bool verbose = false;                      // with check: -v
    int nearColumns = kDefaultNearColumns;     // with check: --near=K
    bool json = false;                         // with check: --json
    bool chains = false;                       // with check: --chains
    std::string_view badArgument{};            // with refuse: the argument named in the error
    std::string_view after{};  // with refuse: the argument it may not follow, if any
    std::string_view needs{};  // with refuse: the argument that badArgument needs
    bool badNumber = false;    // with refuse: badArgument is --near without a K it takes
    bool noFolder = false;     // with refuse: badArgument is a -C without a folder after it,
    bool emptyFolder = false;  // or with an empty one
    // With refuse: the argument that badArgument seems to have been meant with, given after a
    // blank ("--near 3", "-Cdir"), for a hint; empty for none.
    std::string_view meant{};
};

// Reads the arguments after the program name. "-C DIR" may stand anywhere, any number of times,
// and is left out of what follows; DIR may not be empty. No other arguments, or --directed
// alone: run. Exactly one of -h, --help (or the system's own request for help, "/?" on
// Windows), -V or --version: show that. --check, alone or with -v, --near=K, --json, --chains
// and --directed in any order: check. Anything else is refused, naming the first argument that
// is not understood, the first one that follows an argument it may not follow (one that must
// stand alone, or itself), a --near without a K from 0 to 40, or a -v, --near=K, --json or
// --chains without --check.
CommandLine parseCommandLine(std::span<const char* const> arguments);

// Enters the folders of -C, in the order given, each relative to the one before. A folder that
// cannot be entered is a usage error that names it and the system's reason; nothing is opened
// or created. REQUIRES: no unit has been opened.
void enterFolders(const CommandLine& commandLine);

// Carries out a command line that is neither a run nor a check: prints the help or the version on
// the standard output, or the usage error on the standard error, and ends the process without
// opening, creating or writing any file. Does not return.
[[noreturn]] void answerCommandLine(const CommandLine& commandLine);

}  // namespace kestro
