// Arguments never start a run, but for -C DIR and --directed: help, version and usage errors,
// end to end.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/console_forms.h"
#include "support/tool_run.h"
#include "support/track_text.h"

namespace kestro::testing {
namespace {

struct ArgumentCase {
    std::vector<std::string> arguments;
    int status;
    std::string out;  // exact, or "" for none; `outStarts` checks the first line of a check
    std::string outStarts;
    std::string err;
};

// The help of each build, word for word. The Linux build sends the reader to its manual page;
// the Windows zip holds no manual page but the same page as text beside the exe, and there /?
// asks for the help as it does of Windows' own programs.
const char* const kLinuxHelp[] = {
    "Usage: travenlocke_new [-C DIR] [--directed] [--check [-v] [--near=K] [--json]",
    "                       [--chains]]",
    "       travenlocke_new [-C DIR] --help | --version",
    "",
    "Joins the pieces of tracks of every track file listed in trklist.txt in the",
    "current folder: tracks whose end point records are equal in all 120 columns",
    "are chained, and each chain is written as one track to <base>_conn.trk, where",
    "<base> is the listed name up to its first \".\".",
    "",
    "Run it without arguments in the folder that holds trklist.txt, or name that",
    "folder with -C; --directed is the only other argument that starts a run. A",
    "run replaces existing _conn.trk files and creates listed names that do not",
    "exist.",
    "",
    "  -C DIR         enter the folder DIR first and work as if started there; may be",
    "                 given more than once, each DIR relative to the one before",
    "  --directed     join pieces only first point to last, never turning one around,",
    "                 for tracks whose time or travel runs one way; with --check,",
    "                 foretell such a run and tell the joins it keeps apart",
    "  --check        tell what a run would do with every list entry, and every trap",
    "                 (outputs that replace each other or a listed file, missing",
    "                 names, ...), without creating, changing or writing any file,",
    "                 and why pieces stay apart: junctions, touches, near misses",
    "  -v             with --check: also note each existing output a run replaces",
    "  --near=K       with --check: near misses differ in 1 to K columns (0 to 40,",
    "                 default 8; 0: look for none)",
    "  --json         with --check: the same report as JSON Lines, one object a line,",
    "                 with what -v and --chains add (the keys: see the manual)",
    "  --chains       with --check: also a line per chain a run writes, its tracks",
    "                 in order, each forward (+) or turned around (-)",
    "  -h, --help     print this help and exit",
    "  -V, --version  print the name and version and exit",
    "",
    "Exit status: 0 done, 3 stopped at a limit, 9 to 66 a failure report,",
    "64 a usage error, 130/1/2 an interrupt. With --check: 0 when a run would",
    "end with 0 and no trap was found, else 1. More: man travenlocke_new",
};
const char* const kWindowsHelp[] = {
    "Usage: travenlocke_new [-C DIR] [--directed] [--check [-v] [--near=K] [--json]",
    "                       [--chains]]",
    "       travenlocke_new [-C DIR] --help | --version",
    "",
    "Joins the pieces of tracks of every track file listed in trklist.txt in the",
    "current folder: tracks whose end point records are equal in all 120 columns",
    "are chained, and each chain is written as one track to <base>_conn.trk, where",
    "<base> is the listed name up to its first \".\".",
    "",
    "Run it without arguments in the folder that holds trklist.txt, or name that",
    "folder with -C; --directed is the only other argument that starts a run. A",
    "run replaces existing _conn.trk files and creates listed names that do not",
    "exist.",
    "",
    "  -C DIR         enter the folder DIR first and work as if started there; may be",
    "                 given more than once, each DIR relative to the one before",
    "  --directed     join pieces only first point to last, never turning one around,",
    "                 for tracks whose time or travel runs one way; with --check,",
    "                 foretell such a run and tell the joins it keeps apart",
    "  --check        tell what a run would do with every list entry, and every trap",
    "                 (outputs that replace each other or a listed file, missing",
    "                 names, ...), without creating, changing or writing any file,",
    "                 and why pieces stay apart: junctions, touches, near misses",
    "  -v             with --check: also note each existing output a run replaces",
    "  --near=K       with --check: near misses differ in 1 to K columns (0 to 40,",
    "                 default 8; 0: look for none)",
    "  --json         with --check: the same report as JSON Lines, one object a line,",
    "                 with what -v and --chains add (the keys: see the manual)",
    "  --chains       with --check: also a line per chain a run writes, its tracks",
    "                 in order, each forward (+) or turned around (-)",
    "  -h, --help     print this help and exit (also /?)",
    "  -V, --version  print the name and version and exit",
    "",
    "Exit status: 0 done, 3 stopped at a limit, 9 to 66 a failure report,",
    "64 a usage error, 130/1/2 an interrupt. With --check: 0 when a run would",
    "end with 0 and no trap was found, else 1. More: travenlocke_new.txt",
};

std::string crLfLines(std::span<const char* const> lines) {
    std::string text;
    for (const char* line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

const std::string kHelp = kToolUnderWine ? crLfLines(kWindowsHelp) : crLfLines(kLinuxHelp);
// The first line of a check of the folder below: its first entry is read and joined.
const std::string kCheckFirstLine =
    checkEntryLine(1, "ridge.trk", EntryCounts{1, 2, 1, "ridge_conn.trk"}) + std::string(kLineEnd);
// The first line of a check with --json: the object of the report's format, LF-ended.
const std::string kJsonFirstLine = "{\"type\":\"check\",\"format\":1}\n";
const std::string kVersionLine = "travenlocke_new " KESTRO_TEST_VERSION "\r\n";

std::string unknown(const std::string& argument) {
    return usageError("unknown argument '" + argument + "'") + "\r\n";
}

std::string notAfter(const std::string& argument, const std::string& first) {
    return usageError("argument '" + argument + "' may not follow '" + first + "'") + "\r\n";
}

std::string needsCheck(const std::string& argument) {
    return usageError("argument '" + argument + "' needs '--check'") + "\r\n";
}

// Help (the whole text of this build), version, check and usage errors, each in a folder that a
// run would change.
TEST(CommandLineTest, ArgumentsAreAnsweredWithoutTouchingTheFolder) {
    const ArgumentCase cases[] = {
        {{"--help"}, 0, kHelp, "", ""},
        {{"-h"}, 0, kHelp, "", ""},
        {{"--version"}, 0, kVersionLine, "", ""},
        {{"-V"}, 0, kVersionLine, "", ""},
        {{"-x"}, 64, "", "", unknown("-x")},
        {{"trklist.txt"}, 64, "", "", unknown("trklist.txt")},
        {{""}, 64, "", "", unknown("")},
        {{"--HELP"}, 64, "", "", unknown("--HELP")},
        {{"-hV"}, 64, "", "", unknown("-hV")},
        {{"--help", "x.trk"}, 64, "", "", notAfter("x.trk", "--help")},
        {{"-V", "--help"}, 64, "", "", notAfter("--help", "-V")},
        {{"--bogus", "--help"}, 64, "", "", unknown("--bogus")},
        // Windows' own request for help is one more name of --help there, and on Linux an
        // argument like any other. Its neighbours stay unknown on both.
        kToolUnderWine ? ArgumentCase{{"/?"}, 0, kHelp, "", ""}
                       : ArgumentCase{{"/?"}, 64, "", "", unknown("/?")},
        kToolUnderWine ? ArgumentCase{{"/?", "x.trk"}, 64, "", "", notAfter("x.trk", "/?")}
                       : ArgumentCase{{"/?", "x.trk"}, 64, "", "", unknown("/?")},
        kToolUnderWine ? ArgumentCase{{"--check", "/?"}, 64, "", "", notAfter("/?", "--check")}
                       : ArgumentCase{{"--check", "/?"}, 64, "", "", unknown("/?")},
        {{"/h"}, 64, "", "", unknown("/h")},
        {{"-?"}, 64, "", "", unknown("-?")},
        {{"/help"}, 64, "", "", unknown("/help")},
        // A check of this folder finds a trap (missing.trk) and so ends with 1.
        {{"--check"}, 1, "", kCheckFirstLine, ""},
        {{"--check", "-v"}, 1, "", kCheckFirstLine, ""},
        {{"-v", "--check"}, 1, "", kCheckFirstLine, ""},
        {{"-v"}, 64, "", "", needsCheck("-v")},
        {{"--check", "--chains"}, 1, "", kCheckFirstLine, ""},
        {{"--chains", "-v", "--check"}, 1, "", kCheckFirstLine, ""},
        {{"--chains"}, 64, "", "", needsCheck("--chains")},
        {{"--chains", "-v"}, 64, "", "", needsCheck("--chains")},
        {{"--check", "--chains", "--chains"}, 64, "", "", notAfter("--chains", "--chains")},
        {{"--chain"}, 64, "", "", unknown("--chain")},
        {{"--CHECK"}, 64, "", "", unknown("--CHECK")},
        {{"--check", "x.trk"}, 64, "", "", unknown("x.trk")},
        {{"--check", "--check"}, 64, "", "", notAfter("--check", "--check")},
        {{"--check", "-v", "-v"}, 64, "", "", notAfter("-v", "-v")},
        {{"--check", "--help"}, 64, "", "", notAfter("--help", "--check")},
        {{"--help", "--check"}, 64, "", "", notAfter("--check", "--help")},
        {{"-V", "-v"}, 64, "", "", notAfter("-v", "-V")},
        {{"-v", "x.trk"}, 64, "", "", unknown("x.trk")},
        // --json adds to a check only, once, in any place beside it; it starts with the
        // object of its format and ends with the check's status.
        {{"--check", "--json"}, 1, "", kJsonFirstLine, ""},
        {{"--json", "-v", "--check"}, 1, "", kJsonFirstLine, ""},
        {{"--near=3", "--check", "--json"}, 1, "", kJsonFirstLine, ""},
        {{"--json"}, 64, "", "", needsCheck("--json")},
        {{"--json", "-v"}, 64, "", "", needsCheck("--json")},
        {{"--check", "--json", "--json"}, 64, "", "", notAfter("--json", "--json")},
        {{"--JSON", "--check"}, 64, "", "", unknown("--JSON")},
        {{"--json=1", "--check"}, 64, "", "", unknown("--json=1")},
        {{"--help", "--json"}, 64, "", "", notAfter("--json", "--help")},
        // --directed starts a run by itself (see directed_test.cpp); beside anything but a
        // check and its additions it is refused like any other argument.
        {{"--check", "--directed"}, 1, "", kCheckFirstLine, ""},
        {{"--directed", "--json", "--check"}, 1, "", kJsonFirstLine, ""},
        {{"--directed", "--directed"}, 64, "", "", notAfter("--directed", "--directed")},
        {{"--directed", "x.trk"}, 64, "", "", unknown("x.trk")},
        {{"--directed", "--help"}, 64, "", "", notAfter("--help", "--directed")},
        {{"--version", "--directed"}, 64, "", "", notAfter("--directed", "--version")},
        {{"--directed", "-v"}, 64, "", "", needsCheck("-v")},
        {{"--directed", "--chains"}, 64, "", "", needsCheck("--chains")},
        {{"--DIRECTED"}, 64, "", "", unknown("--DIRECTED")},
        {{"--directed=1"}, 64, "", "", unknown("--directed=1")},
        {{"--direct"}, 64, "", "", unknown("--direct")},
    };
    for (const ArgumentCase& c : cases) {
        std::string label;
        for (const std::string& argument : c.arguments) {
            label += "[" + argument + "]";
        }
        TempDir dir;
        // A list naming a track file and a missing one, beside an old output: a run would read
        // the first, replace its output and create the second.
        dir.write("trklist.txt", "ridge.trk\nmissing.trk\n");
        dir.write("ridge.trk", trackFile({{"A", "B"}}));
        dir.write("ridge_conn.trk", "old output\n");
        const auto before = dir.files();
        ToolOptions options;
        options.arguments = c.arguments;
        const ToolResult run = runTool(dir.path(), options);
        EXPECT_EQ(run.status, c.status) << label;
        if (c.outStarts.empty()) {
            EXPECT_EQ(run.out, c.out) << label;
        } else {
            EXPECT_TRUE(run.out.starts_with(c.outStarts)) << label << visible(run.out);
        }
        EXPECT_EQ(run.err, c.err) << label;
        EXPECT_EQ(dir.files(), before) << label;
    }
}

// The table above compares the help of the build under test word for word; both texts fit a
// console of 80 columns, whichever build runs.
TEST(CommandLineTest, HelpTextsOfBothBuildsFitEightyColumns) {
    for (const std::span<const char* const> help :
         {std::span<const char* const>(kLinuxHelp), std::span<const char* const>(kWindowsHelp)}) {
        for (const std::string_view line : help) {
            EXPECT_LE(line.size(), 80U) << line;
        }
    }
}

TEST(CommandLineTest, HelpThatCannotBeWrittenFails38) {
    ToolOptions options;
    options.arguments = {"--help"};
    options.stdoutFile = "/dev/full";
    TempDir dir;
    const ToolResult run = runTool(dir.path(), options);
    EXPECT_EQ(run.status, 38);
    EXPECT_NE(run.err.find("kestro: severe (38): error during write, unit 6, file stdout"),
              std::string::npos)
        << visible(run.err);
    EXPECT_TRUE(dir.files().empty());
}

}  // namespace
}  // namespace kestro::testing
