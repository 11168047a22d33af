// A directed run (--directed) joins every piece from its first point to its last: end to end,
// the chains it writes, and that everything else is the run as it is.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/check_json.h"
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

// An end of a track: its number and whether it is its last point; a one-point track's one end
// is its first.
using End = std::pair<int, bool>;

End endOfJson(const nlohmann::json& end) {
    return {end.at("track").get<int>(), end.at("end") == "last"};
}

// What a run without the option does at each point its chains join: for each joint, the two
// ends it joins (each way round) and the track it turns there, or 0. Read from the chain objects
// of a check, whose members the agreement test holds to the files a run writes.
using Joints = std::map<std::pair<End, End>, int>;

Joints jointsOf(const std::vector<nlohmann::json>& members, const PointLists& tracks) {
    const auto endOf = [&](int track, bool last) {
        return End{track, last && tracks[static_cast<std::size_t>(track - 1)].size() != 1};
    };
    Joints joints;
    for (std::size_t k = 1; k < members.size(); ++k) {
        const nlohmann::json& before = members[k - 1];
        const nlohmann::json& after = members[k];
        const int x = before.at("track").get<int>();
        const int y = after.at("track").get<int>();
        const bool xTurned = before.at("reversed").get<bool>();
        const bool yTurned = after.at("reversed").get<bool>();
        const End exit = endOf(x, !xTurned);
        const End entry = endOf(y, yTurned);
        const int turned = xTurned ? x : (yTurned ? y : 0);
        joints[{exit, entry}] = turned;
        joints[{entry, exit}] = turned;
    }
    return joints;
}

// Small files of two to six tracks over five points, one-point tracks among them, made the same
// on every machine.
std::vector<PointLists> generatedFiles(int count) {
    std::mt19937 random(20261218);
    const std::string names = "ABCDE";
    std::vector<PointLists> files;
    for (int f = 0; f < count; ++f) {
        PointLists tracks(2 + random() % 5);
        for (auto& points : tracks) {
            const std::size_t length = random() % 7 == 0 ? 1 : 2;
            for (std::size_t k = 0; k < length; ++k) {
                points.emplace_back(1, names[random() % names.size()]);
            }
        }
        files.push_back(tracks);
    }
    return files;
}

// Of every opposed pair, a directed check says which piece a run without the option turns to
// join the two ends, or that it does not join them: exactly what that run's chains do there.
TEST(DirectedTest, OpposedPairsTellWhatARunWithoutTheOptionDoesThere) {
    const std::vector<PointLists> files = generatedFiles(300);
    TempDir dir;
    std::string list;
    for (std::size_t f = 0; f < files.size(); ++f) {
        const std::string name = "g" + std::to_string(f + 1) + ".trk";
        dir.write(name, trackFile(files[f]));
        list += name + "\r\n";
    }
    dir.write("trklist.txt", list);
    const CheckJson directed = readCheckJson(runOn(dir, {"--directed", "--check", "--json"}).out);
    const CheckJson turning = readCheckJson(runOn(dir, {"--check", "--json"}).out);
    ASSERT_EQ(directed.error, "");
    ASSERT_EQ(turning.error, "");
    std::map<int, Joints> joints;
    for (const nlohmann::json& object : turning.objects) {
        if (object.at("type") == "chain") {
            const int entry = object.at("entry").get<int>();
            joints[entry].merge(jointsOf(object.at("members").get<std::vector<nlohmann::json>>(),
                                         files[static_cast<std::size_t>(entry - 1)]));
        }
    }
    int told = 0;
    int turnedTold = 0;
    int firstTurned = 0;  // pairs whose first end's piece is the one turned
    for (const nlohmann::json& object : directed.objects) {
        if (object.at("type") != "opposed") {
            continue;
        }
        const int entry = object.at("entry").get<int>();
        const auto joint =
            joints[entry].find({endOfJson(object.at("a")), endOfJson(object.at("b"))});
        const int expected = joint == joints[entry].end() ? 0 : joint->second;
        const int turned = object.at("turned").is_null() ? 0 : object.at("turned").get<int>();
        EXPECT_EQ(turned, expected) << object.dump();
        EXPECT_TRUE(object.at("turned").is_null() || turned != 0) << object.dump();
        ++told;
        turnedTold += turned != 0 ? 1 : 0;
        firstTurned += turned == object.at("a").at("track").get<int>() ? 1 : 0;
    }
    // The set holds both kinds of pairs, and a turn of either piece.
    EXPECT_GT(firstTurned, 0);
    EXPECT_GT(turnedTold, firstTurned);
    EXPECT_LT(turnedTold, told);
}

}  // namespace
}  // namespace kestro::testing
