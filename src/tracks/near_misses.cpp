#include "tracks/near_misses.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

namespace kestro::findings {
namespace {

// Rows are packed (their varying columns side by side) only when that at least halves the
// words a comparison reads: ends that vary in a few scattered columns compare faster packed,
// and the files of many varying columns, which have the most candidates, cost no table.
constexpr int kMaxPackedWords = kRecordWords / 2;
// A class of at least this many rows is also kept as a set of bits: the candidates of a row
// are the union of its classes, and or-ing a big class's words costs far less than walking
// its members once per block, when a pair of rows is equal in many blocks.
constexpr int kBigClass = 128;
constexpr int kMaxBigClassesPerBlock = kMaxEnds / kBigClass;

std::uint64_t wordAt(const char* bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, kWord);
    return word;
}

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

// The number of bytes of `word` that are not zero. Sums the bytes' flags by one multiplication
// rather than std::popcount, which is a library call on processors without its instruction.
int nonZeroBytes(std::uint64_t word) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    const std::uint64_t flags = ((((word & kLow7) + kLow7) | word) >> 7) & kOnes;
    return static_cast<int>((flags * kOnes) >> 56);
}

// The bits set in `word`, without the library call std::popcount may be (as above).
int bitCount(std::uint64_t word) {
    word -= (word >> 1) & 0x5555555555555555ULL;
    word = (word & 0x3333333333333333ULL) + ((word >> 2) & 0x3333333333333333ULL);
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((word * 0x0101010101010101ULL) >> 56);
}

// In how many of the bytes of their first `words` words rows x and y differ, or most + 1 where
// they differ in more than `most`. Near records are equal in most words, which cost a load and
// a test each; a pair of more columns is left at the first word past them.
int differingColumns(const char* x, const char* y, int words, int most) {
    int differing = 0;
    for (int w = 0; w < words; ++w) {
        const std::uint64_t a = wordAt(x + w * kWord);
        const std::uint64_t b = wordAt(y + w * kWord);
        if (a != b) {
            differing += nonZeroBytes(a ^ b);
            if (differing > most) {
                return most + 1;
            }
        }
    }
    return differing;
}

// Gives the numbers (from 0) of the columns in which the rows are not all equal in `varying`
// and returns how many there are. Every other column is equal in all of them, so comparing
// whole records counts the same differing columns.
int findVaryingColumns(const ChainEndRecords& records, std::uint8_t* varying) {
    std::uint64_t differs[kRecordWords] = {};
    const char* const base = records.rowBytes(0);
    for (int r = 1; r < records.rowCount(); ++r) {
        const char* const row = records.rowBytes(r);
        for (int w = 0; w < kRecordWords; ++w) {
            differs[w] |= wordAt(base + w * kWord) ^ wordAt(row + w * kWord);
        }
    }
    int count = 0;
    for (int w = 0; w < kRecordWords; ++w) {
        count += nonZeroByteNumbers(differs[w], w * kWordBytes, varying + count);
    }
    return count;
}

// The span of a row that block `block` of `blocks` compares: from the block's first varying
// column to its last, since the columns between them that do not vary are equal in every row.
struct BlockSpan {
    int offset;
    std::size_t length;
};

// A limit of comparisons that no pass reaches: the pairs of a file are fewer.
constexpr std::int64_t kNoComparisonBound = std::int64_t{kMaxEnds} * kMaxEnds;

}  // namespace

// The steps of the search are defined inline: each has its one caller in this file, so that the
// compiler may fold it into that caller as it does a function of this file alone. compareRow
// stays a call of its own: folded into the loop over the rows, its comparison loop lost its
// registers and took about 5 % more instructions on the worst-case files.

// Where the varying columns of row r lie: in the `words` words from rowAt[r] + firstByte.
struct NearMissSearch::RowReader {
    const char* const* rowAt;
    int firstByte;
    int words;
    const char* row(int r) const { return rowAt[r] + firstByte; }
};

// How the rows are read, varying column i standing at position[i] of a row.
struct NearMissSearch::RowLayout {
    RowReader reader;
    int varyingCount;
    std::uint8_t position[kRecordColumns];
};

// The comparisons made and the near misses found in the file so far, and how many comparisons
// it may make.
struct NearMissSearch::Tally {
    std::int64_t comparisons;
    std::int64_t nearMisses;
    std::int64_t limit;
};

// One pass over the rows: the blocks their classes are of (0: every pair is a candidate), and
// the columns of the pairs it finds, from `fewest` to `most`.
struct NearMissSearch::Pass {
    int blocks;
    int fewest;
    int most;
};

