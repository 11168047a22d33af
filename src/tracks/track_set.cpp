#include "tracks/track_set.h"

namespace kestro {

// The pool is left uninitialised (its pages are not touched until a file needs them); only
// points a file has stored are ever read.
TrackSet::TrackSet()
    : pointCount(std::make_unique<std::int32_t[]>(kTrackCapacity + 1)),
      pointOffset(std::make_unique<std::int32_t[]>(kTrackCapacity + 1)),
      firstPoint(std::make_unique<PointRecord[]>(kTrackCapacity + 1)),
      lastPoint(std::make_unique<PointRecord[]>(kTrackCapacity + 1)),
      points(std::make_unique_for_overwrite<PointRecord[]>(kRecordLimit)) {}

}  // namespace kestro
