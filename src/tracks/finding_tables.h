// What the searches of a file's findings share, and nothing outside them uses: keys for equal
// records, ends grouped by the key of their record, the distinct chain-end records that the
// touches and the near misses start from, and the tables that one search lends to the next.
//
// The searches run in the order their findings are told (findFindings): the junctions, the
// chain ends, the touches, the near misses. The order is also that of the tables: the junctions
// have the lent tables first, and only once they are told (JunctionsTold) may the chain ends
// and the near-miss search take them over. A file of many ends so touches each table once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "tracks/findings.h"
#include "tracks/track_set.h"

namespace kestro::findings {

// A file has at most two ends per track, both as track ends and as chain ends.
inline constexpr int kMaxEnds = 2 * kTrackCapacity;
inline constexpr std::size_t kWord = sizeof(std::uint64_t);
inline constexpr int kWordBytes = static_cast<int>(kWord);
// Records compare word by word, and a record is whole words.
static_assert(kRecordColumns % kWord == 0);
inline constexpr int kRecordWords = kRecordColumns / kWordBytes;

// A hash of `length` bytes, for the tables of keys.
std::uint64_t hashBytes(const char* bytes, std::size_t length);

inline const char* recordBytes(const TrackSet& tracks, TrackEnd end) {
    return (end.last ? tracks.lastPoint[end.track] : tracks.firstPoint[end.track]).data();
}

// Gives equal byte strings of one length the same key, numbered from 0 in the order they
// first come. The table is sized for the keys a file can have and cleared per file, so a
// small file touches only a little of it.
class ByteKeys {
  public:
    static constexpr int kNoKey = -1;

    explicit ByteKeys(int maxKeys)
        : table_(std::make_unique_for_overwrite<KeyNumber[]>(kMaxTableSize)),
          keyBytes_(std::make_unique_for_overwrite<const char*[]>(maxKeys)) {}

    // Forgets every key; at most `expectedKeys` come, each `length` bytes long.
    void reset(int expectedKeys, std::size_t length) {
        mask_ = 15;
        while (mask_ + 1 < 2 * static_cast<std::size_t>(expectedKeys)) {
            mask_ = mask_ * 2 + 1;
        }
        std::fill_n(table_.get(), mask_ + 1, kNoKey);
        length_ = length;
        count_ = 0;
    }

    // The key of `bytes`, a new one when they have none yet.
    int keyOf(const char* bytes) {
        for (std::size_t slot = hashBytes(bytes, length_) & mask_;; slot = (slot + 1) & mask_) {
            const int key = table_[slot];
            if (key == kNoKey) {
                table_[slot] = static_cast<KeyNumber>(count_);
                keyBytes_[count_] = bytes;
                return count_++;
            }
            if (std::memcmp(keyBytes_[key], bytes, length_) == 0) {
                return key;
            }
        }
    }

    // The key of `bytes`, or kNoKey when they have none.
    int find(const char* bytes) const {
        for (std::size_t slot = hashBytes(bytes, length_) & mask_;; slot = (slot + 1) & mask_) {
            const int key = table_[slot];
            if (key == kNoKey || std::memcmp(keyBytes_[key], bytes, length_) == 0) {
                return key;
            }
        }
    }

    int count() const { return count_; }
    const char* bytes(int key) const { return keyBytes_[key]; }
    // The bytes of every key, by key.
    const char* const* allBytes() const { return keyBytes_.get(); }

  private:
    // Keys are numbered in 16 bits, to keep the tables a file touches small.
    using KeyNumber = std::int16_t;
    static_assert(kMaxEnds < 0x7FFF);
    // The largest table a file may need: a power of two at least twice the most keys.
    static constexpr int kMaxTableSize = 8192;
    static_assert(kMaxTableSize >= 2 * kMaxEnds && (kMaxTableSize & (kMaxTableSize - 1)) == 0);

    std::unique_ptr<KeyNumber[]> table_;
    std::unique_ptr<const char*[]> keyBytes_;
    std::size_t mask_ = 0;
    std::size_t length_ = 0;
    int count_ = 0;
};

// Ends, numbered from 0 as they are added, each with the key of its record; once grouped, the
// numbers of the ends of each key, ascending.
class GroupedEnds {
  public:
    GroupedEnds();

    void clear() { count_ = 0; }
    void add(TrackEnd end, int key) {
        end_[count_] = end;
        key_[count_++] = key;
    }
    // Groups the ends added by their keys, which are 0 to keyCount - 1.
    void group(int keyCount);

    int count() const { return count_; }
    TrackEnd end(int number) const { return end_[number]; }
    int keyOf(int number) const { return key_[number]; }
    std::span<const std::int32_t> withKey(int key) const {
        return {members_.get() + start_[key],
                static_cast<std::size_t>(start_[key + 1] - start_[key])};
    }

  private:
    std::unique_ptr<TrackEnd[]> end_;
    std::unique_ptr<std::int32_t[]> key_;
    // The ends of key k stand in members_[start_[k] .. start_[k + 1]).
    std::unique_ptr<std::int32_t[]> start_;
    std::unique_ptr<std::int32_t[]> fill_;
    std::unique_ptr<std::int32_t[]> members_;
    int count_ = 0;
};

class JunctionSearch;

// That the junctions of the file are told, so that their tables are free: only the junction
// search makes one.
class JunctionsTold {
  private:
    JunctionsTold() = default;
    friend class JunctionSearch;
};

// Each loan names the one search that may use the tables while it holds them.
// The junction search's: the keys of the track-end records and the track ends grouped by them.
struct JunctionLoan {
    ByteKeys& trackEndKeys;
    GroupedEnds& trackEnds;
};
// The chain ends', for the rest of the file: the grouped ends, as the chain ends' slots.
struct ChainEndLoan {
    GroupedEnds& slots;
};
// The near-miss search's: the keys, for the classes of each block of columns.
struct NearMissLoan {
    ByteKeys& blockKeys;
};

// The tables lent from one search to the next, in the order findFindings runs them.
class LentTables {
  public:
    LentTables();

    JunctionLoan toJunctions() { return {keys_, ends_}; }
    ChainEndLoan toChainEnds(JunctionsTold) { return {ends_}; }
    NearMissLoan toNearMisses(JunctionsTold) { return {keys_}; }

  private:
    ByteKeys keys_;
    GroupedEnds ends_;
};

// The chain ends that exist (a track without points has none, a one-point track one), in the
// order of ChainEnds, as slots numbered from 0; and the distinct records among them, as rows
// numbered in the order of their first slot. The touches and the near misses start from them.
class ChainEndRecords {
  public:
    ChainEndRecords();

    // Takes the chain ends of the file `tracks`, keeping the slots in the loan.
    const ChainEndRecords& collect(const TrackSet& tracks, const ChainEnds& chainEnds,
                                   ChainEndLoan loan);

    int slotCount() const { return slots_->count(); }
    TrackEnd slotEnd(int slot) const { return slots_->end(slot); }
    int rowOf(int slot) const { return slots_->keyOf(slot); }

    int rowCount() const { return rows_.count(); }
    const char* rowBytes(int row) const { return rows_.bytes(row); }
    // The records of every row, by row.
    const char* const* allRowBytes() const { return rows_.allBytes(); }
    // The slots of a row, ascending.
    std::span<const std::int32_t> slotsOf(int row) const { return slots_->withKey(row); }
    // The row whose record `record` (120 columns) is, or ByteKeys::kNoKey.
    int rowOfRecord(const char* record) const { return rows_.find(record); }

  private:
    ByteKeys rows_;
    GroupedEnds* slots_ = nullptr;
};

}  // namespace kestro::findings
