// Why pieces of a file were not joined. A run joins two tracks only where their end point
// records are equal in all 120 columns; a check tells the three usual reasons a user's pieces
// still come out as separate chains:
//   - a junction: three or more track ends are one point record, and a run joins two of them;
//   - with --directed, an opposed pair: two chain ends are one point record, but both are last
//     points or both first points, so only a piece turned around would join them;
//   - a touch: a chain's end equals a point inside a track (not at its ends), where a run
//     never splits a track;
//   - a near miss: two chain ends differ in only a few columns, so they are different records.
// Findings never change a run: they only explain its chains.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>

#include "tracks/chaining.h"
#include "tracks/track_set.h"

namespace kestro {

// Near misses differ in at most this many columns unless the check is told otherwise.
inline constexpr int kDefaultNearColumns = 8;
inline constexpr int kMaxNearColumns = 40;
// The near-miss search of one file compares at most this many candidate pairs of chain ends:
// the same bound on every machine, so that what a check prints never depends on its speed.
inline constexpr std::int64_t kNearComparisonBound = 4'000'000;
// Findings of each kind told per file; past them, one line says how many more there are.
inline constexpr int kShownFindings = 20;

// One end of a track: its first or its last point record. A one-point track has one end, its
// first.
// No member initialisers: the tables of ends are made uninitialised, so that a file touches only
// the ends it has.
struct TrackEnd {
    std::int32_t track;
    bool last;
};

// The ends of the chains a run writes, in the order the chains are built: each chain's start
// (the entry point of its member 1), then its end (the exit point of its last member); a chain
// without members has none. A chain sees no point counts, so every chain with members leaves
// both slots here: findFindings tells a one-point track's one end as "first", and a chain of
// one one-point track as the one end it has. Room for every end of a full file, allocated once
// for the run.
class ChainEnds final : public ChainSink {
  public:
    ChainEnds();
    void clear() { count_ = 0; }
    void chainComplete(const Chain& chain) override;
    std::span<const TrackEnd> ends() const { return {ends_.get(), count_}; }

    // Which chain (from 0) the end at `index` of ends() belongs to.
    std::int32_t chainOf(std::size_t index) const { return chainOf_[index]; }

  private:
    std::unique_ptr<TrackEnd[]> ends_;
    std::unique_ptr<std::int32_t[]> chainOf_;
    std::size_t count_ = 0;
    std::int32_t chains_ = 0;
};

// The kinds of findings, in the order a file's are told. `count` is no kind: it counts them, so
// that every table of the kinds (kFindingKinds, and each PerFindingKind) grows with a kind added
// above it, and the build fails until kFindingKinds describes the new kind.
enum class FindingKind : std::uint8_t { junction, opposed, touch, nearMiss, count };
inline constexpr int kFindingKindCount = static_cast<int>(FindingKind::count);

// What a kind of findings is called: its lines start with `label` and ": "; one finding of it
// is `one`, more are `many`. A kind that only a directed check looks for (`directedOnly`) is
// told, and tallied in the summary, only by one.
struct FindingKindName {
    FindingKind kind;
    std::string_view label;
    std::string_view one;
    std::string_view many;
    bool directedOnly = false;
};

// One entry per kind, in the order of FindingKind.
inline constexpr FindingKindName kFindingKinds[] = {
    {.kind = FindingKind::junction, .label = "junction", .one = "junction", .many = "junctions"},
    {.kind = FindingKind::opposed,
     .label = "opposed",
     .one = "opposed pair",
     .many = "opposed pairs",
     .directedOnly = true},
    {.kind = FindingKind::touch, .label = "touch", .one = "touch", .many = "touches"},
    {.kind = FindingKind::nearMiss, .label = "near", .one = "near miss", .many = "near misses"},
};

constexpr bool namesEachKindInItsPlace() {
    for (std::size_t index = 0; index < std::size(kFindingKinds); ++index) {
        if (static_cast<std::size_t>(kFindingKinds[index].kind) != index) {
            return false;
        }
    }
    return true;
}
static_assert(std::size(kFindingKinds) == kFindingKindCount,
              "kFindingKinds must describe every kind of FindingKind");
static_assert(namesEachKindInItsPlace(), "kFindingKinds must follow the order of FindingKind");

constexpr const FindingKindName& nameOf(FindingKind kind) {
    return kFindingKinds[static_cast<std::size_t>(kind)];
}

// One value per kind of findings, indexed by the kind: a tally, a count of lines shown.
template <typename Value>
class PerFindingKind {
  public:
    Value& operator[](FindingKind kind) { return values_[static_cast<std::size_t>(kind)]; }
    const Value& operator[](FindingKind kind) const {
        return values_[static_cast<std::size_t>(kind)];
    }

