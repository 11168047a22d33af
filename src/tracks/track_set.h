// The tracks of the track file being handled.
#pragma once

#include <cstdint>
#include <memory>

#include "records/large_table.h"
#include "records/text_field.h"

namespace kestro {

using PointRecord = RecordField;

// Points per track: a track's 2000th point record stops the run, so at most NNL - 1 are held.
inline constexpr int NNL = 2000;
// Tracks per file: the file's 2000th "H" record stops the run.
inline constexpr int kTrackCapacity = 2000;
// Data records per file: the 99,999th stops the run, so no file stores more point records.
inline constexpr int kRecordLimit = 99999;

// One instance for the whole run, reused for every list entry. All of a track's points stand
// one after the other in one pool, from `pointOffset`[t] on, since a file gives them in a row.
struct TrackSet {
    // The tables are left uninitialised, so that their pages are not touched until a file needs
    // them: an "H" record sets its track's entries, and only points a file has stored are ever
    // read. A file of many records fills megabytes of the pool, in large pages where the system
    // has them.
    TrackSet()
        : pointCount(std::make_unique_for_overwrite<std::int32_t[]>(kTrackCapacity + 1)),
          pointOffset(std::make_unique_for_overwrite<std::int32_t[]>(kTrackCapacity + 1)),
          firstPoint(std::make_unique_for_overwrite<PointRecord[]>(kTrackCapacity + 1)),
          lastPoint(std::make_unique_for_overwrite<PointRecord[]>(kTrackCapacity + 1)),
          points(makeLargeTable<PointRecord>(kRecordLimit)) {}
    TrackSet(const TrackSet&) = delete;
    TrackSet& operator=(const TrackSet&) = delete;

    // Point p (1..pointCount[t]) of track t (1..trackCount).
    const PointRecord& point(int t, int p) const { return points[pointOffset[t] + p - 1]; }

    std::int32_t trackCount = 0;
    std::int32_t maxPointCount = 0;
    std::unique_ptr<std::int32_t[]> pointCount;   // per track number 1..kTrackCapacity
    std::unique_ptr<std::int32_t[]> pointOffset;  // per track: index of its point 1 in `points`
    std::unique_ptr<PointRecord[]> firstPoint;    // per track: copy of point 1
    std::unique_ptr<PointRecord[]> lastPoint;     // per track: copy of the latest point
    LargeTable<PointRecord> points;               // kRecordLimit point records
    std::int32_t storedPoints = 0;                // point records of the current file in `points`
};

}  // namespace kestro