NearMissSearch::NearMissSearch()
    : packed_(
          std::make_unique_for_overwrite<char[]>(std::size_t{kMaxEnds} * kMaxPackedWords * kWord)),
      packedRow_(std::make_unique_for_overwrite<const char*[]>(kMaxEnds)),
      classMembers_(
          std::make_unique_for_overwrite<ClassMember[]>(std::size_t{kMaxEnds} * kMaxBlocks)),
      placeInClass_(
          std::make_unique_for_overwrite<ClassPlace[]>(std::size_t{kMaxEnds} * kMaxBlocks)),
      rowClass_(std::make_unique_for_overwrite<RowNumber[]>(kMaxEnds)),
      classSize_(std::make_unique_for_overwrite<std::int32_t[]>(kMaxEnds)),
      bigClassBits_(std::make_unique_for_overwrite<std::uint64_t[]>(
          std::size_t{kMaxBlocks} * kMaxBigClassesPerBlock * kSetWords)) {}

void NearMissSearch::find(const ChainEndRecords& records, int nearColumns, NearMissLoan loan,
                          FindingSink& sink) {
    shownPairCount_ = 0;
    rows_ = records.rowCount();
    setWords_ = (rows_ + 63) / 64;
    Tally tally{0, 0, kNearComparisonBound};
    SearchEnd end;
    if (nearColumns > 0 && rows_ >= 2) {
        RowLayout layout;
        layOutRows(records, layout);
        // No two rows differ in more columns than vary: the levels past them find nothing.
        const int lastLevel = std::min(nearColumns, layout.varyingCount);
        const std::int64_t pairs = std::int64_t{rows_} * (rows_ - 1) / 2;
        if (pairs * lastLevel <= kNearComparisonBound) {
            // No level compares more than every pair: the search by levels finds every near
            // miss, and comparing its candidates once, closest first, finds the same.
            findAll(records, layout, loan.blockKeys, lastLevel, tally);
        } else {
            end = findByLevels(records, layout, loan.blockKeys, lastLevel, tally);
        }
    }
    tellShownPairs(records, sink);
    sink.kindEnd(FindingKind::nearMiss, tally.nearMisses, end);
}

// Finds every pair within `lastLevel` columns, where the search by levels would not reach the
// bound: few rows compare every pair, which costs less than sorting them into the classes of
// every level; more compare the candidates of the last level.
inline void NearMissSearch::findAll(const ChainEndRecords& records, const RowLayout& layout,
                                    ByteKeys& keys, int lastLevel, Tally& tally) {
    tally.limit = kNoComparisonBound;
    const int blocksOfAllLevels = lastLevel * (lastLevel + 3) / 2;
    if (rows_ - 1 <= 4 * blocksOfAllLevels) {
        compareCandidates(records, layout, Pass{0, 1, lastLevel}, tally);
        return;
    }
    const int blocks = blocksOfLevel(layout, lastLevel);
    classifyRows(keys, layout, blocks);
    compareCandidates(records, layout, Pass{blocks, 1, lastLevel}, tally);
}

// The search by levels, where it may reach the bound: level d compares its candidates for the
// pairs of exactly d columns, those of fewer being found by the levels before, and the
// comparisons of all levels count against the bound. A level's comparisons are its candidates,
// so they are counted first, without comparing: the bound falls in the first level whose
// candidates pass it. Then the pairs of that level are compared up to the bound, and every pair
// within the levels before it is found by comparing the candidates of the last of them once,
// as the levels would, so that every pair is compared at most twice.
inline SearchEnd NearMissSearch::findByLevels(const ChainEndRecords& records,
                                              const RowLayout& layout, ByteKeys& keys,
                                              int lastLevel, Tally& tally) {
    std::int64_t before = 0;  // the comparisons of the levels before
    int level = 1;
    for (;; ++level) {
        const int blocks = blocksOfLevel(layout, level);
        classifyRows(keys, layout, blocks);
        const std::int64_t candidates = countCandidates(blocks, kNearComparisonBound - before);
        if (before + candidates > kNearComparisonBound) {
            break;
        }
        if (level == lastLevel) {
            // The bound falls in no level: every pair within them is found.
            compareCandidates(records, layout, Pass{blocks, 1, level}, tally);
            return SearchEnd{};
        }
        before += candidates;
    }
    tally.comparisons = before;
    compareCandidates(records, layout, Pass{blocksOfLevel(layout, level), level, level}, tally);
    SearchEnd end{.stopped = true, .completeColumns = level - 1, .completeCount = 0};
    if (level > 1) {
        const std::int64_t ofLevel = tally.nearMisses;
        const int blocks = blocksOfLevel(layout, level - 1);
        classifyRows(keys, layout, blocks);
        Tally complete{0, 0, kNoComparisonBound};
        compareCandidates(records, layout, Pass{blocks, 1, level - 1}, complete);
        end.completeCount = complete.nearMisses;
        tally.nearMisses = ofLevel + complete.nearMisses;
    }
    return end;
}

