#include "tracks/track_set.h"

namespace kestro {

// The tables are left uninitialised, so that their pages are not touched until a file needs
// them: an "H" record sets its track's entries, and only points a file has stored are ever
// read. A file of many records fills megabytes of the pool, in large pages where the system
// has them.
TrackSet::TrackSet()
    : pointCount(std::make_unique_for_overwrite<std::int32_t[]>(kTrackCapacity + 1)),
      pointOffset(std::make_unique_for_overwrite<std::int32_t[]>(kTrackCapacity + 1)),
      firstPoint(std::make_unique_for_overwrite<PointRecord[]>(kTrackCapacity + 1)),
      lastPoint(std::make_unique_for_overwrite<PointRecord[]>(kTrackCapacity + 1)),
      points(makeLargeTable<PointRecord>(kRecordLimit)) {}

}  // namespace kestro
