#include "tracks/findings.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "tracks/hash_mix.h"

namespace kestro {
namespace {

// A file has at most two ends per track, both as track ends and as chain ends.
constexpr int kMaxEnds = 2 * kTrackCapacity;
constexpr int kMaxBlocks = kMaxNearColumns + 1;
// The largest hash table a file may need: a power of two at least twice the most keys.
constexpr int kMaxTableSize = 8192;
static_assert(kMaxTableSize >= 2 * kMaxEnds && (kMaxTableSize & (kMaxTableSize - 1)) == 0);
constexpr std::int32_t kEmpty = -1;
constexpr std::size_t kWord = sizeof(std::uint64_t);
// Records compare word by word, and a record is whole words.
static_assert(kRecordColumns % kWord == 0);
constexpr int kRecordWords = kRecordColumns / kWord;
// Keys of a hash table, and rows (distinct chain-end records), are numbered in 16 bits, to keep
// the tables a file touches small.
using KeyNumber = std::int16_t;
using RowNumber = std::uint16_t;
static_assert(kMaxEnds < 0x7FFF);
// Per block, the rows of its small classes, class by class and ascending in each, the last row
// of each class marked with kLastInClass; per block and row, the row's place in that list or,
// for a row of a big class, kBigClassFlag with the class's number among the block's big ones.
constexpr RowNumber kLastInClass = 0x8000;
constexpr RowNumber kBigClassFlag = 0x8000;
// Rows are packed (their varying columns side by side) only when that at least halves the
// words a comparison reads: ends that vary in a few scattered columns compare faster packed,
// and the files of many varying columns, which have the most candidates, cost no table.
constexpr int kMaxPackedWords = kRecordWords / 2;
// Sets of rows as bits, 64 rows a word.
constexpr int kSetWords = (kMaxEnds + 63) / 64;
// A class of at least this many rows is also kept as a set of bits: the candidates of a row
// are the union of its classes, and or-ing a big class's words costs far less than walking
// its members once per block, when a pair of rows is equal in many blocks.
constexpr int kBigClass = 128;
constexpr int kMaxBigClassesPerBlock = kMaxEnds / kBigClass;

// Two lanes take the words in turn, so that their multiplications overlap: every inside point
// of a file is hashed once for the touches.
std::uint64_t hashBytes(const char* bytes, std::size_t length) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
    std::uint64_t even = 0x243F6A8885A308D3ULL ^ length;
    std::uint64_t odd = 0x13198A2E03707344ULL;
    std::size_t at = 0;
    for (; at + 2 * kWord <= length; at += 2 * kWord) {
        std::uint64_t words[2];
        std::memcpy(words, bytes + at, sizeof words);
        even = (even ^ words[0]) * kMultiplier;
        odd = (odd ^ words[1]) * kMultiplier;
        even ^= even >> 29;
        odd ^= odd >> 29;
    }
    if (at < length) {
        std::uint64_t words[2] = {};
        std::memcpy(words, bytes + at, length - at);
        even = (even ^ words[0]) * kMultiplier;
        odd = (odd ^ words[1]) * kMultiplier;
        even ^= even >> 29;
        odd ^= odd >> 29;
    }
    return mixDown(even ^ ((odd << 31) | (odd >> 33)));
}

// Gives equal byte strings of one length the same key, numbered from 0 in the order they
// first come. The table is sized for the keys a file can have and cleared per file, so a
// small file touches only a little of it.
class ByteKeys {
  public:
    explicit ByteKeys(int maxKeys)
        : table_(std::make_unique_for_overwrite<KeyNumber[]>(kMaxTableSize)),
          keyBytes_(std::make_unique_for_overwrite<const char*[]>(maxKeys)) {}

    // Forgets every key; at most `expectedKeys` come, each `length` bytes long.
    void reset(int expectedKeys, std::size_t length) {
        mask_ = 15;
        while (mask_ + 1 < 2 * static_cast<std::size_t>(expectedKeys)) {
            mask_ = mask_ * 2 + 1;
        }
        std::fill_n(table_.get(), mask_ + 1, kEmpty);
        length_ = length;
        count_ = 0;
    }

