// The check's view, as the check reads it: one number per file, and what each list entry did
// to a file, over a folder on the disk that the view leaves as it was.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "platform/check_view.h"
#include "support/temp_dir.h"

namespace kestro::platform {
namespace {

using testing::TempDir;

[[noreturn]] void endNotExpected(ForecastEnd, const char* path) {
    ADD_FAILURE() << "the forecast ended at " << path;
    std::abort();
}

std::string asText(const FileChanges& changes) {
    std::string text;
    for (const auto& [told, word] : {std::pair{changes.created, "created"},
                                     {changes.replaced, "replaced"},
                                     {changes.cut, "cut"},
                                     {changes.leftEmpty, "left empty"}}) {
        if (told) {
            text += text.empty() ? word : std::string(", ") + word;
        }
    }
    return text.empty() ? "nothing" : text;
}

// Each step is one file's share of a list entry, as a run makes it: the open (readWriteCreate),
// the write, the cut after the written bytes, the close. What the view tells of the entry's
// changes to that file right after. The steps run in order, over one view.
TEST(CheckViewTest, TellsWhatEachEntryDidToAFile) {
    struct Step {
        int entry;
        std::string name;
        std::string written;  // cut after; nothing written: neither written nor cut
        std::string told;     // asText of the entry's changes to the file
    };
    const Step steps[] = {
        {1, "new.trk", "", "created, left empty"},
        {1, "old.trk", "xy", "replaced, cut"},
        // Once the bytes on the disk are gone, an entry replaces only an earlier entry's.
        {2, "old.trk", "z", "cut"},
        {2, "empty.trk", "", "nothing"},
        {2, "new.trk", "", "nothing"},
        {3, "new.trk", "q", "cut"},
        {3, "other.trk", "abc", "created, cut"},
        {4, "gone.trk", "", "created, left empty"},
        // Written, then cut to nothing: what the disk held is lost, and nothing is left.
        {4, "full.trk", "-", "replaced, cut, left empty"},
    };
    TempDir dir;
    dir.write("old.trk", "old bytes\r\n");
    dir.write("empty.trk", "");
    dir.write("full.trk", "full\r\n");
    const auto before = dir.files();
    FileSystem& view = checkView(endNotExpected, 64, false);
    int entry = 1;
    for (const Step& step : steps) {
        for (; entry < step.entry; ++entry) {
            beginEntry();
        }
        const std::string path = (dir.path() / step.name).string();
        const OpenResult opened = view.open(path.c_str(), OpenMode::readWriteCreate);
        ASSERT_NE(opened.file, kNoFile) << step.name << ": error " << opened.error;
        if (!step.written.empty()) {
            std::int64_t written = 0;
            ASSERT_EQ(view.writeWhole(opened.file, step.written, written), 0) << step.name;
            ASSERT_EQ(view.cut(opened.file, step.written == "-" ? 0 : written), 0) << step.name;
        }
        ASSERT_EQ(view.close(opened.file), 0) << step.name;
        EXPECT_EQ(asText(entryChangesOf(fileNumberOf(path.c_str()))), step.told)
            << "entry " << step.entry << " " << step.name;
    }
    // A file the entry at hand did not touch: nothing, whatever earlier entries did to it.
    EXPECT_EQ(asText(entryChangesOf(fileNumberOf((dir.path() / "old.trk").string().c_str()))),
              "nothing");
    EXPECT_EQ(dir.files(), before);
}

}  // namespace
}  // namespace kestro::platform