  private:
    std::array<Value, kFindingKindCount> values_{};
};

// How a kind's search ended. Only the near-miss search can stop early, at kNearComparisonBound:
// it looks for the near misses of 1 column first, then for those of 2, and so on, so that where
// it stops, every near miss of fewer columns than the one it stopped at is found.
struct SearchEnd {
    bool stopped = false;
    // Where it stopped: every near miss within `completeColumns` columns (0 when the search
    // stopped among those of 1 column) is among the findings, and there are `completeCount` of
    // them; it stopped among those of completeColumns + 1.
    std::int32_t completeColumns = 0;
    std::int64_t completeCount = 0;
};

// Receives the findings of one file, kind by kind (junctions, opposed pairs, touches, near
// misses), each kind's first kShownFindings in order, then that kind's total. Opposed pairs are
// looked for, and told with their total, only where the chains are directed.
class FindingSink {
  public:
    // Every end that meets at the point, by track number, a track's first end before its last.
    virtual void junction(std::span<const TrackEnd> ends) = 0;
    // Two chain ends of directed chains, `a` before `b` in the order of ChainEnds, are one point
    // record and both last points or both first points, as the chains' members give them (a
    // one-point piece ending a chain gives its last point); in order of `a`, then `b`. Only a
    // piece turned around would join them; whether a chaining that turns pieces does, and
    // which piece it turns, only that chaining tells.
    virtual void opposed(TrackEnd a, TrackEnd b) = 0;
    // A chain end equals point `point` (2 .. count - 1) of track `track`.
    virtual void touch(TrackEnd end, std::int32_t track, std::int32_t point) = 0;
    // Two chain ends, `a` before `b` in the order of ChainEnds, differ in `columns` (1..120,
    // ascending), of which there are 1 to the near-miss bound. The near misses come closest
    // first: by the number of their columns, then by `a`, then by `b`.
    virtual void nearMiss(TrackEnd a, TrackEnd b, std::span<const std::uint8_t> columns) = 0;
    // All findings of `kind`: `count` of them, or at least `count` when `end.stopped` (the
    // near-miss search reached kNearComparisonBound).
    virtual void kindEnd(FindingKind kind, std::int64_t count, SearchEnd end) = 0;

  protected:
    ~FindingSink() = default;
};

namespace findings {
struct Searches;
}

// The searches and their tables, allocated once for the run and reused for every file: nothing
// is allocated per file or per record.
class FindingTables {
  public:
    FindingTables();
    ~FindingTables();
    FindingTables(const FindingTables&) = delete;
    FindingTables& operator=(const FindingTables&) = delete;
    findings::Searches& searches() { return *searches_; }

  private:
    std::unique_ptr<findings::Searches> searches_;
};

// Finds the junctions, the opposed pairs (where `joins` is directed), the touches and the near
// misses (pairs of chain ends that differ in 1 to `nearColumns` columns; none are looked for
// when it is 0) of the loaded file `tracks`, whose chains, made with `joins`, left the ends
// `chainEnds`, and hands them to `sink`.
void findFindings(const TrackSet& tracks, const ChainEnds& chainEnds, int nearColumns,
                  ChainJoins joins, FindingTables& tables, FindingSink& sink);

}  // namespace kestro