    // The key of `bytes`, a new one when they have none yet.
    int keyOf(const char* bytes) {
        for (std::size_t slot = hashBytes(bytes, length_) & mask_;; slot = (slot + 1) & mask_) {
            const int key = table_[slot];
            if (key == kEmpty) {
                table_[slot] = static_cast<KeyNumber>(count_);
                keyBytes_[count_] = bytes;
                return count_++;
            }
            if (std::memcmp(keyBytes_[key], bytes, length_) == 0) {
                return key;
            }
        }
    }

    // The key of `bytes`, or kEmpty when they have none.
    int find(const char* bytes) const {
        for (std::size_t slot = hashBytes(bytes, length_) & mask_;; slot = (slot + 1) & mask_) {
            const int key = table_[slot];
            if (key == kEmpty || std::memcmp(keyBytes_[key], bytes, length_) == 0) {
                return key;
            }
        }
    }

    int count() const { return count_; }
    const char* bytes(int key) const { return keyBytes_[key]; }
    // The bytes of every key, by key.
    const char* const* allBytes() const { return keyBytes_.get(); }

  private:
    std::unique_ptr<KeyNumber[]> table_;
    std::unique_ptr<const char*[]> keyBytes_;
    std::size_t mask_ = 0;
    std::size_t length_ = 0;
    int count_ = 0;
};

// Lists grouped by key: the members of key k stand in members[start[k] .. start[k + 1]), in
// the order they were added. Counted first, then filled.
class GroupedLists {
  public:
    GroupedLists(int maxKeys, int maxMembers)
        : start_(std::make_unique_for_overwrite<std::int32_t[]>(maxKeys + 1)),
          fill_(std::make_unique_for_overwrite<std::int32_t[]>(maxKeys + 1)),
          members_(std::make_unique_for_overwrite<std::int32_t[]>(maxMembers)) {}

    void startCounting(int keyCount) {
        keyCount_ = keyCount;
        std::fill_n(start_.get(), keyCount + 1, 0);
    }
    void count(int key) { ++start_[key + 1]; }
    void startFilling() {
        for (int k = 0; k < keyCount_; ++k) {
            start_[k + 1] += start_[k];
            fill_[k] = start_[k];
        }
    }
    void add(int key, std::int32_t member) { members_[fill_[key]++] = member; }

    std::span<const std::int32_t> of(int key) const {
        return {members_.get() + start_[key], static_cast<std::size_t>(size(key))};
    }
    int size(int key) const { return start_[key + 1] - start_[key]; }

  private:
    std::unique_ptr<std::int32_t[]> start_;
    std::unique_ptr<std::int32_t[]> fill_;
    std::unique_ptr<std::int32_t[]> members_;
    int keyCount_ = 0;
};

struct SlotPair {
    std::int32_t a;
    std::int32_t b;
    bool operator<(const SlotPair& other) const { return a != other.a ? a < other.a : b < other.b; }
};

struct TouchHit {
    std::int32_t track;
    std::int32_t point;
};

// Writes the numbers of the bytes of `word` that are not zero, plus `first`, to `out`, in
// ascending order; returns how many. Words load little end first, so byte i is bits 8i on.
int nonZeroByteNumbers(std::uint64_t word, int first, std::uint8_t* out) {
    int count = 0;
    while (word != 0) {
        const int byte = std::countr_zero(word) / 8;
        out[count++] = static_cast<std::uint8_t>(first + byte);
        word &= ~(std::uint64_t{0xFF} << (8 * byte));
    }
    return count;
}

// The words of a record.
std::uint64_t recordWord(const char* record, int w) {
    std::uint64_t word = 0;
    std::memcpy(&word, record + w * kWord, kWord);
    return word;
}

const char* recordBytes(const TrackSet& tracks, TrackEnd end) {
    return (end.last ? tracks.lastPoint[end.track] : tracks.firstPoint[end.track]).data();
}

}  // namespace

