// A directed run (--directed) joins every piece from its first point to its last: end to end,
// the chains it writes, and that everything else is the run as it is.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/console_forms.h"
#include "support/tool_run.h"
#include "support/track_text.h"

namespace kestro::testing {
namespace {

using PointLists = std::vector<std::vector<std::string>>;

struct DirectedCase {
    std::string name;
    PointLists tracks;
    PointLists directedChains;  // the points of each chain a directed run writes
    PointLists turningChains;   // and of each chain a run without the option writes
};

std::string joinedFile(const PointLists& chains) {
    std::string joined;
    for (const auto& points : chains) {
        joined += chainBlock("r(00000)", points);
    }
    return joined;
}

int maxPoints(const PointLists& tracks) {
    std::size_t most = 0;
    for (const auto& points : tracks) {
        most = std::max(most, points.size());
    }
    return static_cast<int>(most);
}

// `text` with the folder, as the tool names it, written as @.
std::string withFolderAsAt(std::string text, const TempDir& dir) {
    const std::string folder = toolFolderName(dir.str());
    for (std::size_t at = text.find(folder); at != std::string::npos;
         at = text.find(folder, at + 1)) {
        text.replace(at, folder.size(), "@");
    }
    return text;
}

ToolResult runOn(const TempDir& dir, std::vector<std::string> arguments) {
    ToolOptions options;
    options.arguments = std::move(arguments);
    return runTool(dir.path(), options);
}

// Each file run twice, with and without the option: the console, the standard error and the
// status are the same, the joined files differ only where a piece would be turned around.
TEST(DirectedTest, DirectedRunTakesEveryPieceForward) {
    const DirectedCase cases[] = {
        // Chains +3 +1, +2 and +4 +5; without the option +3 +1 -2 and +4 +5.
        {"worked example",
         {{"A", "B", "C"}, {"E", "D", "C"}, {"X", "Y", "A"}, {"P", "Q"}, {"Q", "R"}},
         {{"X", "Y", "A", "B", "C"}, {"E", "D", "C"}, {"P", "Q", "R"}},
         {{"X", "Y", "A", "B", "C", "D", "E"}, {"P", "Q", "R"}}},
        {"ring of two equal tracks stays apart",
         {{"A", "B"}, {"A", "B"}},
         {{"A", "B"}, {"A", "B"}},
         {{"A", "B", "A"}}},
        {"reversed pair joins as before",
         {{"A", "B"}, {"B", "A"}},
         {{"A", "B", "A"}},
         {{"A", "B", "A"}}},
        {"two first points stay apart",
         {{"A", "B"}, {"A", "C"}},
         {{"A", "B"}, {"A", "C"}},
         {{"C", "A", "B"}}},
        {"a forward fit after a turned one",
         {{"A", "B"}, {"C", "B"}, {"B", "D"}},
         {{"A", "B", "D"}, {"C", "B"}},
         {{"A", "B", "C"}, {"B", "D"}}},
        {"file without tracks", {}, {{}}, {{}}},
    };
    for (const DirectedCase& c : cases) {
        TempDir directed;
        TempDir turning;
        for (const TempDir* dir : {&directed, &turning}) {
            dir->write("trklist.txt", "r.trk\r\n");
            dir->write("r.trk", trackFile(c.tracks));
        }
        const ToolResult run = runOn(directed, {"--directed"});
        const ToolResult reference = runOn(turning, {});
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ(run.err, "") << c.name;
        EXPECT_EQ(visible(run.out), visible(reference.out)) << c.name;
        EXPECT_EQ(visible(run.out), visible(entryLines("r.trk", static_cast<int>(c.tracks.size()),
                                                       maxPoints(c.tracks), "r_conn.trk") +
                                            std::string(kProgressLine)))
            << c.name;
        EXPECT_EQ(visible(directed.read("r_conn.trk")), visible(joinedFile(c.directedChains)))
            << c.name;
        EXPECT_EQ(visible(turning.read("r_conn.trk")), visible(joinedFile(c.turningChains)))
            << c.name;
    }
}

// Every entry of a list is joined directed, each file's tables as fresh as in a run; a failure
// report ends a directed run as it ends a run.
TEST(DirectedTest, EveryEntryOfAListIsDirectedAndFailuresStayTheSame) {
    TempDir directed;
    TempDir turning;
    for (const TempDir* dir : {&directed, &turning}) {
        dir->write("trklist.txt", "one.trk\r\ntwo.trk\r\nmissing.trk\r\nnever.trk\r\n");
        dir->write("one.trk", trackFile({{"A", "B"}, {"A", "B"}}));
        dir->write("two.trk", trackFile({{"A", "B"}, {"C", "B"}, {"B", "D"}}));
        dir->write("never.trk", trackFile({{"A", "B"}}));
    }
    const ToolResult run = runOn(directed, {"--directed"});
    const ToolResult reference = runOn(turning, {});
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.status, reference.status);
    EXPECT_EQ(visible(run.out), visible(reference.out));
    EXPECT_NE(run.err, "");
    EXPECT_EQ(visible(withFolderAsAt(run.err, directed)),
              visible(withFolderAsAt(reference.err, turning)));
    EXPECT_EQ(visible(directed.read("one_conn.trk")),
              visible(chainBlock("one(00000)", {"A", "B"}) + chainBlock("one(00000)", {"A", "B"})));
    EXPECT_EQ(
        visible(directed.read("two_conn.trk")),
        visible(chainBlock("two(00000)", {"A", "B", "D"}) + chainBlock("two(00000)", {"C", "B"})));
    EXPECT_EQ(visible(turning.read("one_conn.trk")),
              visible(chainBlock("one(00000)", {"A", "B", "A"})));
    EXPECT_EQ(directed.files().count("never_conn.trk"), 0U);
    EXPECT_EQ(directed.read("missing.trk"), "");
}

}  // namespace
}  // namespace kestro::testing
