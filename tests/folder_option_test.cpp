// -C DIR, end to end: a start with -C does exactly what a start in the folder does, and a
// folder that cannot be entered is a usage error that leaves every folder as it was.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/tool_run.h"
#include "support/track_text.h"

namespace kestro::testing {
namespace {

namespace fs = std::filesystem;

// Two copies of one tree, so that a run with -C and a run started in the folder each find it as
// it was: a list in work/a/b whose first entry is joined, whose second is missing (a run creates
// it and reports its absolute name) and an old output beside them; a regular file; an empty
// folder.
void makeTree(const TempDir& dir) {
    fs::create_directories(dir.path() / "work" / "a" / "b");
    fs::create_directories(dir.path() / "empty");
    dir.write("work/a/b/trklist.txt", "ridge.trk\nmissing.trk\n");
    dir.write("work/a/b/ridge.trk", trackFile({{"A", "B"}, {"B", "C"}}));
    dir.write("work/a/b/ridge_conn.trk", "old output\n");
    dir.write("work/a/plain.txt", "not a folder\n");
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); !from.empty() && at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string label(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        text += "[" + argument + "]";
    }
    return text;
}

struct SameAsAStartCase {
    std::vector<std::string> arguments;  // with -C, from the top of the tree
    std::string startedIn;               // the folder of the same start without -C
    std::vector<std::string> without;    // its arguments
};

// Standard output, standard error (the tree's folder written as @), exit status and every file
// of the tree.
TEST(FolderOptionTest, StartWithTheFolderOptionIsAStartInTheFolder) {
    const std::string absolute = "@ABSOLUTE@";
    std::vector<SameAsAStartCase> cases = {
        {{"-C", "work/a/b"}, "work/a/b", {}},
        {{"-C", "work", "-C", "a", "-C", "b"}, "work/a/b", {}},
        {{"-C", "work/a/b/"}, "work/a/b", {}},
        {{"-C", absolute + "/work/a/b"}, "work/a/b", {}},
        {{"-C", "work/a/b", "-C", ".."}, "work/a", {}},
        {{"-C", "empty"}, "empty", {}},
        {{"-C", "work/a/b", "--check"}, "work/a/b", {"--check"}},
        {{"--check", "-C", "work/a/b", "-v"}, "work/a/b", {"--check", "-v"}},
        {{"-v", "--check", "--near=0", "-C", "work", "-C", "a/b"},
         "work/a/b",
         {"-v", "--check", "--near=0"}},
        {{"-C", "work/a/b", "--help"}, "work/a/b", {"--help"}},
        {{"--version", "-C", "work"}, "work", {"--version"}},
        {{"-C", "work/a/b", "-x"}, "work/a/b", {"-x"}},
        {{"-C", "empty", "--check"}, "empty", {"--check"}},
        {{"-C", "work/a/b", "--directed"}, "work/a/b", {"--directed"}},
        {{"--directed", "-C", "work", "--check", "-C", "a/b"},
         "work/a/b",
         {"--directed", "--check"}},
    };
    // Under Wine the folder's name is the Windows form of the name entered, not of the folder
    // a link leads to.
    if (!kToolUnderWine) {
        cases.push_back({{"-C", "link"}, "work/a/b", {}});
    }
    for (const SameAsAStartCase& c : cases) {
        TempDir withOption;
        TempDir started;
        for (const TempDir* dir : {&withOption, &started}) {
            makeTree(*dir);
            fs::create_directory_symlink("work/a/b", dir->path() / "link");
        }
        ToolOptions options;
        for (const std::string& argument : c.arguments) {
            options.arguments.push_back(replaced(argument, absolute, withOption.str()));
        }
        const ToolResult run = runTool(withOption.path(), options);
        options.arguments = c.without;
        const ToolResult reference = runTool(started.path() / c.startedIn, options);
        const std::string folderA = toolFolderName(withOption.str());
        const std::string folderB = toolFolderName(started.str());
        EXPECT_EQ(visible(replaced(run.out, folderA, "@")),
                  visible(replaced(reference.out, folderB, "@")))
            << label(c.arguments);
        EXPECT_EQ(visible(replaced(run.err, folderA, "@")),
                  visible(replaced(reference.err, folderB, "@")))
            << label(c.arguments);
        EXPECT_EQ(run.status, reference.status) << label(c.arguments);
        EXPECT_EQ(withOption.files(), started.files()) << label(c.arguments);
    }
}

// The system's text for `error`, as the tool takes it on Linux; under Wine only its place is
// known (see expectFolderRefused).
std::string systemText(int error) {
    return std::strerror(error);
}

// A refusal of the folder `folder`: one line naming it and the system's reason for `error`.
// Under Wine the reason is the system's own text, in its words: any text of one line.
void expectFolderRefused(const ToolResult& run, const std::string& folder, int error,
                         const std::string& what) {
    const std::string start =
        "travenlocke_new: cannot enter the folder '" + folder + "' given with -C: ";
    EXPECT_EQ(run.status, 64) << what;
    EXPECT_EQ(run.out, "") << what;
    if (kToolUnderWine) {
        EXPECT_TRUE(run.err.starts_with(start) && run.err.ends_with("\r\n") &&
                    run.err.size() > start.size() + 2 && run.err.find('\n') == run.err.size() - 1)
            << what << ": " << visible(run.err);
    } else {
        EXPECT_EQ(visible(run.err), visible(start + systemText(error) + "\r\n")) << what;
    }
}

struct RefusedFolderCase {
    std::vector<std::string> arguments;
    std::string folder;  // the folder named in the refusal
    int error;           // the system's error for it (errno)
};

// Nothing is created or changed anywhere in the tree: not in the folder the tool started in,
// not in a folder it entered before the one it could not.
TEST(FolderOptionTest, FolderThatCannotBeEnteredIsAUsageError) {
    const RefusedFolderCase cases[] = {
        {{"-C", "missing"}, "missing", ENOENT},
        {{"-C", "work/a/plain.txt"}, "work/a/plain.txt", ENOTDIR},
        {{"-C", "work", "-C", "nothing"}, "nothing", ENOENT},
        {{"-C", "work/a/b", "--check", "-C", "missing"}, "missing", ENOENT},
        {{"--help", "-C", "missing"}, "missing", ENOENT},
        // What follows -C is its folder, whatever it looks like.
        {{"-C", "--check"}, "--check", ENOENT},
        {{"-C", std::string(300, 'x')}, std::string(300, 'x'), ENAMETOOLONG},
    };
    for (const RefusedFolderCase& c : cases) {
        if (kToolUnderWine && c.error == ENAMETOOLONG) {
            continue;  // Windows takes a last step of 300 characters as a name it cannot find
        }
        TempDir dir;
        makeTree(dir);
        const auto before = dir.files();
        ToolOptions options;
        options.arguments = c.arguments;
        const ToolResult run = runTool(dir.path(), options);
        expectFolderRefused(run, c.folder, c.error, label(c.arguments));
        EXPECT_EQ(dir.files(), before) << label(c.arguments);
    }
}

TEST(FolderOptionTest, FolderThatMayNotBeEnteredIsAUsageError) {
    TempDir dir;
    makeTree(dir);
    fs::create_directory(dir.path() / "locked");
    dir.write("locked/trklist.txt", "ridge.trk\n");
    const auto before = dir.files();
    // No right at all, so that neither entering nor listing it is granted (Wine enters a folder
    // that it may read).
    fs::permissions(dir.path() / "locked", fs::perms::none);
    ToolOptions options;
    options.unprivileged = canDropPrivileges();
    options.arguments = {"-C", "locked"};
    const ToolResult run = runTool(dir.path(), options);
    fs::permissions(dir.path() / "locked", fs::perms::owner_all);
    expectFolderRefused(run, "locked", EACCES, "a folder without the right to enter it");
    EXPECT_EQ(dir.files(), before);
}

struct UsageCase {
    std::vector<std::string> arguments;
    std::string err;  // without the line end
};

// A -C without a folder, and the values given after a blank where "=" or no blank belongs,
// are refused before any folder is entered.
TEST(FolderOptionTest, MisspelledArgumentsAreRefusedWithAHint) {
    const UsageCase cases[] = {
        {{"-C"}, usageError("argument '-C' needs the name of a folder after it")},
        {{"--check", "-C"}, usageError("argument '-C' needs the name of a folder after it")},
        {{"-C", ""}, usageError("argument '-C' needs the name of a folder, not an empty one")},
        {{"-C", "work", "-C", ""},
         usageError("argument '-C' needs the name of a folder, not an empty one")},
        {{"-C", "missing", "--bogus"}, usageError("unknown argument '--bogus'")},
        {{"-Cwork"}, usageError("unknown argument '-Cwork' (did you mean '-C work'?)")},
        {{"--check", "--near", "3"},
         usageError("argument '--near' needs a number of columns from 0 to 40 (did you mean "
                    "'--near=3'?)")},
        {{"--near", "12", "--check"},
         usageError("argument '--near' needs a number of columns from 0 to 40 (did you mean "
                    "'--near=12'?)")},
        {{"--check", "--near", "-v"},
         usageError("argument '--near' needs a number of columns from 0 to 40")},
        {{"--check", "--near"},
         usageError("argument '--near' needs a number of columns from 0 to 40")},
        {{"-C", "work", "-v"}, usageError("argument '-v' needs '--check'")},
    };
    for (const UsageCase& c : cases) {
        TempDir dir;
        makeTree(dir);
        const auto before = dir.files();
        ToolOptions options;
        options.arguments = c.arguments;
        const ToolResult run = runTool(dir.path(), options);
        EXPECT_EQ(run.status, 64) << label(c.arguments);
        EXPECT_EQ(run.out, "") << label(c.arguments);
        EXPECT_EQ(visible(run.err), visible(c.err + "\r\n")) << label(c.arguments);
        EXPECT_EQ(dir.files(), before) << label(c.arguments);
    }
}

}  // namespace
}  // namespace kestro::testing