struct FindingTablesStorage {
    FindingTablesStorage()
        : trackEndKeys(kMaxEnds),
          trackEndKey(std::make_unique_for_overwrite<std::int32_t[]>(kMaxEnds)),
          trackEnd(std::make_unique_for_overwrite<TrackEnd[]>(kMaxEnds)),
          junctionEnds(kMaxEnds, kMaxEnds),
          junctionList(std::make_unique_for_overwrite<TrackEnd[]>(kMaxEnds)),
          chainEndKeys(kMaxEnds),
          touchCount(std::make_unique_for_overwrite<std::int32_t[]>(kMaxEnds)),
          hitStart(std::make_unique_for_overwrite<std::int32_t[]>(kMaxEnds)),
          hitWanted(std::make_unique_for_overwrite<std::int32_t[]>(kMaxEnds)),
          hitFill(std::make_unique_for_overwrite<std::int32_t[]>(kMaxEnds)),
          packed(std::make_unique_for_overwrite<char[]>(std::size_t{kMaxEnds} * kMaxPackedWords *
                                                        kWord)),
          packedRow(std::make_unique_for_overwrite<const char*[]>(kMaxEnds)),
          classMembers(
              std::make_unique_for_overwrite<RowNumber[]>(std::size_t{kMaxEnds} * kMaxBlocks)),
          placeInClass(
              std::make_unique_for_overwrite<RowNumber[]>(std::size_t{kMaxEnds} * kMaxBlocks)),
          classSize(std::make_unique_for_overwrite<std::int32_t[]>(kMaxEnds)),
          bigClassBits(std::make_unique_for_overwrite<std::uint64_t[]>(
              std::size_t{kMaxBlocks} * kMaxBigClassesPerBlock * kSetWords)) {}

    // Junctions: every track end of the file, keyed by its record, grouped by key. The near-miss
    // search reuses the keys for the blocks of chain-end records, once junctions are told.
    ByteKeys trackEndKeys;
    std::unique_ptr<std::int32_t[]> trackEndKey;  // per track end, in order of track number
    std::unique_ptr<TrackEnd[]> trackEnd;
    GroupedLists junctionEnds;
    std::unique_ptr<TrackEnd[]> junctionList;  // the ends of the junction being told

    // The chain ends that exist (a track without points has none, a one-point track one),
    // in the order of ChainEnds, and the key of each one's record.
    // They take the junctions' tables, done with by then: a file of many ends touches each
    // table once.
    std::unique_ptr<TrackEnd[]>& slotEnd = trackEnd;
    std::unique_ptr<std::int32_t[]>& slotKey = trackEndKey;
    int slotCount = 0;
    ByteKeys chainEndKeys;  // the distinct chain-end records, numbered by their first slot
    GroupedLists& keySlots = junctionEnds;  // per distinct record, its slots ascending

    // Touches per distinct chain-end record: how many inside points equal it; for the records
    // whose touches are told, where their hits stand in touchHits, how many are told and how
    // many are collected.
    std::unique_ptr<std::int32_t[]> touchCount;  // at most the file's records
    std::unique_ptr<std::int32_t[]> hitStart;
    std::unique_ptr<std::int32_t[]> hitWanted;
    std::unique_ptr<std::int32_t[]> hitFill;
    TouchHit touchHits[kShownFindings]{};

    // Near misses: the rows (distinct chain-end records) are compared straight in the track
    // set's records, or packed (see kMaxPackedWords). Per block of the columns that differ among
    // the file's chain ends and per row, the later rows equal to it in the block, as the rest of
    // its class in classMembers (see kLastInClass), or as a set of bits for a big class.
    ByteKeys& blockKeys() { return trackEndKeys; }
    std::unique_ptr<char[]> packed;             // [row * words + ...]
    std::unique_ptr<const char*[]> packedRow;   // per row: where it starts in packed
    std::unique_ptr<RowNumber[]> classMembers;  // [block * rows + ...]
    std::unique_ptr<RowNumber[]> placeInClass;  // [block * rows + row]
    std::unique_ptr<std::int32_t[]> classSize;  // per class of the block being sorted
    // Per block, its big classes as sets of rows, setWords words each.
    std::unique_ptr<std::uint64_t[]> bigClassBits;
    int firstBigClass[kMaxBlocks]{};        // per block: its first set in bigClassBits
    std::uint64_t candidates[kSetWords]{};  // the later rows of the row being compared
    SlotPair shownPairs[kShownFindings]{};
    int shownPairCount = 0;
};

