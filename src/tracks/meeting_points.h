// The findings of ends that are the very point of others, all 120 columns equal: junctions,
// where three or more track ends meet; opposed pairs, where two ends of directed chains meet
// that only a piece turned around would join; and touches, where a chain end is a point inside a
// track. Both hash whole records, so each costs a pass over the ends or the points it reads.
#pragma once

#include <cstdint>
#include <memory>

#include "tracks/finding_tables.h"
#include "tracks/findings.h"
#include "tracks/track_set.h"

namespace kestro::findings {

class JunctionSearch {
  public:
    JunctionSearch();

    // Tells the junctions of `tracks` to `sink`, in the order of their lowest end, with the
    // tables of the loan; then they are free for the searches after it.
    JunctionsTold find(const TrackSet& tracks, JunctionLoan loan, FindingSink& sink);

  private:
    std::unique_ptr<TrackEnd[]> told_;  // the ends of the junction being told
};

// The opposed pairs of directed chains: two chain ends on one record that are both starts of
// chains (first points) or both ends (last points). Counted per distinct chain-end record from
// how many of its ends are starts and how many ends, in one pass over the ends; only the pairs
// told are looked for one by one.
class OpposedSearch {
  public:
    OpposedSearch();

    // Tells the opposed pairs among `chainEnds` of `tracks`, whose distinct records are
    // `records`, to `sink`: at most kShownFindings of them, then their total.
    void find(const TrackSet& tracks, const ChainEnds& chainEnds, const ChainEndRecords& records,
              FindingSink& sink);

  private:
    std::int64_t count(const TrackSet& tracks, const ChainEnds& chainEnds,
                       const ChainEndRecords& records);
    void tell(const ChainEnds& chainEnds, std::int64_t wanted, FindingSink& sink) const;

    // Per chain end: its row (distinct record), or -1 for the end of a track without points; per
    // row, its chain starts (2 row) and chain ends (2 row + 1).
    std::unique_ptr<std::int32_t[]> rowOfEnd_;
    std::unique_ptr<std::int32_t[]> sideCount_;
};

// Touches are counted per distinct chain-end record in one pass over the inside points; then,
// when there are any, a second pass collects just the ones told (at most kShownFindings), so
// that no table grows with the number of touches.
class TouchSearch {
  public:
    TouchSearch();

    // Tells the touches of the chain ends `records` of `tracks` to `sink`: per chain end in
    // order, its touches in order of track and point, until kShownFindings.
    void find(const TrackSet& tracks, const ChainEndRecords& records, FindingSink& sink);

  private:
    struct Hit {
        std::int32_t track;
        std::int32_t point;
    };

    void count(const TrackSet& tracks, const ChainEndRecords& records);
    std::int64_t reserveTold(const ChainEndRecords& records);
    void collectTold(const TrackSet& tracks, const ChainEndRecords& records);
    void tell(const ChainEndRecords& records, FindingSink& sink) const;

    // Per row (distinct chain-end record): how many inside points equal it; for the rows whose
    // touches are told, where their hits stand in hits_, how many are told and how many are
    // collected.
    std::unique_ptr<std::int32_t[]> touchCount_;
    std::unique_ptr<std::int32_t[]> hitStart_;
    std::unique_ptr<std::int32_t[]> hitWanted_;
    std::unique_ptr<std::int32_t[]> hitFill_;
    Hit hits_[kShownFindings]{};
    int reserved_ = 0;  // hits to collect
};

}  // namespace kestro::findings
