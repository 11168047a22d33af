// The findings of chain ends that differ in only a few columns: near misses.
//
// Identical chain-end records are collapsed first into rows (they are no near miss of each
// other, and many equal ends must not multiply the work). Only the columns in which the rows
// are not all equal take part, compared straight in the records over the fewest words that
// span them, or packed side by side when that at least halves the words. The search goes level
// by level, closest first: level d finds the pairs of exactly d columns, for d = 1 to K, so
// that where the bound stops it, every pair of fewer columns is found. For level d the varying
// columns are split into d + 1 blocks, and two rows within d columns are equal in at least one
// block: per block the rows fall into classes of equal block text, and the candidates of a row
// are the later rows of its classes in all blocks, each compared once, in ascending order. A
// candidate of fewer than d columns was found by a level before, and is not counted again.
// The comparisons of a level are its candidates, so they are counted before any is compared:
// only the level the bound falls in and the one before it are compared, or the last level where
// it falls in none (findByLevels); where no level can reach the bound, the last level's
// candidates, or every pair of a few rows, are compared once (findAll).
#pragma once

#include <cstdint>
#include <memory>

#include "tracks/finding_tables.h"
#include "tracks/findings.h"

namespace kestro::findings {

class NearMissSearch {
  public:
    NearMissSearch();

    // Tells the pairs of chain ends of `records` that differ in 1 to `nearColumns` columns
    // (none are looked for when it is 0) to `sink`, the first kShownFindings by their number of
    // columns and then in the order of the slots, then how many there are, or at least, when
    // the search stopped after kNearComparisonBound comparisons of all levels, and up to which
    // level it was complete. The loan's keys sort the blocks into classes.
    void find(const ChainEndRecords& records, int nearColumns, NearMissLoan loan,
              FindingSink& sink);

  private:
    static constexpr int kMaxBlocks = kMaxNearColumns + 1;
    // Sets of rows as bits, 64 rows a word.
    static constexpr int kSetWords = (kMaxEnds + 63) / 64;

    // Rows are numbered in 16 bits, to keep the tables a file touches small; the top bit is
    // left for the marks of ClassMember and ClassPlace.
    using RowNumber = std::uint16_t;
    static_assert(kMaxEnds < 0x8000);

    // A row in a block's list of the members of its small classes, class by class and
    // ascending in each: the row, and whether it is the last of its class.
    class ClassMember {
      public:
        static ClassMember of(int row) {
            ClassMember member;
            member.bits_ = static_cast<RowNumber>(row);
            return member;
        }
        int row() const { return bits_ & ~kLastOfClass; }
        bool lastOfClass() const { return (bits_ & kLastOfClass) != 0; }
        void markLastOfClass() { bits_ |= kLastOfClass; }

      private:
        static constexpr RowNumber kLastOfClass = 0x8000;
        RowNumber bits_;  // no initialiser: the tables of members are made uninitialised
    };

    // Where a row stands in a block: its place in the block's list of members or, for a row of
    // a big class, that class's number among the block's big ones.
    class ClassPlace {
      public:
        static ClassPlace member(int place) { return withBits(place); }
        static ClassPlace bigClass(int number) { return withBits(kInBigClass | number); }
        bool inBigClass() const { return (bits_ & kInBigClass) != 0; }
        int memberPlace() const { return bits_; }
        int bigClassNumber() const { return bits_ & ~kInBigClass; }

      private:
        static constexpr RowNumber kInBigClass = 0x8000;
        static ClassPlace withBits(int bits) {
            ClassPlace place;
            place.bits_ = static_cast<RowNumber>(bits);
            return place;
        }
        RowNumber bits_;  // no initialiser, as for ClassMember
    };

    // Two slots, a before b, that differ in `columns` columns; pairs go closest first.
    struct SlotPair {
        std::int32_t columns;
        std::int32_t a;
        std::int32_t b;
        bool operator<(const SlotPair& other) const {
            if (columns != other.columns) {
                return columns < other.columns;
            }
            return a != other.a ? a < other.a : b < other.b;
        }
    };

    struct RowReader;
    struct RowLayout;
    struct Tally;

    void layOutRows(const ChainEndRecords& records, RowLayout& layout);
    const char* const* packRows(const ChainEndRecords& records, const std::uint8_t* varying,
                                int count, int words);
    struct Pass;

    void findAll(const ChainEndRecords& records, const RowLayout& layout, ByteKeys& keys,
                 int lastLevel, Tally& tally);
    SearchEnd findByLevels(const ChainEndRecords& records, const RowLayout& layout, ByteKeys& keys,
                           int lastLevel, Tally& tally);
    static int blocksOfLevel(const RowLayout& layout, int columns);
    std::int64_t countCandidates(int blocks, std::int64_t atMost);
    void classifyRows(ByteKeys& keys, const RowLayout& layout, int blocks);
    int sortIntoClasses(ByteKeys& keys, const RowLayout& layout, int block, int blocks);
    int numberClasses(int classes);
    void placeRows(int block, int classes, int bigClasses);
    bool compareCandidates(const ChainEndRecords& records, const RowLayout& layout, Pass pass,
                           Tally& tally);
    void gatherLaterRows(int x);
    void gatherCandidates(int x, int blocks);
    bool compareRow(const ChainEndRecords& records, RowReader rows, int x, Pass pass, Tally& tally);
    bool mayKeepPairsFrom(int columns, int slot) const;
    void keepShownPairs(const ChainEndRecords& records, int x, int y, int columns);
    void insertShownPair(SlotPair pair);
    void tellShownPairs(const ChainEndRecords& records, FindingSink& sink) const;

    // The rows of the file, and the words of a set of them.
    int rows_ = 0;
    int setWords_ = 0;
    // Packed rows (see layOutRows): [row * words + ...], and where each row starts.
    std::unique_ptr<char[]> packed_;
    std::unique_ptr<const char*[]> packedRow_;
    // Per block and row: classMembers_[block * rows + ...], placeInClass_[block * rows + row].
    std::unique_ptr<ClassMember[]> classMembers_;
    std::unique_ptr<ClassPlace[]> placeInClass_;
    // While a block is sorted: per row its class, per class its size and then its place.
    std::unique_ptr<RowNumber[]> rowClass_;
    std::unique_ptr<std::int32_t[]> classSize_;
    // Per block, its big classes as sets of rows, setWords_ words each, from firstBigClass_.
    std::unique_ptr<std::uint64_t[]> bigClassBits_;
    int firstBigClass_[kMaxBlocks]{};
    std::uint64_t candidates_[kSetWords]{};  // the later rows of the row being compared
    SlotPair shownPairs_[kShownFindings]{};
    int shownPairCount_ = 0;
};

}  // namespace kestro::findings