FindingTables::FindingTables() : storage_(std::make_unique<FindingTablesStorage>()) {}
FindingTables::~FindingTables() = default;

ChainEnds::ChainEnds()
    : ends_(std::make_unique_for_overwrite<TrackEnd[]>(kMaxEnds)),
      chainOf_(std::make_unique_for_overwrite<std::int32_t[]>(kMaxEnds)) {}

// The ends are named as the members give them; findFindings drops those that do not exist
// (the last of a one-point track is its first, a track without points has none), since only
// the track set knows the point counts.
void ChainEnds::chainComplete(const Chain& chain) {
    if (count_ == 0) {
        chains_ = 0;  // the first chain of a file
    }
    if (chain.members.empty()) {
        return;
    }
    const std::int32_t first = chain.members.front();
    const std::int32_t last = chain.members.back();
    ends_[count_] = first > 0 ? TrackEnd{first, false} : TrackEnd{-first, true};
    chainOf_[count_++] = chains_;
    ends_[count_] = last > 0 ? TrackEnd{last, true} : TrackEnd{-last, false};
    chainOf_[count_++] = chains_;
    ++chains_;
}

namespace {

void findJunctions(const TrackSet& tracks, FindingTablesStorage& s, FindingSink& sink) {
    int endCount = 0;
    s.trackEndKeys.reset(2 * tracks.trackCount, kRecordColumns);
    for (int t = 1; t <= tracks.trackCount; ++t) {
        const int points = tracks.pointCount[t];
        for (int last = 0; last < (points >= 2 ? 2 : points); ++last) {
            const TrackEnd end{t, last != 0};
            s.trackEnd[endCount] = end;
            s.trackEndKey[endCount++] = s.trackEndKeys.keyOf(recordBytes(tracks, end));
        }
    }
    // Keys are numbered in the order of their lowest end, which is the order junctions are
    // told in.
    const int keyCount = s.trackEndKeys.count();
    s.junctionEnds.startCounting(keyCount);
    for (int e = 0; e < endCount; ++e) {
        s.junctionEnds.count(s.trackEndKey[e]);
    }
    s.junctionEnds.startFilling();
    for (int e = 0; e < endCount; ++e) {
        s.junctionEnds.add(s.trackEndKey[e], e);
    }
    std::int64_t junctions = 0;
    for (int k = 0; k < keyCount; ++k) {
        const std::span<const std::int32_t> ends = s.junctionEnds.of(k);
        if (ends.size() < 3) {
            continue;
        }
        if (++junctions <= kShownFindings) {
            for (std::size_t i = 0; i < ends.size(); ++i) {
                s.junctionList[i] = s.trackEnd[ends[i]];
            }
            sink.junction({s.junctionList.get(), ends.size()});
        }
    }
    sink.kindEnd(FindingKind::junction, junctions, false);
}

// The chain ends that exist, each with the key of its record.
void collectChainEnds(const TrackSet& tracks, const ChainEnds& chainEnds, FindingTablesStorage& s) {
    const std::span<const TrackEnd> ends = chainEnds.ends();
    s.slotCount = 0;
    s.chainEndKeys.reset(static_cast<int>(ends.size()), kRecordColumns);
    for (std::size_t i = 0; i < ends.size(); ++i) {
        TrackEnd end = ends[i];
        const int points = tracks.pointCount[end.track];
        if (points == 0) {
            continue;
        }
        if (points == 1) {
            end.last = false;
            // A chain of one one-point track starts and ends on its one end.
            if (i > 0 && chainEnds.chainOf(i - 1) == chainEnds.chainOf(i) &&
                ends[i - 1].track == end.track) {
                continue;
            }
        }
        s.slotEnd[s.slotCount] = end;
        s.slotKey[s.slotCount++] = s.chainEndKeys.keyOf(recordBytes(tracks, end));
    }
    const int keyCount = s.chainEndKeys.count();
    s.keySlots.startCounting(keyCount);
    for (int i = 0; i < s.slotCount; ++i) {
        s.keySlots.count(s.slotKey[i]);
    }
    s.keySlots.startFilling();
    for (int i = 0; i < s.slotCount; ++i) {
        s.keySlots.add(s.slotKey[i], i);
    }
}

// Calls `found` with the key, track and point of every inside point that is a chain end's
// record, in order of track and point, until it returns false.
template <typename Found>
void forEachInsideEnd(const TrackSet& tracks, const FindingTablesStorage& s, Found found) {
    for (int u = 1; u <= tracks.trackCount; ++u) {
        const int points = tracks.pointCount[u];
        for (int p = 2; p < points; ++p) {
            const int key = s.chainEndKeys.find(tracks.point(u, p).data());
            if (key != kEmpty && !found(key, u, p)) {
                return;
            }
        }
    }
}

// Counts the touches per distinct chain-end record in one pass over the inside points; then,
// when there are any, a second pass collects just the ones told (at most kShownFindings), so
// that no table grows with the number of touches.
void findTouches(const TrackSet& tracks, FindingTablesStorage& s, FindingSink& sink) {
    const int keyCount = s.chainEndKeys.count();
    if (keyCount == 0) {
        sink.kindEnd(FindingKind::touch, 0, false);
        return;
    }
    std::fill_n(s.touchCount.get(), keyCount, 0);
    forEachInsideEnd(tracks, s, [&](int key, int, int) {
        ++s.touchCount[key];
        return true;
    });
    // The touches told: per chain end in order, its touches, until kShownFindings. A record's
    // first end takes the most of them, so its share is reserved there.
    std::fill_n(s.hitStart.get(), keyCount, kEmpty);
    std::int64_t touches = 0;
    int reserved = 0;
    for (int i = 0; i < s.slotCount; ++i) {
        const int key = s.slotKey[i];
        const std::int64_t take = std::min<std::int64_t>(
            s.touchCount[key], std::max<std::int64_t>(kShownFindings - touches, 0));
        if (take > 0 && s.hitStart[key] == kEmpty) {
            s.hitStart[key] = reserved;
            s.hitWanted[key] = static_cast<std::int32_t>(take);
            s.hitFill[key] = 0;
            reserved += static_cast<int>(take);
        }
        touches += s.touchCount[key];
    }
    if (reserved > 0) {
        int collected = 0;
        forEachInsideEnd(tracks, s, [&](int key, int u, int p) {
            if (s.hitStart[key] != kEmpty && s.hitFill[key] < s.hitWanted[key]) {
                s.touchHits[s.hitStart[key] + s.hitFill[key]++] = {u, p};
                ++collected;
            }
            return collected < reserved;
        });
    }
    std::int64_t told = 0;
    for (int i = 0; i < s.slotCount && told < kShownFindings; ++i) {
        const int key = s.slotKey[i];
        const std::int64_t take = std::min<std::int64_t>(s.touchCount[key], kShownFindings - told);
        if (take == 0) {
            continue;
        }
        const TouchHit* const hits = s.touchHits + s.hitStart[key];
        for (std::int64_t h = 0; h < take; ++h) {
            sink.touch(s.slotEnd[i], hits[h].track, hits[h].point);
        }
        told += take;
    }
    sink.kindEnd(FindingKind::touch, touches, false);
}

// Keeps the first kShownFindings pairs of slots of the near rows (distinct records) `x` and
// `y`: every slot of one with every slot of the other.
void keepShownPairs(FindingTablesStorage& s, int x, int y) {
    const std::span<const std::int32_t> xs = s.keySlots.of(x);
    const std::span<const std::int32_t> ys = s.keySlots.of(y);
    SlotPair* const shown = s.shownPairs;
    const auto full = [&] { return s.shownPairCount == kShownFindings; };
    // The lowest pair of these two rows comes from their lowest slots.
    const SlotPair lowest{std::min(xs[0], ys[0]), std::max(xs[0], ys[0])};
    if (full() && !(lowest < shown[kShownFindings - 1])) {
        return;
    }
    // A pair with a slot past the first kShownFindings of its row has kShownFindings lower
    // pairs of the same two rows.
    const std::size_t xEnd = std::min<std::size_t>(xs.size(), kShownFindings);
    const std::size_t yEnd = std::min<std::size_t>(ys.size(), kShownFindings);
    for (std::size_t i = 0; i < xEnd; ++i) {
        for (std::size_t j = 0; j < yEnd; ++j) {
            const SlotPair pair{std::min(xs[i], ys[j]), std::max(xs[i], ys[j])};
            if (full() && !(pair < shown[kShownFindings - 1])) {
                continue;
            }
            int at = full() ? kShownFindings - 1 : s.shownPairCount++;
            for (; at > 0 && pair < shown[at - 1]; --at) {
                shown[at] = shown[at - 1];
            }
            shown[at] = pair;
        }
    }
}

// Gives the numbers (from 0) of the columns in which the distinct chain-end records are not
// all equal in `varying` and returns how many there are. Every other column is equal in all
// of them, so comparing whole records counts the same differing columns.
int findVaryingColumns(const FindingTablesStorage& s, int rows, std::uint8_t* varying) {
    std::uint64_t differs[kRecordWords] = {};
    const char* const base = s.chainEndKeys.bytes(0);
    for (int r = 1; r < rows; ++r) {
        const char* const row = s.chainEndKeys.bytes(r);
        for (int w = 0; w < kRecordWords; ++w) {
            std::uint64_t a = 0;
            std::uint64_t b = 0;
            std::memcpy(&a, base + w * kWord, kWord);
            std::memcpy(&b, row + w * kWord, kWord);
            differs[w] |= a ^ b;
        }
    }
    int count = 0;
    for (int w = 0; w < kRecordWords; ++w) {
        count += nonZeroByteNumbers(differs[w], w * static_cast<int>(kWord), varying + count);
    }
    return count;
}

// The number of bytes of `word` that are not zero. Sums the bytes' flags by one multiplication
// rather than std::popcount, which is a library call on processors without its instruction.
int nonZeroBytes(std::uint64_t word) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    const std::uint64_t flags = ((((word & kLow7) + kLow7) | word) >> 7) & kOnes;
    return static_cast<int>((flags * kOnes) >> 56);
}