// Two rows within `columns` columns are equal in at least one of columns + 1 disjoint blocks.
// With no more varying columns than that, every pair is within them: one empty block puts all
// rows in one class.
inline int NearMissSearch::blocksOfLevel(const RowLayout& layout, int columns) {
    return layout.varyingCount > columns ? columns + 1 : 1;
}

// How many candidates the rows have in all, as far as `atMost`, past which it stops counting.
inline std::int64_t NearMissSearch::countCandidates(int blocks, std::int64_t atMost) {
    std::int64_t count = 0;
    for (int x = 0; x < rows_ && count <= atMost; ++x) {
        gatherCandidates(x, blocks);
        for (int w = x / 64; w < setWords_; ++w) {
            if (candidates_[w] != 0) {
                count += bitCount(candidates_[w]);
            }
        }
    }
    return count;
}

// In a record, the fewest words that span the first varying column to the last hold every
// difference; loads need no alignment, and they stay inside the record.
inline void NearMissSearch::layOutRows(const ChainEndRecords& records, RowLayout& layout) {
    std::uint8_t varying[kRecordColumns];
    const int count = findVaryingColumns(records, varying);
    const int spanBytes = varying[count - 1] - varying[0] + 1;
    const int packedWords = (count + kWordBytes - 1) / kWordBytes;
    const int spanWords = (spanBytes + kWordBytes - 1) / kWordBytes;
    layout.varyingCount = count;
    if (2 * packedWords <= spanWords) {
        layout.reader = {packRows(records, varying, count, packedWords), 0, packedWords};
        for (int i = 0; i < count; ++i) {
            layout.position[i] = static_cast<std::uint8_t>(i);
        }
        return;
    }
    layout.reader = {
        records.allRowBytes(),
        std::min(static_cast<int>(varying[0]), kRecordColumns - spanWords * kWordBytes), spanWords};
    std::copy_n(varying, count, layout.position);
}

// Packs each row's `count` varying columns into `words` whole words; returns where each row
// starts.
inline const char* const* NearMissSearch::packRows(const ChainEndRecords& records,
                                                   const std::uint8_t* varying, int count,
                                                   int words) {
    const std::size_t rowBytes = static_cast<std::size_t>(words) * kWord;
    for (int r = 0; r < rows_; ++r) {
        const char* const record = records.rowBytes(r);
        char* const out = packed_.get() + r * rowBytes;
        for (int i = 0; i < count; ++i) {
            out[i] = record[varying[i]];
        }
        std::fill(out + count, out + rowBytes, '\0');
        packedRow_[r] = out;
    }
    return packedRow_.get();
}

// Splits the varying columns into blocks and sorts the rows into classes of rows equal in each
// block.
inline void NearMissSearch::classifyRows(ByteKeys& keys, const RowLayout& layout, int blocks) {
    int sets = 0;
    for (int block = 0; block < blocks; ++block) {
        const int classes = sortIntoClasses(keys, layout, block, blocks);
        const int bigClasses = numberClasses(classes);
        firstBigClass_[block] = sets;
        placeRows(block, classes, bigClasses);
        sets += bigClasses;
    }
}

// Gives each row the number of its class in the block (rowClass_); returns how many classes.
inline int NearMissSearch::sortIntoClasses(ByteKeys& keys, const RowLayout& layout, int block,
                                           int blocks) {
    const int from = blocks == 1 ? 0 : block * layout.varyingCount / blocks;
    const int to = blocks == 1 ? 0 : (block + 1) * layout.varyingCount / blocks;
    const BlockSpan span =
        from == to
            ? BlockSpan{0, 0}
            : BlockSpan{layout.position[from], static_cast<std::size_t>(layout.position[to - 1] -
                                                                        layout.position[from] + 1)};
    keys.reset(rows_, span.length);
    for (int r = 0; r < rows_; ++r) {
        rowClass_[r] = static_cast<RowNumber>(keys.keyOf(layout.reader.rowAt[r] + span.offset));
    }
    return keys.count();
}

