/*
 * Gives each distinct end record of the tracks a key, keeps ascending track lists per key, and
 * finds the lowest unretired track in a list from a given number on. build() must come before any
 * query: it empties the hash table, keys every end, sizes the lists and fills them. nextTrack()
 * and retire() then share the slot pointers in nextUnretired_, which retiring links onwards and
 * lookups shorten. The lists themselves stay unchanged until the next build().
 */
#include "tracks/end_index.h"

#include <algorithm>
#include <cstring>

#include "tracks/hash_mix.h"

namespace kestro {
namespace {

constexpr int kMaxKeys = 2 * kTrackCapacity;
// Two lists per key where the index keeps the tracks that begin and those that end apart.
constexpr int kMaxLists = 2 * kMaxKeys;
// A power of two at least twice the number of keys, so that probes stay short.
constexpr int kTableSize = 8192;
static_assert(kTableSize >= 2 * kMaxKeys && (kTableSize & (kTableSize - 1)) == 0);
// Each list's tracks plus one sentinel slot per list.
constexpr int kMaxSlots = 2 * kTrackCapacity + kMaxLists;
// Keys count up from 0, so -1 can't be mistaken for one.
constexpr std::int32_t kEmpty = -1;

std::uint64_t hashRecord(const PointRecord& record) {
    std::uint64_t hash = 0x243F6A8885A308D3ULL;
    for (std::size_t at = 0; at < record.size(); at += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, record.data() + at, sizeof word);
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ULL;
        // Multiplying carries changes only towards higher bits; the shift brings them down again,
        // as keyOf() picks the slot from the low bits.
        hash ^= hash >> 29;
    }
    return mixDown(hash);
}
// The loop in hashRecord() reads whole words, so a remainder would make its last memcpy run past
// the record.
static_assert(kRecordColumns % sizeof(std::uint64_t) == 0);

}  // namespace

// Only the hash table needs a start value; every other table is written by build() before it
// is read, so its pages are not touched before a file needs them.
EndRecordIndex::EndRecordIndex()
    : tableKey_(std::make_unique<std::int32_t[]>(kTableSize)),
      occupiedSlots_(std::make_unique_for_overwrite<std::int32_t[]>(kMaxKeys)),
      keyRecord_(std::make_unique_for_overwrite<const PointRecord*[]>(kMaxKeys)),
      firstKey_(std::make_unique_for_overwrite<std::int32_t[]>(kTrackCapacity + 1)),
      lastKey_(std::make_unique_for_overwrite<std::int32_t[]>(kTrackCapacity + 1)),
      listStart_(std::make_unique_for_overwrite<std::int32_t[]>(kMaxLists + 1)),
      listFill_(std::make_unique_for_overwrite<std::int32_t[]>(kMaxLists)),
      entryTrack_(std::make_unique_for_overwrite<std::int32_t[]>(kMaxSlots)),
      nextUnretired_(std::make_unique_for_overwrite<std::int32_t[]>(kMaxSlots)),
      firstSlot_(std::make_unique_for_overwrite<std::int32_t[]>(kTrackCapacity + 1)),
      lastSlot_(std::make_unique_for_overwrite<std::int32_t[]>(kTrackCapacity + 1)) {
    std::fill_n(tableKey_.get(), kTableSize, kEmpty);
}

// Linear probing, wrapping from slot 8191 to 0. It ends because at least half the table stays
// empty. Whole records are compared, so a hash collision costs a further probe but never merges
// two keys.
int EndRecordIndex::keyOf(const PointRecord& record) {
    std::size_t slot = hashRecord(record) & (kTableSize - 1);
    for (;; slot = (slot + 1) & (kTableSize - 1)) {
        const std::int32_t key = tableKey_[slot];
        if (key == kEmpty) {
            tableKey_[slot] = keyCount_;
            occupiedSlots_[occupiedCount_++] = static_cast<std::int32_t>(slot);
            keyRecord_[keyCount_] = &record;
            return keyCount_++;
        }
        if (*keyRecord_[key] == record) {
            return key;
        }
    }
}

