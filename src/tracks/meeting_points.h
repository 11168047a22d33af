// The findings of ends that are the very point of others, all 120 columns equal: junctions,
// where three or more track ends meet, and touches, where a chain end is a point inside a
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