// Makes each class's entry of classSize_ where its next row goes in the block's members or, for
// a big class, -1 - its number among the block's big ones, numbered in the order they came;
// returns how many big classes there are.
inline int NearMissSearch::numberClasses(int classes) {
    std::int32_t* const size = classSize_.get();
    std::fill_n(size, classes, 0);
    for (int r = 0; r < rows_; ++r) {
        ++size[rowClass_[r]];
    }
    int big = 0;
    for (int c = 0, at = 0; c < classes; ++c) {
        const int count = size[c];
        size[c] = count >= kBigClass ? -1 - big++ : at;
        at += count >= kBigClass ? 0 : count;
    }
    return big;
}

// Puts every row of the block into its class: into the members of a small class, whose last
// member is then marked, or into the set of bits of a big one.
inline void NearMissSearch::placeRows(int block, int classes, int bigClasses) {
    const std::ptrdiff_t blockStart = static_cast<std::ptrdiff_t>(block) * rows_;
    ClassMember* const members = classMembers_.get() + blockStart;
    ClassPlace* const place = placeInClass_.get() + blockStart;
    std::uint64_t* const bits =
        bigClassBits_.get() + static_cast<std::ptrdiff_t>(firstBigClass_[block]) * setWords_;
    std::fill_n(bits, bigClasses * setWords_, 0);
    std::int32_t* const size = classSize_.get();
    for (int r = 0; r < rows_; ++r) {
        std::int32_t& entry = size[rowClass_[r]];
        if (entry < 0) {
            place[r] = ClassPlace::bigClass(-1 - entry);
            bits[(-1 - entry) * setWords_ + r / 64] |= std::uint64_t{1} << (r % 64);
        } else {
            members[entry] = ClassMember::of(r);
            place[r] = ClassPlace::member(entry++);
        }
    }
    for (int c = 0; c < classes; ++c) {
        if (size[c] > 0) {  // the end of a small class, which has a row
            members[size[c] - 1].markLastOfClass();
        }
    }
}

// Compares each row with the later rows it shares a class with in any block of the pass (with
// none, every later row), each pair once and in ascending order, until the tally's limit of
// comparisons; adds the slot pairs of the rows that differ in the pass's columns to the tally
// and keeps the first ones told. Returns whether it stopped at the limit.
inline bool NearMissSearch::compareCandidates(const ChainEndRecords& records,
                                              const RowLayout& layout, Pass pass, Tally& tally) {
    bool stopped = false;
    for (int x = 0; x < rows_ && !stopped; ++x) {
        if (pass.blocks == 0) {
            gatherLaterRows(x);
        } else {
            gatherCandidates(x, pass.blocks);
        }
        stopped = compareRow(records, layout.reader, x, pass, tally);
    }
    return stopped;
}

// Every row after x in candidates_, from the word that holds x on.
inline void NearMissSearch::gatherLaterRows(int x) {
    const int firstWord = x / 64;
    std::fill(candidates_ + firstWord, candidates_ + setWords_, ~std::uint64_t{0});
    if (rows_ % 64 != 0) {
        candidates_[setWords_ - 1] &= ~(~std::uint64_t{0} << (rows_ % 64));
    }
    candidates_[firstWord] &= x % 64 == 63 ? 0 : ~std::uint64_t{0} << (x % 64 + 1);
}

// The union of x's classes in candidates_, from the word that holds x on, less x and the rows
// before it.
inline void NearMissSearch::gatherCandidates(int x, int blocks) {
    const int firstWord = x / 64;
    std::uint64_t* const candidates = candidates_;
    std::fill(candidates + firstWord, candidates + setWords_, 0);
    for (int block = 0; block < blocks; ++block) {
        const ClassPlace place = placeInClass_[block * rows_ + x];
        if (place.inBigClass()) {
            const std::uint64_t* const bits =
                bigClassBits_.get() +
                static_cast<std::ptrdiff_t>(firstBigClass_[block] + place.bigClassNumber()) *
                    setWords_;
            for (int w = firstWord; w < setWords_; ++w) {
                candidates[w] |= bits[w];
            }
            continue;
        }
        const ClassMember* const members =
            classMembers_.get() + static_cast<std::ptrdiff_t>(block) * rows_;
        for (int m = place.memberPlace(); !members[m].lastOfClass();) {
            const int y = members[++m].row();
            candidates[y / 64] |= std::uint64_t{1} << (y % 64);
        }
    }
    candidates[firstWord] &= x % 64 == 63 ? 0 : ~std::uint64_t{0} << (x % 64 + 1);
}

