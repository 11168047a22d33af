#include "app/command_line.h"

#include "records/bounded_text.h"
#include "records/failure_report.h"
#include "records/record_output.h"
#include "records/run_end.h"
#include "records/units.h"

namespace kestro {
namespace {

constexpr std::string_view kProgramName = "travenlocke_new";

constexpr std::string_view kCheckName = "--check";
constexpr std::string_view kNearName = "--near";
constexpr std::string_view kChainsName = "--chains";
constexpr std::string_view kDirectedName = "--directed";
constexpr std::string_view kFolderName = "-C";

// What an argument asks for. -v, --near=K, --json and --chains only add to a check, and so have
// no action of their own; --directed changes how a run or a check joins.
enum class Meaning { help, version, check, verbose, nearColumns, json, chains, directed };
constexpr int kMeaningCount = 8;

int meaningIndex(Meaning meaning) {
    return static_cast<int>(meaning);
}

struct KnownArgument {
    std::string_view shortName;
    std::string_view longName;
    Meaning meaning;
};

constexpr KnownArgument kKnownArguments[] = {
    {"-h", "--help", Meaning::help},       {"-V", "--version", Meaning::version},
    {"", kCheckName, Meaning::check},      {"-v", "", Meaning::verbose},
    {"", kNearName, Meaning::nearColumns}, {"", "--json", Meaning::json},
    {"", kChainsName, Meaning::chains},    {"", kDirectedName, Meaning::directed},
};

int meaningIndex(const KnownArgument& known) {
    return meaningIndex(known.meaning);
}

// Help and version stand alone; --check, -v, --near=K, --json, --chains and --directed go
// together, once each.
bool standsAlone(const KnownArgument& known) {
    return known.meaning == Meaning::help || known.meaning == Meaning::version;
}

// "--near" and "--near=..." are --near, with or without a K it can take: a bad K is refused
// as such, not as an unknown argument.
bool namesNear(std::string_view argument) {
    return argument.starts_with(kNearName) &&
           (argument.size() == kNearName.size() || argument[kNearName.size()] == '=');
}

// The K of "--near=K": 0 to kMaxNearColumns in decimal digits, with no sign, blank or leading
// zero (one spelling per number); -1 for anything else.
int nearColumnsOf(std::string_view argument) {
    if (argument.size() <= kNearName.size()) {
        return -1;
    }
    const std::string_view digits = argument.substr(kNearName.size() + 1);
    if (digits.empty() || digits.size() > 2 || (digits.size() == 2 && digits[0] == '0')) {
        return -1;
    }
    int columns = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9') {
            return -1;
        }
        columns = columns * 10 + (digit - '0');
    }
    return columns <= kMaxNearColumns ? columns : -1;
}

