// The chain lines of a check with --chains, end to end: each chain a run writes, in the run's
// order, with its points, whether it is a ring, and its members with their signs, the lines of
// their "H" records and those records' texts.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/check_json.h"
#include "support/console_forms.h"
#include "support/tool_run.h"
#include "support/track_text.h"

namespace kestro::testing {
namespace {

ToolOptions chainOptions() {
    ToolOptions options;
    options.arguments = {"--check", "--chains"};
    return options;
}

// The JSON Lines of the same check, --json alone, tell exactly its lines with -v and --chains:
// --json tells the chains without being asked.
void expectJsonTellsTheText(const TempDir& dir) {
    ToolOptions text;
    text.arguments = {"--check", "-v", "--chains"};
    ToolOptions json;
    json.arguments = {"--check", "--json"};
    EXPECT_EQ(jsonDisagreement(runTool(dir.path(), text).out, runTool(dir.path(), json).out), "");
}

// The members of the chain objects of a check with --json, each as +t or -t, its line and the
// bytes of its title, by entry and chain number.
std::map<std::pair<int, int>, std::vector<ChainMember>> jsonMembers(const TempDir& dir) {
    ToolOptions options;
    options.arguments = {"--check", "--json"};
    const CheckJson read = readCheckJson(runTool(dir.path(), options).out);
    EXPECT_EQ(read.error, "");
    std::map<std::pair<int, int>, std::vector<ChainMember>> chains;
    for (const nlohmann::json& object : read.objects) {
        if (object.at("type") != "chain") {
            continue;
        }
        std::vector<ChainMember>& members =
            chains[{object.at("entry").get<int>(), object.at("number").get<int>()}];
        for (const nlohmann::json& member : object.at("members")) {
            const int track = member.at("track").get<int>();
            members.push_back({member.at("reversed").get<bool>() ? -track : track,
                               member.at("line").get<int>(), bytesOf(member.at("title"))});
        }
    }
    return chains;
}

std::string exampleFile(const std::string& name) {
    std::ifstream in(std::string(KESTRO_EXAMPLES_DIR) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The manual's example: ridge.trk's two chains, lake.trk's ring.
TEST(CheckChainsTest, ExampleChainsAreTracedInTheRunsOrder) {
    TempDir dir;
    dir.write("trklist.txt", "ridge.trk\nlake.trk\n");
    dir.write("ridge.trk", exampleFile("ridge.trk"));
    dir.write("lake.trk", exampleFile("lake.trk"));
    const auto before = dir.files();
    const ToolResult run = runTool(dir.path(), chainOptions());
    const CheckConsole console = readCheckConsole(run.out);
    EXPECT_EQ(
        console.chains,
        (std::vector<ChainLine>{
            {1,
             "ridge.trk",
             1,
             2,
             7,
             false,
             {{3, 13, "APPROACH"}, {1, 5, "ASCENT"}, {-2, 9, "DESCENT EAST"}},
             0},
            {1, "ridge.trk", 2, 2, 3, false, {{4, 17, "FOREST 1"}, {5, 20, "FOREST 2"}}, 0},
            {2, "lake.trk", 1, 1, 5, true, {{1, 5, "NORTH SHORE"}, {-2, 9, "SOUTH SHORE"}}, 0},
        }))
        << run.out;
    EXPECT_EQ(consoleLines(run.out)[2],
              "chain: entry 1 ridge.trk: 1 of 2, 7 points: +3 (line 13 \"APPROACH\"), +1 (line 5 "
              "\"ASCENT\"), -2 (line 9 \"DESCENT EAST\")");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.files(), before);
    expectJsonTellsTheText(dir);
}

// --chains only adds its lines: every other line stays as a check without it prints it.
TEST(CheckChainsTest, ChainLinesFollowTheirEntryAndChangeNothingElse) {
    TempDir dir;
    dir.write("trklist.txt", "ridge.trk\nlake.trk\n");
    dir.write("ridge.trk", exampleFile("ridge.trk"));
    dir.write("lake.trk", exampleFile("lake.trk"));
    ToolOptions plain;
    plain.arguments = {"--check"};
    const std::vector<std::string> without = consoleLines(runTool(dir.path(), plain).out);
    std::vector<std::string> with = consoleLines(runTool(dir.path(), chainOptions()).out);
    // Each entry's chain lines are its last ones, before the next entry's line.
    ASSERT_EQ(with.size(), without.size() + 3);
    EXPECT_TRUE(with[with.size() - 2].starts_with("chain: entry 2 lake.trk: 1 of 1"));
    std::erase_if(with, [](const std::string& line) { return line.starts_with("chain: "); });
    EXPECT_EQ(with, without);
}

// Titles trimmed and cut to 40 columns, their bytes shown as the ignored lines show columns; a
// chain of more than 20 members names 20; a file without tracks has one chain without any.
TEST(CheckChainsTest, TitlesAreShownAsTheyStandAndLongChainsShortened) {
    std::string file = "a\r\nb\r\nc\r\nd\r\n";
    ChainLine expected{1, "f.trk", 1, 1, 23, false, {}, 2};
    std::vector<ChainMember> every;  // as JSON names them: the titles' own bytes
    for (int t = 1; t <= 22; ++t) {
        std::string title = "  T" + std::to_string(t) + "  ";
        std::string shown = "T" + std::to_string(t);
        std::string bytes = shown;
        if (t == 1) {
            title = std::string(46, 'x') + "   ";  // 46 columns after column 1
            shown = std::string(40, 'x');
            bytes = shown;
        } else if (t == 2) {
            title = " a\tb\"c\xE9 ";
            shown = "a<tab>b<x22>c<xE9>";
            bytes = "a\tb\"c\xE9";
        }
        file += "H" + title + "\r\n" + point(std::to_string(t)) + "\r\n" +
                point(std::to_string(t + 1)) + "\r\n";
        if (t <= 20) {
            expected.members.push_back({t, 5 + 3 * (t - 1), shown});
        }
        every.push_back({t, 5 + 3 * (t - 1), bytes});
    }
    TempDir dir;
    dir.write("trklist.txt", "f.trk\r\nnone.trk\r\n");
    dir.write("f.trk", file);
    dir.write("none.trk", "a\r\nb\r\nc\r\nd\r\n");
    const ToolResult run = runTool(dir.path(), chainOptions());
    const CheckConsole console = readCheckConsole(run.out);
    EXPECT_EQ(console.chains,
              (std::vector<ChainLine>{expected, {2, "none.trk", 1, 1, 0, false, {}, 0}}))
        << visible(run.out);
    EXPECT_TRUE(run.out.find("chain: entry 2 none.trk: 1 of 1, 0 points: no track\r\n") !=
                std::string::npos)
        << visible(run.out);
    // JSON Lines name every member, past the 20 of the line too.
    EXPECT_EQ(jsonMembers(dir), (std::map<std::pair<int, int>, std::vector<ChainMember>>{
                                    {{1, 1}, every}, {{2, 1}, {}}}));
    expectJsonTellsTheText(dir);
}

}  // namespace
}  // namespace kestro::testing
