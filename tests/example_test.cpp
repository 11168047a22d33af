// The bundled example folder: running the tool on its list gives exactly the joined files
// kept beside the track files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/tool_run.h"

namespace kestro::testing {
namespace {

namespace fs = std::filesystem;

TEST(ExampleTest, RunGivesTheJoinedFilesKeptBesideTheTracks) {
    const fs::path examples = KESTRO_EXAMPLES_DIR;
    TempDir dir;
    std::map<std::string, std::string> expected;
    for (const auto& entry : fs::directory_iterator(examples)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string name = entry.path().filename().string();
        expected[name] = bytes.str();
        if (!name.ends_with("_conn.trk")) {
            dir.write(name, bytes.str());
        }
    }
    ASSERT_TRUE(expected.contains("trklist.txt"));

    const ToolResult run = runTool(dir.path());

    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.files(), expected);
}

}  // namespace
}  // namespace kestro::testing