// Whether rows x and y differ in at most `limit` of the bytes of their first `words` words.
// Near records are equal in most words, which cost a load and a test each.
bool withinColumns(const char* x, const char* y, int words, int limit) {
    int differing = 0;
    for (int w = 0; w < words; ++w) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, x + w * kWord, kWord);
        std::memcpy(&b, y + w * kWord, kWord);
        if (a != b) {
            differing += nonZeroBytes(a ^ b);
            if (differing > limit) {
                return false;
            }
        }
    }
    return true;
}

// Packs each row's `count` varying columns into `words` whole words; returns where each row
// starts.
const char* const* packRows(FindingTablesStorage& s, int rows, const std::uint8_t* varying,
                            int count, int words) {
    const std::size_t rowBytes = static_cast<std::size_t>(words) * kWord;
    for (int r = 0; r < rows; ++r) {
        const char* const record = s.chainEndKeys.bytes(r);
        char* const out = s.packed.get() + r * rowBytes;
        for (int i = 0; i < count; ++i) {
            out[i] = record[varying[i]];
        }
        std::fill(out + count, out + rowBytes, '\0');
        s.packedRow[r] = out;
    }
    return s.packedRow.get();
}

// Splits the varying columns into blocks and sorts the rows into classes of rows equal in each
// block. Varying column i stands at `position`[i] of a row (`rowAt`); a block is compared as
// the span of a row from its first varying column to its last: the columns between them that
// do not vary are equal in every row.
void classifyRows(FindingTablesStorage& s, int rows, const char* const* rowAt,
                  const std::uint8_t* position, int varyingCount, int blocks) {
    const int setWords = (rows + 63) / 64;
    ByteKeys& keys = s.blockKeys();
    int sets = 0;
    for (int b = 0; b < blocks; ++b) {
        const int from = blocks == 1 ? 0 : b * varyingCount / blocks;
        const int to = blocks == 1 ? 0 : (b + 1) * varyingCount / blocks;
        const int offset = from == to ? 0 : position[from];
        const std::size_t length = from == to ? 0 : position[to - 1] - position[from] + 1;
        RowNumber* const members = s.classMembers.get() + static_cast<std::ptrdiff_t>(b) * rows;
        RowNumber* const place = s.placeInClass.get() + static_cast<std::ptrdiff_t>(b) * rows;
        keys.reset(rows, length);
        for (int r = 0; r < rows; ++r) {
            place[r] = static_cast<RowNumber>(keys.keyOf(rowAt[r] + offset));  // its class
        }
        const int classes = keys.count();
        std::int32_t* const size = s.classSize.get();
        std::fill_n(size, classes, 0);
        for (int r = 0; r < rows; ++r) {
            ++size[place[r]];
        }
        // Big classes are numbered in the order they came, as -1 - number; a small class's entry
        // becomes where its next row goes in members.
        int big = 0;
        for (int c = 0, at = 0; c < classes; ++c) {
            const int count = size[c];
            size[c] = count >= kBigClass ? -1 - big++ : at;
            at += count >= kBigClass ? 0 : count;
        }
        s.firstBigClass[b] = sets;
        std::uint64_t* const bits =
            s.bigClassBits.get() + static_cast<std::ptrdiff_t>(sets) * setWords;
        std::fill_n(bits, big * setWords, 0);
        for (int r = 0; r < rows; ++r) {
            std::int32_t& entry = size[place[r]];
            if (entry < 0) {
                place[r] = static_cast<RowNumber>(kBigClassFlag | (-1 - entry));
                bits[(-1 - entry) * setWords + r / 64] |= std::uint64_t{1} << (r % 64);
            } else {
                members[entry] = static_cast<RowNumber>(r);
                place[r] = static_cast<RowNumber>(entry++);
            }
        }
        for (int c = 0; c < classes; ++c) {
            if (size[c] > 0) {  // the end of a small class, which has a row
                members[size[c] - 1] |= kLastInClass;
            }
        }
        sets += big;
    }
}