// The system's own request for help ("/?" on Windows) is one more name of --help.
const KnownArgument* findKnown(std::string_view argument) {
    if (argument.empty()) {
        return nullptr;
    }
    const std::string_view systemHelp = systemHelpArgument();
    for (const KnownArgument& known : kKnownArguments) {
        if (known.meaning == Meaning::nearColumns) {
            if (namesNear(argument)) {
                return &known;
            }
            continue;
        }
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
    {"Usage: travenlocke_new [-C DIR] [--directed] [--check [-v] [--near=K] [--json]"},
    {"                       [--chains]]"},
    {"       travenlocke_new [-C DIR] --help | --version"},
    {""},
    {"Joins the pieces of tracks of every track file listed in trklist.txt in the"},
    {"current folder: tracks whose end point records are equal in all 120 columns"},
    {"are chained, and each chain is written as one track to <base>_conn.trk, where"},
    {"<base> is the listed name up to its first \".\"."},
    {""},
    {"Run it without arguments in the folder that holds trklist.txt, or name that"},
    {"folder with -C; --directed is the only other argument that starts a run. A"},
    {"run replaces existing _conn.trk files and creates listed names that do not"},
    {"exist."},
    {""},
    {"  -C DIR         enter the folder DIR first and work as if started there; may be"},
    {"                 given more than once, each DIR relative to the one before"},
    {"  --directed     join pieces only first point to last, never turning one around,"},
    {"                 for tracks whose time or travel runs one way; with --check,"},
    {"                 foretell such a run and tell the joins it keeps apart"},
    {"  --check        tell what a run would do with every list entry, and every trap"},
    {"                 (outputs that replace each other or a listed file, missing"},
    {"                 names, ...), without creating, changing or writing any file,"},
    {"                 and why pieces stay apart: junctions, touches, near misses"},
    {"  -v             with --check: also note each existing output a run replaces"},
    {"  --near=K       with --check: near misses differ in 1 to K columns (0 to 40,"},
    {"                 default 8; 0: look for none)"},
    {"  --json         with --check: the same report as JSON Lines, one object a line,"},
    {"                 with what -v and --chains add (the keys: see the manual)"},
    {"  --chains       with --check: also a line per chain a run writes, its tracks"},
    {"                 in order, each forward (+) or turned around (-)"},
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

// The usage errors point at the help as this system asks for it ("/?" on Windows).
void appendHelpPointer(BoundedText& line) {
    const std::string_view systemHelp = systemHelpArgument();
    line.append("; see '");
    line.append(kProgramName);
    line.append(" ");
    line.append(systemHelp.empty() ? std::string_view("--help") : systemHelp);
    line.append("'");
}

// "travenlocke_new: unknown argument 'x'; see 'travenlocke_new --help'", "argument 'x'
// may not follow '--help'" when it follows one it may not follow, "argument '-v' needs
// '--check'", "argument '--near=41' needs a number of columns from 0 to 40", or "argument '-C'
// needs the name of a folder after it"; with "(did you mean '--near=3'?)" where the value seems
// to have been given after a blank.
[[noreturn]] void refuse(const CommandLine& commandLine) {
    char storage[1024];
    BoundedText line(storage, 0, sizeof storage);
    line.append(kProgramName);
    if (commandLine.noFolder) {
        line.append(": argument '");
        line.append(commandLine.badArgument);
        line.append(commandLine.emptyFolder ? "' needs the name of a folder, not an empty one"
                                            : "' needs the name of a folder after it");
    } else if (commandLine.badNumber) {
        line.append(": argument '");
        line.append(commandLine.badArgument);
        line.append("' needs a number of columns from 0 to ");
        line.appendDecimal(kMaxNearColumns);
    } else if (!commandLine.needs.empty()) {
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
    if (!commandLine.meant.empty()) {
        line.append(" (did you mean '");
        line.append(commandLine.meant);
        line.append("'?)");
    }
    appendHelpPointer(line);
    reportUsageError(line.view());
}

// "travenlocke_new: cannot enter the folder 'x' given with -C: No such file or directory".
[[noreturn]] void refuseFolder(std::string_view folder, int error) {
    char storage[2048];
    BoundedText line(storage, 0, sizeof storage);
    line.append(kProgramName);
    line.append(": cannot enter the folder '");
    line.append(folder);
    line.append("' given with ");
    line.append(kFolderName);
    line.append(": ");
    line.append(osErrorText(error));
    reportUsageError(line.view());
}

// The value an argument that is refused seems to have been meant with: the next argument after
// a --near that takes its K after "=" ("--near 3" for "--near=3"), and what follows -C when it
// is written together with it ("-Cdir" for "-C dir"). The hint is built in `storage`.
std::string_view meantArgument(std::string_view argument, std::string_view next, char* storage,
                               std::size_t capacity) {
    BoundedText meant(storage, 0, capacity);
    if (argument == kNearName && !next.empty() && next.front() != '-' && next.front() != '/') {
        meant.append(kNearName);
        meant.append("=");
        meant.append(next);
    } else if (argument.size() > kFolderName.size() && argument.starts_with(kFolderName)) {
        meant.append(kFolderName);
        meant.append(" ");
        meant.append(argument.substr(kFolderName.size()));
    }
    return meant.view();
}

// Room for the hint of a refused argument: the longest argument and a few characters.
char gMeantStorage[4096];

CommandLine refusal(CommandLine refused, std::span<const char* const> arguments, std::size_t at) {
    const std::string_view next = at + 1 < arguments.size() ? arguments[at + 1] : "";
    refused.action = CommandAction::refuse;
    refused.arguments = arguments;
    if (refused.after.empty() && refused.needs.empty() && !refused.noFolder) {
        refused.meant =
            meantArgument(refused.badArgument, next, gMeantStorage, sizeof gMeantStorage);
    }
    return refused;
}

}  // namespace

CommandLine parseCommandLine(std::span<const char* const> arguments) {
    bool seen[kMeaningCount] = {};
    std::string_view previous;
    const KnownArgument* previousKnown = nullptr;
    std::string_view addition;  // the first -v, --near=K, --json or --chains: they need --check
    int nearColumns = kDefaultNearColumns;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string_view argument = arguments[at];
        // A folder goes with whatever else is asked, wherever it stands.
        if (argument == kFolderName) {
            if (at + 1 == arguments.size() || *arguments[at + 1] == '\0') {
                return refusal({.badArgument = argument,
                                .noFolder = true,
                                .emptyFolder = at + 1 < arguments.size()},
                               arguments, at);
            }
            ++at;
            continue;
        }
        const KnownArgument* known = findKnown(argument);
        const bool followsAlone = previousKnown != nullptr && standsAlone(*previousKnown);
        if (known == nullptr && !followsAlone) {
            return refusal({.badArgument = argument}, arguments, at);
        }
        // Nothing follows help or version, they follow nothing, and nothing comes twice.
        if (followsAlone ||
            (previousKnown != nullptr && (standsAlone(*known) || seen[meaningIndex(*known)]))) {
            return refusal({.badArgument = argument, .after = previous}, arguments, at);
        }
        if (known->meaning == Meaning::nearColumns) {
            nearColumns = nearColumnsOf(argument);
            if (nearColumns < 0) {
                return refusal({.badArgument = argument, .badNumber = true}, arguments, at);
            }
        }
        if (addition.empty() &&
            (known->meaning == Meaning::nearColumns || known->meaning == Meaning::verbose ||
             known->meaning == Meaning::json || known->meaning == Meaning::chains)) {
            addition = argument;
        }
        seen[meaningIndex(*known)] = true;
        previous = argument;
        previousKnown = known;
    }
    if (seen[meaningIndex(Meaning::help)]) {
        return {.action = CommandAction::showHelp, .arguments = arguments};
    }
    if (seen[meaningIndex(Meaning::version)]) {
        return {.action = CommandAction::showVersion, .arguments = arguments};
    }
    const bool directed = seen[meaningIndex(Meaning::directed)];
    if (seen[meaningIndex(Meaning::check)]) {
        const bool verbose = seen[meaningIndex(Meaning::verbose)];
        return {.action = CommandAction::check,
                .arguments = arguments,
                .directed = directed,
                .verbose = verbose,
                .nearColumns = nearColumns,
                .json = seen[meaningIndex(Meaning::json)],
                .chains = seen[meaningIndex(Meaning::chains)]};
    }
    if (!addition.empty()) {
        return refusal({.badArgument = addition, .needs = kCheckName}, arguments, arguments.size());
    }
    return {.arguments = arguments, .directed = directed};
}

void enterFolders(const CommandLine& commandLine) {
    const std::span<const char* const> arguments = commandLine.arguments;
    for (std::size_t at = 0; at + 1 < arguments.size(); ++at) {
        if (arguments[at] != kFolderName) {
            continue;
        }
        const char* const folder = arguments[++at];
        if (const int error = enterFolder(folder); error != 0) {
            refuseFolder(folder, error);
        }
    }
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
