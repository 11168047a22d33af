#include "app/command_line.h"

#include "records/bounded_text.h"

#include "records/record_output.h"
#include "records/run_end.h"
#include "records/units.h"

namespace kestro {
namespace {

constexpr std::string_view kProgramName = "travenlocke_new";

struct KnownArgument {
    std::string_view shortName;
    std::string_view longName;
    CommandAction action;
};

constexpr KnownArgument kKnownArguments[] = {
    {"-h", "--help", CommandAction::showHelp},
    {"-V", "--version", CommandAction::showVersion},
};

const KnownArgument* findKnown(std::string_view argument) {
    for (const KnownArgument& known : kKnownArguments) {
        if (argument == known.shortName || argument == known.longName) {
            return &known;
        }
    }
    return nullptr;
}

constexpr std::string_view kHelpLines[] = {
    "Usage: travenlocke_new [--help | --version]",
    "",
    "Joins the pieces of tracks of every track file listed in trklist.txt in the",
    "current folder: tracks whose end point records are equal in all 120 columns",
    "are chained, and each chain is written as one track to <base>_conn.trk, where",
    "<base> is the listed name up to its first \".\".",
    "",
    "Run it without arguments in the folder that holds trklist.txt. A run replaces",
    "existing _conn.trk files and creates listed names that do not exist.",
    "",
    "  -h, --help     print this help and exit",
    "  -V, --version  print the name and version and exit",
    "",
    "Exit status: 0 done, 3 stopped at a limit, 9 to 66 a failure report,",
    "64 a usage error, 130/1/2 an interrupt. More: man travenlocke_new",
};

void printHelp() {
    for (const std::string_view line : kHelpLines) {
        // A Literal item needs at least one character; an empty line is an empty record.
        if (line.empty()) {
            writeRecord(kConsoleUnit, {});
            continue;
        }
        const FormatItem format[] = {literal(line)};
        writeRecord(kConsoleUnit, format);
    }
}

void printVersion() {
    constexpr FormatItem kVersionFormat[] = {literal(kProgramName), literal(" "),
                                             literal(KESTRO_VERSION)};
    writeRecord(kConsoleUnit, kVersionFormat);
}

// "travenlocke_new: unknown argument 'x'; see 'travenlocke_new --help'", or "argument 'x'
// may not follow '--help'" when it follows one that stands alone.
[[noreturn]] void refuse(const CommandLine& commandLine) {
    char storage[1024];
    BoundedText line(storage, 0, sizeof storage);
    line.append(kProgramName);
    if (commandLine.after.empty()) {
        line.append(": unknown argument '");
        line.append(commandLine.badArgument);
        line.append("'");
    } else {
        line.append(": argument '");
        line.append(commandLine.badArgument);
        line.append("' may not follow '");
        line.append(commandLine.after);
        line.append("'");
    }
    line.append("; see '");
    line.append(kProgramName);
    line.append(" --help'");
    reportUsageError(line.view());
}

}  // namespace

CommandLine parseCommandLine(std::span<const char* const> arguments) {
    if (arguments.empty()) {
        return {};
    }
    const KnownArgument* first = findKnown(arguments.front());
    if (first == nullptr) {
        return {.action = CommandAction::refuse, .badArgument = arguments.front()};
    }
    if (arguments.size() > 1) {
        return {.action = CommandAction::refuse,
                .badArgument = arguments[1],
                .after = arguments.front()};
    }
    return {.action = first->action};
}

void answerCommandLine(const CommandLine& commandLine) {
    switch (commandLine.action) {
        case CommandAction::showHelp:
            printHelp();
            break;
        case CommandAction::showVersion:
            printVersion();
            break;
        case CommandAction::refuse:
            refuse(commandLine);
        case CommandAction::run:
            break;
    }
    finishRun();
}

}  // namespace kestro
