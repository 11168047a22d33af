// The reader's watcher: every record of a track file told once, in order, with its line and the
// class the reader gave it, and the tracks loaded as without a watcher.

#include "tracks/track_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/generated_tracks.h"
#include "support/temp_dir.h"

namespace kestro {
namespace {

using testing::Draw;
using testing::TempDir;

struct Told {
    int line;
    RecordClass kind;
    std::string record;

    bool operator==(const Told&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Told& told) {
    return out << "line " << told.line << " class " << static_cast<int>(told.kind) << " \""
               << told.record << "\"";
}

class Recorder final : public TrackFileWatcher {
  public:
    void recordRead(int line, RecordClass kind, std::string_view record) override {
        told.push_back({line, kind, std::string(record)});
    }
    std::vector<Told> told;
};

// A track file drawn from `seed` and the account a reader must give of it: header items with
// blank records among them, then tracks, points, points ahead of the first "H", look-alikes of
// points, blank, long and other records, some lines ended by CR LF, the last one perhaps by
// nothing.
struct DrawnFile {
    std::string bytes;
    std::vector<Told> account;
};

std::string drawnRecord(Draw& draw, RecordClass& kind, bool tracked) {
    switch (draw.below(8)) {
        case 0:
            kind = RecordClass::trackStart;
            return "H  " + std::to_string(draw.below(100));
        case 1:
            kind = RecordClass::passedOver;
            return draw.percent(50) ? ""
                                    : std::string(static_cast<std::size_t>(draw.below(5)), ' ');
        case 2:
            kind = RecordClass::passedOver;
            return std::string(1, "Tt WC h"[draw.below(7)]) + " S" + std::to_string(draw.below(9));
        case 3:
            kind = tracked ? RecordClass::point : RecordClass::pointBeforeTrack;
            return "T  N" + std::string(static_cast<std::size_t>(110 + draw.below(30)), 'x');
        default:
            kind = tracked ? RecordClass::point : RecordClass::pointBeforeTrack;
            return "T  N" + std::to_string(draw.below(50));
    }
}

DrawnFile drawnFile(std::uint32_t seed) {
    Draw draw(seed);
    DrawnFile file;
    int line = 0;
    auto add = [&](const std::string& record, RecordClass kind) {
        file.account.push_back({++line, kind, record});
        file.bytes += record + (draw.percent(30) ? "\r\n" : "\n");
    };
    for (int item = 0; item < 4; ++item) {
        while (draw.percent(20)) {
            add("", RecordClass::headerItem);
        }
        add("item" + std::to_string(item), RecordClass::headerItem);
    }
    bool tracked = false;
    const int records = draw.below(60);
    for (int at = 0; at < records; ++at) {
        RecordClass kind = RecordClass::passedOver;
        const std::string record = drawnRecord(draw, kind, tracked);
        tracked = tracked || kind == RecordClass::trackStart;
        add(record, kind);
    }
    // The last record without its line end; an empty one would be no record then.
    if (!file.account.back().record.empty() && draw.percent(30)) {
        file.bytes.pop_back();
        if (file.bytes.back() == '\r') {
            file.bytes.pop_back();
        }
    }
    return file;
}

TEST(TrackReaderWatchTest, TellsEveryRecordOnceWithItsLineAndClass) {
    auto watched = std::make_unique<TrackSet>();
    auto plain = std::make_unique<TrackSet>();
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        const DrawnFile file = drawnFile(seed);
        TempDir dir;
        dir.write("f.trk", file.bytes);
        const std::string path = (dir.path() / "f.trk").string();
        Recorder recorder;
        loadTrackFile(path, *watched, nullptr, &recorder);
        loadTrackFile(path, *plain);
        ASSERT_EQ(recorder.told.size(), file.account.size()) << "seed " << seed;
        for (std::size_t at = 0; at < file.account.size(); ++at) {
            ASSERT_EQ(recorder.told[at], file.account[at]) << "seed " << seed;
        }
        // The classes add up to the file's records, and the points told are the points kept.
        int points = 0;
        int tracks = 0;
        for (const Told& told : recorder.told) {
            points += told.kind == RecordClass::point ? 1 : 0;
            tracks += told.kind == RecordClass::trackStart ? 1 : 0;
        }
        EXPECT_EQ(points, watched->storedPoints) << "seed " << seed;
        EXPECT_EQ(tracks, watched->trackCount) << "seed " << seed;
        ASSERT_EQ(watched->storedPoints, plain->storedPoints) << "seed " << seed;
        for (int at = 0; at < plain->storedPoints; ++at) {
            EXPECT_EQ(watched->points[at], plain->points[at]) << "seed " << seed;
        }
    }
}

}  // namespace
}  // namespace kestro
