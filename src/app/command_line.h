// The command line: the tool runs only when it is given no argument at all.
//
// A run overwrites outputs and creates listed names that do not exist, so an argument never
// starts one: a user who types --help before reading the manual must find the folder as it
// was. Every argument is either asked for (help, version, a check) or refused as a usage
// error.
#pragma once

#include <span>
#include <string_view>

#include "tracks/findings.h"

namespace kestro {

enum class CommandAction { run, check, showHelp, showVersion, refuse };

struct CommandLine {
    CommandAction action = CommandAction::run;
    bool verbose = false;                   // with check: -v
    int nearColumns = kDefaultNearColumns;  // with check: --near=K
    std::string_view badArgument{};         // with refuse: the argument named in the error
    std::string_view after{};               // with refuse: the argument it may not follow, if any
    std::string_view needs{};               // with refuse: the argument that badArgument needs
    bool badNumber = false;  // with refuse: badArgument is --near without a K it takes
};

// Reads the arguments after the program name. No arguments: run. Exactly one of -h, --help
// (or the system's own request for help, "/?" on Windows), -V or --version: show that. --check,
// alone or with -v and --near=K in any order: check. Anything else is refused, naming the first
// argument that is not understood, the first one that follows an argument it may not follow (one
// that must stand alone, or itself), a --near without a K from 0 to 40, or a -v or --near=K
// without --check.
CommandLine parseCommandLine(std::span<const char* const> arguments);

// Carries out a command line that is neither a run nor a check: prints the help or the version on
// the standard output, or the usage error on the standard error, and ends the process without
// opening, creating or writing any file. Does not return.
[[noreturn]] void answerCommandLine(const CommandLine& commandLine);

}  // namespace kestro
