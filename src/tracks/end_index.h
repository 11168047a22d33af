// An index of the tracks' end records: for each distinct first or last point record of a
// file, the ascending numbers of the tracks that begin or end on it; for a chaining that never
// turns a track around, two lists per record, the tracks that begin on it and those that end
// on it.
#pragma once

#include <cstdint>
#include <memory>

#include "tracks/track_set.h"

namespace kestro {

// Which joins the chaining makes: all four, turning a track around where only its other end
// fits; or, with --directed, only the two that take every track from its first point to its
// last, so that no chain runs a piece backwards.
enum class ChainJoins { turning, directed };

class EndRecordIndex {
  public:
    EndRecordIndex();
    EndRecordIndex(const EndRecordIndex&) = delete;
    EndRecordIndex& operator=(const EndRecordIndex&) = delete;

    // Indexes the first and last points of tracks 1..trackCount for `kJoins`; every track is
    // unretired.
    template <ChainJoins kJoins>
    void build(const TrackSet& tracks);

    // Keys name end records: two tracks' ends have the same key exactly when the records are
    // equal in all 120 columns.
    int firstKey(int t) const { return firstKey_[t]; }
    int lastKey(int t) const { return lastKey_[t]; }

    // In an index built for `kJoins`: the list of the tracks that begin on the record of `key`,
    // and the list of those that end on it. An index for turning joins keeps one list per key,
    // of the tracks that begin or end on it, so that both name the same list.
    template <ChainJoins kJoins>
    static constexpr int listBeginningOn(int key) {
        return kJoins == ChainJoins::directed ? 2 * key : key;
    }
    template <ChainJoins kJoins>
    static constexpr int listEndingOn(int key) {
        return kJoins == ChainJoins::directed ? 2 * key + 1 : key;
    }

    // The lowest unretired track numbered `from` or above in `list`; 0 when there is none.
    int nextTrack(int list, int from);

    // Track t has joined a chain: no later query returns it.
    void retire(int t);

  private:
    int keyOf(const PointRecord& record);
    template <ChainJoins kJoins>
    void layOutLists(int trackCount);
    int fillSlot(int list, int t);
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
    int listCount_ = 0;
    // Per list, its tracks in ascending order in entryTrack_[listStart_[l] .. listStart_[l + 1] -
    // 2]; the last slot of each list is a sentinel that is never retired.
    std::unique_ptr<std::int32_t[]> listStart_;
    std::unique_ptr<std::int32_t[]> listFill_;  // per list: the next slot to fill while building
    std::unique_ptr<std::int32_t[]> entryTrack_;
    // Per slot: the slot itself while its track is unretired, else a later slot of the same key
    // (the next-free pointers of a disjoint-set forest, compressed as they are followed).
    std::unique_ptr<std::int32_t[]> nextUnretired_;
    std::unique_ptr<std::int32_t[]> firstSlot_;  // per track: its slot in its first list
    std::unique_ptr<std::int32_t[]> lastSlot_;   // per track: in its last list, or -1 (the same)
};

}  // namespace kestro