// Compares each row with the later rows it shares a class with in any block, each pair once
// and in ascending order, until kNearComparisonBound comparisons; adds the near pairs' slot
// pairs to `nearMisses` and keeps the first ones told. Returns whether it stopped at the bound.
bool compareCandidates(FindingTablesStorage& s, int rows, const char* const* rowAt, int firstByte,
                       int words, int blocks, int nearColumns, std::int64_t& nearMisses) {
    const int setWords = (rows + 63) / 64;
    std::uint64_t* const candidates = s.candidates;
    std::int64_t comparisons = 0;
    for (int x = 0; x < rows; ++x) {
        // The union of x's classes, from the word that holds x on.
        const int firstWord = x / 64;
        std::fill(candidates + firstWord, candidates + setWords, 0);
        for (int b = 0; b < blocks; ++b) {
            const RowNumber entry = s.placeInClass[b * rows + x];
            if ((entry & kBigClassFlag) != 0) {
                const std::uint64_t* const bits =
                    s.bigClassBits.get() +
                    static_cast<std::ptrdiff_t>(s.firstBigClass[b] + (entry & ~kBigClassFlag)) *
                        setWords;
                for (int w = firstWord; w < setWords; ++w) {
                    candidates[w] |= bits[w];
                }
                continue;
            }
            const RowNumber* const members =
                s.classMembers.get() + static_cast<std::ptrdiff_t>(b) * rows;
            if ((members[entry] & kLastInClass) != 0) {
                continue;
            }
            for (int m = entry + 1;; ++m) {
                const int y = members[m] & ~kLastInClass;
                candidates[y / 64] |= std::uint64_t{1} << (y % 64);
                if ((members[m] & kLastInClass) != 0) {
                    break;
                }
            }
        }
        // Only the rows after x.
        candidates[firstWord] &= x % 64 == 63 ? 0 : ~std::uint64_t{0} << (x % 64 + 1);

        const char* const xRow = rowAt[x] + firstByte;
        const std::int64_t xSlots = s.keySlots.size(x);
        // Rows are numbered by their lowest slot, so every pair of slots of x and a later row
        // starts at x's lowest slot or later: once the told pairs all start below it, no
        // pair of this row or a later one is told.
        const bool mayBeTold = s.shownPairCount < kShownFindings ||
                               s.keySlots.of(x)[0] <= s.shownPairs[kShownFindings - 1].a;
        for (int w = firstWord; w < setWords; ++w) {
            for (std::uint64_t bits = candidates[w]; bits != 0; bits &= bits - 1) {
                const int y = w * 64 + std::countr_zero(bits);
                if (comparisons == kNearComparisonBound) {
                    return true;
                }
                ++comparisons;
                if (withinColumns(xRow, rowAt[y] + firstByte, words, nearColumns)) {
                    nearMisses += xSlots * s.keySlots.size(y);
                    if (mayBeTold) {
                        keepShownPairs(s, x, y);
                    }
                }
            }
        }
    }
    return false;
}