// Compares row x with its candidates, until the limit; returns whether it stopped there.
bool NearMissSearch::compareRow(const ChainEndRecords& records, RowReader rows, int x, Pass pass,
                                Tally& tally) {
    const char* const xRow = rows.row(x);
    const std::span<const std::int32_t> xSlots = records.slotsOf(x);
    // Rows are numbered by their lowest slot, so every pair of x and a later row starts there.
    const bool mayBeTold = mayKeepPairsFrom(pass.fewest, xSlots[0]);
    Tally counted = tally;  // a copy, which the calls that keep a pair leave in registers
    bool stopped = false;
    for (int w = x / 64; w < setWords_ && !stopped; ++w) {
        for (std::uint64_t bits = candidates_[w]; bits != 0; bits &= bits - 1) {
            const int y = w * 64 + std::countr_zero(bits);
            stopped = counted.comparisons == counted.limit;
            if (stopped) {
                break;
            }
            ++counted.comparisons;
            const int columns = differingColumns(xRow, rows.row(y), rows.words, pass.most);
            if (columns >= pass.fewest && columns <= pass.most) {
                counted.nearMisses +=
                    static_cast<std::int64_t>(xSlots.size() * records.slotsOf(y).size());
                if (mayBeTold) {
                    keepShownPairs(records, x, y, columns);
                }
            }
        }
    }
    tally = counted;
    return stopped;
}

// Whether a pair of `columns` columns whose slots start at `slot` or later may still be kept:
// not once the pairs kept fill their room and all come before it (of fewer columns, which the
// levels before found, or of as many, starting below it).
inline bool NearMissSearch::mayKeepPairsFrom(int columns, int slot) const {
    if (shownPairCount_ < kShownFindings) {
        return true;
    }
    const SlotPair& last = shownPairs_[kShownFindings - 1];
    return columns < last.columns || (columns == last.columns && slot <= last.a);
}

// Keeps the first kShownFindings pairs of slots of the rows `x` and `y`, `columns` apart: every
// slot of one with every slot of the other.
inline void NearMissSearch::keepShownPairs(const ChainEndRecords& records, int x, int y,
                                           int columns) {
    const std::span<const std::int32_t> xs = records.slotsOf(x);
    const std::span<const std::int32_t> ys = records.slotsOf(y);
    const auto full = [&] { return shownPairCount_ == kShownFindings; };
    // The lowest pair of these two rows comes from their lowest slots.
    const SlotPair lowest{columns, std::min(xs[0], ys[0]), std::max(xs[0], ys[0])};
    if (full() && !(lowest < shownPairs_[kShownFindings - 1])) {
        return;
    }
    // A pair with a slot past the first kShownFindings of its row has kShownFindings lower
    // pairs of the same two rows.
    const std::size_t xEnd = std::min<std::size_t>(xs.size(), kShownFindings);
    const std::size_t yEnd = std::min<std::size_t>(ys.size(), kShownFindings);
    for (std::size_t i = 0; i < xEnd; ++i) {
        for (std::size_t j = 0; j < yEnd; ++j) {
            const SlotPair pair{columns, std::min(xs[i], ys[j]), std::max(xs[i], ys[j])};
            if (!full() || pair < shownPairs_[kShownFindings - 1]) {
                insertShownPair(pair);
            }
        }
    }
}

// Puts `pair` in its place among the pairs kept, the last one dropping out when they are full.
inline void NearMissSearch::insertShownPair(SlotPair pair) {
    int at = shownPairCount_ == kShownFindings ? kShownFindings - 1 : shownPairCount_++;
    for (; at > 0 && pair < shownPairs_[at - 1]; --at) {
        shownPairs_[at] = shownPairs_[at - 1];
    }
    shownPairs_[at] = pair;
}

inline void NearMissSearch::tellShownPairs(const ChainEndRecords& records,
                                           FindingSink& sink) const {
    std::uint8_t columns[kRecordColumns];
    for (int i = 0; i < shownPairCount_; ++i) {
        const SlotPair pair = shownPairs_[i];
        const char* const aRecord = records.rowBytes(records.rowOf(pair.a));
        const char* const bRecord = records.rowBytes(records.rowOf(pair.b));
        std::size_t count = 0;
        for (int w = 0; w < kRecordWords; ++w) {
            count += static_cast<std::size_t>(
                nonZeroByteNumbers(wordAt(aRecord + w * kWord) ^ wordAt(bRecord + w * kWord),
                                   w * kWordBytes + 1, columns + count));
        }
        sink.nearMiss(records.slotEnd(pair.a), records.slotEnd(pair.b), {columns, count});
    }
}

}  // namespace kestro::findings