template <ChainJoins kJoins>
void EndRecordIndex::build(const TrackSet& tracks) {
    // Must run before occupiedCount_ is reset, which would lose track of the slots to empty.
    for (int i = 0; i < occupiedCount_; ++i) {
        tableKey_[occupiedSlots_[i]] = kEmpty;
    }
    occupiedCount_ = 0;
    keyCount_ = 0;
    const int n = tracks.trackCount;
    for (int t = 1; t <= n; ++t) {
        firstKey_[t] = keyOf(tracks.firstPoint[t]);
        lastKey_[t] = keyOf(tracks.lastPoint[t]);
    }
    listCount_ = kJoins == ChainJoins::directed ? 2 * keyCount_ : keyCount_;
    layOutLists<kJoins>(n);
    // Filling in ascending track order keeps every list's tracks sorted.
    for (int t = 1; t <= n; ++t) {
        const int first = listBeginningOn<kJoins>(firstKey_[t]);
        const int last = listEndingOn<kJoins>(lastKey_[t]);
        firstSlot_[t] = fillSlot(first, t);
        // With turning joins, a track that begins and ends on one record enters its list once, and
        // -1 tells retire() so. Directed lists 2k and 2k + 1 always differ.
        lastSlot_[t] = last == first ? -1 : fillSlot(last, t);
    }
}

template void EndRecordIndex::build<ChainJoins::turning>(const TrackSet& tracks);
template void EndRecordIndex::build<ChainJoins::directed>(const TrackSet& tracks);

// Each list gets room for its tracks and one sentinel slot after them.
template <ChainJoins kJoins>
void EndRecordIndex::layOutLists(int trackCount) {
    std::fill_n(listStart_.get(), listCount_ + 1, 0);
    for (int t = 1; t <= trackCount; ++t) {
        const int first = listBeginningOn<kJoins>(firstKey_[t]);
        const int last = listEndingOn<kJoins>(lastKey_[t]);
        ++listStart_[first + 1];
        if (last != first) {
            ++listStart_[last + 1];
        }
    }
    // Turns counts into starts: lists of 2 and 1 tracks give starts 0, 3 and 5, with sentinels in
    // slots 2 and 4.
    for (int l = 0; l < listCount_; ++l) {
        listStart_[l + 1] += listStart_[l] + 1;
        listFill_[l] = listStart_[l];
        const int sentinel = listStart_[l + 1] - 1;
        entryTrack_[sentinel] = 0;
        nextUnretired_[sentinel] = sentinel;
    }
}

int EndRecordIndex::fillSlot(int list, int t) {
    const int slot = listFill_[list]++;
    entryTrack_[slot] = t;
    nextUnretired_[slot] = slot;
    return slot;
}

// Pointers only lead to higher slots and end at the list's sentinel, which points to itself. Each
// step also redirects the slot to its pointer's target, halving the path for later calls.
int EndRecordIndex::findUnretired(int slot) {
    while (nextUnretired_[slot] != slot) {
        nextUnretired_[slot] = nextUnretired_[nextUnretired_[slot]];
        slot = nextUnretired_[slot];
    }
    return slot;
}

// The search leaves out the sentinel, whose 0 would break the ascending order. For tracks 3, 5 and
// 9, `from` 4 lands on 5, or on 9 once 5 is retired; 10 lands on the sentinel and gives 0.
int EndRecordIndex::nextTrack(int list, int from) {
    const std::int32_t* begin = entryTrack_.get() + listStart_[list];
    const int sentinel = listStart_[list + 1] - 1;
    const std::int32_t* atOrAbove = std::lower_bound(
        begin, static_cast<const std::int32_t*>(entryTrack_.get() + sentinel), from);
    const int slot = findUnretired(static_cast<int>(atOrAbove - entryTrack_.get()));
    return slot == sentinel ? 0 : entryTrack_[slot];
}

// The slot after a track's own is always in the same list, since a sentinel follows the last
// track.
void EndRecordIndex::retire(int t) {
    nextUnretired_[firstSlot_[t]] = firstSlot_[t] + 1;
    if (lastSlot_[t] >= 0) {
        nextUnretired_[lastSlot_[t]] = lastSlot_[t] + 1;
    }
}

}  // namespace kestro
