// The worked runs kept beside the project: each folder holds the working directory before the
// run (input/) and exactly what the run must print, its exit status and every file after it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/tool_run.h"

namespace kestro::testing {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The cases found when the build was configured. Test names are fixed then; a case whose
// folder is gone when the tests run must show as skipped, never as passed.
constexpr std::string_view kNoCases = "none";
std::vector<std::string> acceptanceCases() {
    std::vector<std::string> cases = {
#include "acceptance_cases.inc"
    };
    if (cases.empty()) {
        cases.emplace_back(kNoCases);
    }
    return cases;
}

std::map<std::string, std::string> filesBelow(const fs::path& root) {
    std::map<std::string, std::string> files;
    if (fs::is_directory(root)) {
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_regular_file()) {
                files[fs::relative(entry.path(), root).string()] = readFile(entry.path());
            }
        }
    }
    return files;
}

// The cases whose names Windows takes differently from Linux: a name ending in a dot, which
// Windows trims, and a name rooted at "/", which Windows roots on the working folder's drive.
// Their expected files and reports are Linux's.
constexpr std::string_view kLinuxOnlyCases[] = {"003", "018", "020", "027", "035"};

bool isLinuxOnly(const std::string& name) {
    return std::any_of(std::begin(kLinuxOnlyCases), std::end(kLinuxOnlyCases),
                       [&](std::string_view number) { return name.starts_with(number); });
}

class AcceptanceTest : public ::testing::TestWithParam<std::string> {};

TEST_P(AcceptanceTest, MatchesExpectedRunByteForByte) {
    if (GetParam() == kNoCases) {
        GTEST_SKIP() << "no shared acceptance runs were found at " << KESTRO_ACCEPTANCE_DIR
                     << " when the build was configured";
    }
    if (kToolUnderWine && isLinuxOnly(GetParam())) {
        GTEST_SKIP() << "the name of this case is one Windows takes differently (a trailing dot "
                        "is trimmed, a name rooted at / gets the drive): its expected results "
                        "are Linux's";
    }
    const fs::path folder = fs::path(KESTRO_ACCEPTANCE_DIR) / GetParam();
    if (!fs::exists(folder)) {
        GTEST_SKIP() << "the shared acceptance run " << folder << " is gone";
    }
    ASSERT_TRUE(fs::is_directory(folder / "expected")) << "no acceptance case at " << folder;
    TempDir dir;
    for (const auto& [name, bytes] : filesBelow(folder / "input")) {
        dir.write(name, bytes);
    }

    const ToolResult run = runTool(dir.path());

    const fs::path expected = folder / "expected";
    // "@CWD@/" is the folder and the separator after it, as the tool names them (no stderr
    // holds an @ of its own).
    const std::string expectedErr =
        withDirectory(replaceAll(readFile(expected / "stderr"), "@CWD@", "@"), dir.str());
    EXPECT_EQ(visible(run.out), visible(readFile(expected / "stdout")));
    EXPECT_TRUE(sameReport(run.err, expectedErr));
    EXPECT_EQ(run.status, std::stoi(readFile(expected / "status")));
    const auto expectedFiles = filesBelow(expected / "files");
    const auto actualFiles = dir.files();
    ASSERT_EQ(actualFiles.size(), expectedFiles.size());
    for (const auto& [name, bytes] : expectedFiles) {
        ASSERT_TRUE(actualFiles.contains(name)) << "missing file " << name;
        EXPECT_EQ(visible(actualFiles.at(name)), visible(bytes)) << "file " << name;
    }
}

std::string caseName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param.substr(0, 3);
    for (const char c : info.param.substr(3)) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return "case" + name;
}

INSTANTIATE_TEST_SUITE_P(SharedRuns, AcceptanceTest, ::testing::ValuesIn(acceptanceCases()),
                         caseName);

}  // namespace
}  // namespace kestro::testing
