// A check run in both forms: the text with -v and --chains and the JSON Lines (--json, which
// tells what both add), of one folder with the same other arguments, must tell the same facts
// and end with the same status.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "support/check_json.h"
#include "support/tool_run.h"

namespace kestro::testing {

// Runs the check of `options` (its arguments hold --check) in `folder` once with -v and
// --chains and once with --json in their place, and expects the JSON to tell exactly the text's
// lines, with the same status and standard error. The folder must be one a check leaves as it is.
// Returns the types of the objects told, and of a trap "trap:" and its name.
inline std::set<std::string> expectJsonTellsTheText(const std::filesystem::path& folder,
                                                    ToolOptions options, const std::string& label) {
    std::erase(options.arguments, "-v");
    std::erase(options.arguments, "--json");
    std::erase(options.arguments, "--chains");
    ToolOptions text = options;
    text.arguments.push_back("-v");
    text.arguments.push_back("--chains");
    ToolOptions json = options;
    json.arguments.push_back("--json");
    const ToolResult textRun = runTool(folder, text);
    const ToolResult jsonRun = runTool(folder, json);
    EXPECT_EQ(jsonRun.status, textRun.status) << label;
    EXPECT_EQ(jsonRun.err, textRun.err) << label;
    EXPECT_EQ(jsonDisagreement(textRun.out, jsonRun.out), "") << label << "\n"
                                                              << visible(textRun.out) << "\n"
                                                              << jsonRun.out;
    std::set<std::string> types;
    for (const nlohmann::json& object : readCheckJson(jsonRun.out).objects) {
        types.insert(object.value("type", ""));
        if (object.contains("trap")) {
            types.insert("trap:" + object.value("trap", ""));
        }
    }
    return types;
}

}  // namespace kestro::testing