void findNearMisses(int nearColumns, FindingTablesStorage& s, FindingSink& sink) {
    s.shownPairCount = 0;
    const int rows = s.chainEndKeys.count();
    std::int64_t nearMisses = 0;
    bool stopped = false;
    if (nearColumns > 0 && rows >= 2) {
        std::uint8_t varying[kRecordColumns];
        const int varyingCount = findVaryingColumns(s, rows, varying);
        // In a record, the fewest words that span the first varying column to the last hold
        // every difference; loads need no alignment, and they stay inside the record.
        const char* const* rowAt = s.chainEndKeys.allBytes();
        const int spanBytes = varying[varyingCount - 1] - varying[0] + 1;
        int words = (spanBytes + static_cast<int>(kWord) - 1) / static_cast<int>(kWord);
        int firstByte = std::min<int>(varying[0], kRecordColumns - words * static_cast<int>(kWord));
        std::uint8_t position[kRecordColumns];
        std::copy_n(varying, varyingCount, position);
        const int packedWords =
            (varyingCount + static_cast<int>(kWord) - 1) / static_cast<int>(kWord);
        if (2 * packedWords <= words) {
            rowAt = packRows(s, rows, varying, varyingCount, packedWords);
            firstByte = 0;
            words = packedWords;
            for (int i = 0; i < varyingCount; ++i) {
                position[i] = static_cast<std::uint8_t>(i);
            }
        }
        // Two rows within nearColumns columns are equal in at least one of nearColumns + 1
        // disjoint blocks. With no more columns than that, every pair is near: one empty block
        // puts all rows in one class.
        const int blocks = varyingCount > nearColumns ? nearColumns + 1 : 1;
        classifyRows(s, rows, rowAt, position, varyingCount, blocks);
        stopped =
            compareCandidates(s, rows, rowAt, firstByte, words, blocks, nearColumns, nearMisses);
    }
    std::uint8_t columns[kRecordColumns];
    for (int i = 0; i < s.shownPairCount; ++i) {
        const TrackEnd a = s.slotEnd[s.shownPairs[i].a];
        const TrackEnd b = s.slotEnd[s.shownPairs[i].b];
        const char* const aRecord = s.chainEndKeys.bytes(s.slotKey[s.shownPairs[i].a]);
        const char* const bRecord = s.chainEndKeys.bytes(s.slotKey[s.shownPairs[i].b]);
        std::size_t count = 0;
        for (int w = 0; w < kRecordWords; ++w) {
            count += static_cast<std::size_t>(
                nonZeroByteNumbers(recordWord(aRecord, w) ^ recordWord(bRecord, w),
                                   w * static_cast<int>(kWord) + 1, columns + count));
        }
        sink.nearMiss(a, b, {columns, count});
    }
    sink.kindEnd(FindingKind::nearMiss, nearMisses, stopped);
}

}  // namespace

void findFindings(const TrackSet& tracks, const ChainEnds& chainEnds, int nearColumns,
                  FindingTables& tables, FindingSink& sink) {
    FindingTablesStorage& s = tables.storage();
    findJunctions(tracks, s, sink);
    collectChainEnds(tracks, chainEnds, s);
    findTouches(tracks, s, sink);
    findNearMisses(std::clamp(nearColumns, 0, kMaxNearColumns), s, sink);
}

}  // namespace kestro
