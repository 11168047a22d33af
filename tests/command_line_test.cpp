// Arguments never start a run: help, version and usage errors, end to end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tool_run.h"
#include "support/track_text.h"

namespace kestro::testing {
namespace {

struct ArgumentCase {
    std::vector<std::string> arguments;
    int status;
    std::string out;  // exact, or "" for none; `outStarts` checks the help text's first line
    std::string outStarts;
    std::string err;
};

const std::string kHelpFirstLine = "Usage: travenlocke_new [--check [-v] | --help | --version]\r\n";
// The first line of a check of the folder below: its first entry is read and joined.
const std::string kCheckFirstLine =
    "entry 1 ridge.trk: 1 track (largest 2 points), 1 chain -> ridge_conn.trk\r\n";
const std::string kVersionLine = "travenlocke_new " KESTRO_TEST_VERSION "\r\n";

std::string unknown(const std::string& argument) {
    return "travenlocke_new: unknown argument '" + argument + "'; see 'travenlocke_new --help'\r\n";
}

std::string notAfter(const std::string& argument, const std::string& first) {
    return "travenlocke_new: argument '" + argument + "' may not follow '" + first +
           "'; see 'travenlocke_new --help'\r\n";
}

std::string needsCheck(const std::string& argument) {
    return "travenlocke_new: argument '" + argument +
           "' needs '--check'; see 'travenlocke_new --help'\r\n";
}

TEST(CommandLineTest, ArgumentsAreAnsweredWithoutTouchingTheFolder) {
    const ArgumentCase cases[] = {
        {{"--help"}, 0, "", kHelpFirstLine, ""},
        {{"-h"}, 0, "", kHelpFirstLine, ""},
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
        // A check of this folder finds a trap (missing.trk) and so ends with 1.
        {{"--check"}, 1, "", kCheckFirstLine, ""},
        {{"--check", "-v"}, 1, "", kCheckFirstLine, ""},
        {{"-v", "--check"}, 1, "", kCheckFirstLine, ""},
        {{"-v"}, 64, "", "", needsCheck("-v")},
        {{"--CHECK"}, 64, "", "", unknown("--CHECK")},
        {{"--check", "x.trk"}, 64, "", "", unknown("x.trk")},
        {{"--check", "--check"}, 64, "", "", notAfter("--check", "--check")},
        {{"--check", "-v", "-v"}, 64, "", "", notAfter("-v", "-v")},
        {{"--check", "--help"}, 64, "", "", notAfter("--help", "--check")},
        {{"--help", "--check"}, 64, "", "", notAfter("--check", "--help")},
        {{"-V", "-v"}, 64, "", "", notAfter("-v", "-V")},
        {{"-v", "x.trk"}, 64, "", "", unknown("x.trk")},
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

TEST(CommandLineTest, HelpIsCrLfLinesThatFitEightyColumnsAndNameTheManual) {
    ToolOptions options;
    options.arguments = {"--help"};
    TempDir dir;
    const ToolResult run = runTool(dir.path(), options);
    ASSERT_TRUE(run.out.ends_with("\r\n"));
    std::size_t lineStart = 0;
    for (std::size_t end = run.out.find("\r\n"); end != std::string::npos;
         lineStart = end + 2, end = run.out.find("\r\n", lineStart)) {
        const std::string line = run.out.substr(lineStart, end - lineStart);
        EXPECT_LE(line.size(), 80U) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
    EXPECT_NE(run.out.find("trklist.txt"), std::string::npos);
    EXPECT_NE(run.out.find("man travenlocke_new"), std::string::npos);
    EXPECT_NE(run.out.find("\r\n  --check "), std::string::npos);
    EXPECT_NE(run.out.find("\r\n  -v "), std::string::npos);
    EXPECT_TRUE(dir.files().empty());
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
