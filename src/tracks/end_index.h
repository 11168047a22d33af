// An index of the tracks' end records: for each distinct first or last point record of a
// file, the ascending numbers of the tracks that begin or end on it.
#pragma once

#include <cstdint>
#include <memory>

#include "tracks/track_set.h"

namespace kestro {

class EndRecordIndex {
  public:
    EndRecordIndex();
    EndRecordIndex(const EndRecordIndex&) = delete;
    EndRecordIndex& operator=(const EndRecordIndex&) = delete;

    // Indexes the first and last points of tracks 1..trackCount; every track is unretired.
    void build(const TrackSet& tracks);

    // Keys name end records: two tracks' ends have the same key exactly when the records are
    // equal in all 120 columns.
    int firstKey(int t) const { return firstKey_[t]; }
    int lastKey(int t) const { return lastKey_[t]; }

    // The lowest unretired track numbered `from` or above whose first or last point has
    // `key`; 0 when there is none.
    int nextTrack(int key, int from);

    // Track t has joined a chain: no later query returns it.
    void retire(int t);

  private:
    int keyOf(const PointRecord& record);
    void layOutKeys(int trackCount);
    int fillSlot(int key, int t);
    int findUnretired(int slot);

    // Hash table from end records to keys, open addressing; only its used slots are cleared
    // between files.
    std::unique_ptr<std::int32_t[]> tableKey_;
    std::unique_ptr<std::int32_t[]> occupiedSlots_;
    int occupiedCount_ = 0;
    std::unique_ptr<const PointRecord*[]> keyRecord_;  // per key: one record that has it
    int keyCount_ = 0;

    std::unique_ptr<std::int32_t[]> firstKey_;  // per track
    std::unique_ptr<std::int32_t[]> lastKey_;   // per track
    // Per key, its tracks in ascending order in entryTrack_[keyStart_[k] .. keyStart_[k + 1] - 2];
    // the last slot of each key is a sentinel that is never retired.
    std::unique_ptr<std::int32_t[]> keyStart_;
    std::unique_ptr<std::int32_t[]> keyFill_;  // per key: the next slot to fill while building
    std::unique_ptr<std::int32_t[]> entryTrack_;
    // Per slot: the slot itself while its track is unretired, else a later slot of the same key
    // (the next-free pointers of a disjoint-set forest, compressed as they are followed).
    std::unique_ptr<std::int32_t[]> nextUnretired_;
    std::unique_ptr<std::int32_t[]> firstSlot_;  // per track: its slot under its first key
    std::unique_ptr<std::int32_t[]> lastSlot_;   // per track: under its last key, or -1
};

}  // namespace kestro
