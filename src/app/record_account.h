// The account of a track file's records: every record is a header item, a track start, a point
// a run writes, or one it does not write, told by kind; and the lines of the tracks and points,
// so that the check's other lines can name the records to mend. Filled by the run's own reader
// as the check's watcher; not for use elsewhere.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "app/check_report.h"
#include "tracks/track_reader.h"
#include "tracks/track_set.h"

namespace kestro::check {

// A track's "H" record is named by at most this much of its text after column 1.
inline constexpr int kTitleColumns = 40;

// Watches the reader: counts every class of record and keeps the line of each track's "H"
// record and of each point a run keeps. Its tables are sized once for the longest file and
// touched only as a file fills them.
class RecordAccount final : public TrackFileWatcher {
  public:
    RecordAccount();
    // Forgets the file before.
    void clear();
    void recordRead(int line, RecordClass kind, std::string_view record) override;

    // Sorts the records not written by kind; call once after the file is read.
    IgnoredFact ignored();
    CutFact cut() const { return cut_; }

    // The line of track t's "H" record; of point p of track t.
    int trackLine(int t) const { return trackLines_[t]; }
    // The text of track t's "H" record after column 1, of its 120 columns, without leading and
    // trailing blanks, at most kTitleColumns of it.
    std::string_view trackTitle(int t) const {
        return {titles_.get() + static_cast<std::size_t>(t) * kTitleColumns, titleLengths_[t]};
    }
    int pointLine(const TrackSet& tracks, int t, int p) const {
        return pointLines_[tracks.pointOffset[t] + p - 1];
    }
    // Records of each class, for the test that they add up to the file.
    int recordsOf(RecordClass kind) const { return classCounts_[static_cast<int>(kind)]; }

  private:
    struct NotWritten {
        std::uint64_t key;  // the shape, then the columns that tell the kind
        std::int32_t line;
    };
    static constexpr int kClassCount = static_cast<int>(RecordClass::passedOver) + 1;

    void notWritten(int line, RecordClass kind, std::string_view record);
    void keepTitle(int t, std::string_view record);

    std::unique_ptr<NotWritten[]> notWritten_;
    int notWrittenCount_ = 0;
    std::unique_ptr<std::int32_t[]> trackLines_;  // per track number 1..kTrackCapacity
    std::unique_ptr<std::int32_t[]> pointLines_;  // per point of the pool
    std::unique_ptr<char[]> titles_;              // per track number: kTitleColumns bytes
    std::unique_ptr<std::uint8_t[]> titleLengths_;
    int tracks_ = 0;
    int points_ = 0;
    int classCounts_[kClassCount] = {};
    CutFact cut_;
};

}  // namespace kestro::check
