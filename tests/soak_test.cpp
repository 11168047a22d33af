// The list at full size, end to end: a list of 100,001 entries of small track files. Slow by
// its nature (100,000 list entries, each opening, reading and writing files), so it is a test
// program of its own, labelled "soak".

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/console_forms.h"
#include "support/tool_run.h"
#include "support/track_text.h"

namespace kestro::testing {
namespace {

constexpr int kListLimit = 100000;

// A track file, how the console sums it up and the output it gives.
struct SmallFile {
    std::string name;
    std::vector<std::vector<std::string>> tracks;
    int maxPoints;
    std::string outputName;
    std::string output;
};

std::vector<SmallFile> smallFiles() {
    return {
        {"line.trk",
         {{"A", "B"}, {"B", "C"}},
         2,
         "line_conn.trk",
         chainBlock("line(00000)", {"A", "B", "C"})},
        {"empty.trk", {}, 0, "empty_conn.trk", chainBlock("empty(00000)", {})},
        {"branch.trk",
         {{"A", "B"}, {"B", "C", "D"}, {"B", "E"}},
         3,
         "branch_conn.trk",
         chainBlock("branch(00000)", {"A", "B", "C", "D"}) +
             chainBlock("branch(00000)", {"B", "E"})},
        {"ring.v2.trk",
         {{"A", "B"}, {"B", "A"}},
         2,
         "ring_conn.trk",
         chainBlock("ring(00000)", {"A", "B", "A"})},
    };
}

// Where two long texts part, with some bytes of each from there, for a readable failure.
std::string firstDifference(const std::string& actual, const std::string& expected) {
    const auto [a, e] =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    const auto at = static_cast<std::size_t>(a - actual.begin());
    return "they part at byte " + std::to_string(at) +
           ":\nactual:   " + visible(actual.substr(at, 160)) +
           "\nexpected: " + visible(expected.substr(at, 160));
}

TEST(SoakTest, FullListHandlesExactly100000EntriesAndNeverReadsTheNextOne) {
    const std::vector<SmallFile> files = smallFiles();
    TempDir dir;
    std::map<std::string, std::string> expectedFiles;  // but the list
    std::string list;
    std::string expectedOut;
    for (int entry = 0; entry < kListLimit; ++entry) {
        const SmallFile& file = files[static_cast<std::size_t>(entry) % files.size()];
        list += file.name + "\r\n";
        expectedOut += entryLines(file.name, static_cast<int>(file.tracks.size()), file.maxPoints,
                                  file.outputName);
    }
    // The 100,001st record is never read: handled, it would create this file empty.
    list += "never.trk\r\n";
    dir.write("trklist.txt", list);
    for (const SmallFile& file : files) {
        dir.write(file.name, trackFile(file.tracks));
        expectedFiles[file.name] = trackFile(file.tracks);
        expectedFiles[file.outputName] = file.output;
    }

    const ToolResult run = runTool(dir.path());

    EXPECT_TRUE(run.out == expectedOut) << firstDifference(run.out, expectedOut);
    EXPECT_EQ(readRunConsole(run.out).size(), static_cast<std::size_t>(kListLimit));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    std::map<std::string, std::string> actualFiles = dir.files();
    // The list is too long to print: it only has to be unchanged.
    EXPECT_TRUE(actualFiles["trklist.txt"] == list);
    actualFiles.erase("trklist.txt");
    EXPECT_EQ(actualFiles, expectedFiles);
}

// A check reads the list on after the 100,000th entry, only to tell how many records a run
// would never handle; it creates nothing, not even the outputs of those entries.
TEST(SoakTest, CheckOfAFullListTellsOfTheRecordsARunNeverHandles) {
    const SmallFile file = smallFiles().front();
    TempDir dir;
    std::string list;
    for (int entry = 0; entry < kListLimit; ++entry) {
        list += file.name + "\r\n";
    }
    list += "never.trk\r\nnever.trk\r\n";
    dir.write("trklist.txt", list);
    dir.write(file.name, trackFile(file.tracks));
    ToolOptions options;
    options.arguments = {"--check"};

    const ToolResult check = runTool(dir.path(), options);

    EXPECT_EQ(check.err, "");
    EXPECT_EQ(check.status, 1);
    // The trap names the first ten entries and counts the rest, so that its line stays short.
    const std::string end(kLineEnd);
    const std::string keptOutput =
        end +
        trapLine("entries 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 99990 more write the same " +
                 file.outputName + ": a run would keep entry 100000's") +
        end;
    const std::string tail =
        trapLine("the list goes on after entry 100000: 2 records that a run would never handle") +
        end + checkSummary({.entries = 100000, .traps = 2, .nearMisses = 100000}) + end;
    EXPECT_NE(check.out.find(keptOutput), std::string::npos);
    EXPECT_TRUE(check.out.ends_with(keptOutput + tail))
        << visible(check.out.substr(check.out.size() - 400));
    EXPECT_EQ(dir.files().size(), 2U);
}

}  // namespace
}  // namespace kestro::testing
