#include "app/command_line.h"

#include "records/bounded_text.h"
#include "records/help_conventions.h"
#include "records/record_output.h"
#include "records/run_end.h"
#include "records/units.h"

namespace kestro {
namespace {

constexpr std::string_view kProgramName = "travenlocke_new";

constexpr std::string_view kCheckName = "--check";

// What an argument asks for. -v only adds to a check, and so has no action of its own.
enum class Meaning { help, version, check, verbose };
constexpr int kMeaningCount = 4;

int meaningIndex(Meaning meaning) {
    return static_cast<int>(meaning);
}

struct KnownArgument {
    std::string_view shortName;
    std::string_view longName;
    Meaning meaning;
};

constexpr KnownArgument kKnownArguments[] = {
    {"-h", "--help", Meaning::help},
    {"-V", "--version", Meaning::version},
    {"", kCheckName, Meaning::check},
    {"-v", "", Meaning::verbose},
};

int meaningIndex(const KnownArgument& known) {
    return meaningIndex(known.meaning);
}

// Help and version stand alone; --check and -v go together, once each.
bool standsAlone(const KnownArgument& known) {
    return known.meaning == Meaning::help || known.meaning == Meaning::version;
}

// The system's own request for help ("/?" on Windows) is one more name of --help.
const KnownArgument* findKnown(std::string_view argument) {
    if (argument.empty()) {
        return nullptr;
    }
    const std::string_view systemHelp = systemHelpArgument();
    for (const KnownArgument& known : kKnownArguments) {
        if (argument == known.shortName || argument == known.longName ||
            (known.meaning == Meaning::help && argument == systemHelp)) {
            return &known;
        }
    }
    return nullptr;
}

// What a line of the help ends with on this system.
enum class HelpAddition {
    none,
    systemHelp,  // " (also /?)" where the system has its own request for help
    manual,      // how to read the manual here
};

struct HelpLine {
    std::string_view text;
    HelpAddition addition = HelpAddition::none;
};

constexpr HelpLine kHelpLines[] = {
    {"Usage: travenlocke_new [--check [-v] | --help | --version]"},
    {""},
    {"Joins the pieces of tracks of every track file listed in trklist.txt in the"},
    {"current folder: tracks whose end point records are equal in all 120 columns"},
    {"are chained, and each chain is written as one track to <base>_conn.trk, where"},
    {"<base> is the listed name up to its first \".\"."},
    {""},
    {"Run it without arguments in the folder that holds trklist.txt. A run replaces"},
    {"existing _conn.trk files and creates listed names that do not exist."},
    {""},
    {"  --check        tell what a run would do with every list entry, and every trap"},
    {"                 (outputs that replace each other or a listed file, missing"},
    {"                 names, ...), without creating, changing or writing any file"},
    {"  -v             with --check: also note each existing output a run replaces"},
    {"  -h, --help     print this help and exit", HelpAddition::systemHelp},
    {"  -V, --version  print the name and version and exit"},
    {""},
    {"Exit status: 0 done, 3 stopped at a limit, 9 to 66 a failure report,"},
    {"64 a usage error, 130/1/2 an interrupt. With --check: 0 when a run would"},
    {"end with 0 and no trap was found, else 1. More: ", HelpAddition::manual},
};

void printHelp() {
    const std::string_view systemHelp = systemHelpArgument();
    for (const HelpLine& help : kHelpLines) {
        char storage[128];
        BoundedText line(storage, 0, sizeof storage);
        line.append(help.text);
        if (help.addition == HelpAddition::systemHelp && !systemHelp.empty()) {
            line.append(" (also ");
            line.append(systemHelp);
            line.append(")");
        } else if (help.addition == HelpAddition::manual) {
            line.append(manualReference());
        }
        // A Literal item needs at least one character; an empty line is an empty record.
        if (line.length() == 0) {
            writeRecord(kConsoleUnit, {});
            continue;
        }
        const FormatItem format[] = {literal(line.view())};
        writeRecord(kConsoleUnit, format);
    }
}

void printVersion() {
    constexpr FormatItem kVersionFormat[] = {literal(kProgramName), literal(" "),
                                             literal(KESTRO_VERSION)};
    writeRecord(kConsoleUnit, kVersionFormat);
}

// "travenlocke_new: unknown argument 'x'; see 'travenlocke_new --help'", "argument 'x'
// may not follow '--help'" when it follows one it may not follow, or "argument '-v' needs
// '--check'".
[[noreturn]] void refuse(const CommandLine& commandLine) {
    char storage[1024];
    BoundedText line(storage, 0, sizeof storage);
    line.append(kProgramName);
    if (!commandLine.needs.empty()) {
        line.append(": argument '");
        line.append(commandLine.badArgument);
        line.append("' needs '");
        line.append(commandLine.needs);
        line.append("'");
    } else if (commandLine.after.empty()) {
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
    bool seen[kMeaningCount] = {};
    std::string_view previous;
    const KnownArgument* previousKnown = nullptr;
    for (const std::string_view argument : arguments) {
        const KnownArgument* known = findKnown(argument);
        const bool followsAlone = previousKnown != nullptr && standsAlone(*previousKnown);
        if (known == nullptr && !followsAlone) {
            return {.action = CommandAction::refuse, .badArgument = argument};
        }
        // Nothing follows help or version, they follow nothing, and nothing comes twice.
        if (followsAlone ||
            (previousKnown != nullptr && (standsAlone(*known) || seen[meaningIndex(*known)]))) {
            return {.action = CommandAction::refuse, .badArgument = argument, .after = previous};
        }
        seen[meaningIndex(*known)] = true;
        previous = argument;
        previousKnown = known;
    }
    if (seen[meaningIndex(Meaning::help)]) {
        return {.action = CommandAction::showHelp};
    }
    if (seen[meaningIndex(Meaning::version)]) {
        return {.action = CommandAction::showVersion};
    }
    const bool verbose = seen[meaningIndex(Meaning::verbose)];
    if (seen[meaningIndex(Meaning::check)]) {
        return {.action = CommandAction::check, .verbose = verbose};
    }
    if (verbose) {
        return {.action = CommandAction::refuse, .badArgument = previous, .needs = kCheckName};
    }
    return {};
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
        case CommandAction::check:
            break;
    }
    finishRun();
}

}  // namespace kestro
