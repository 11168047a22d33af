#include "tracks/findings.h"

#include <algorithm>

#include "tracks/finding_tables.h"
#include "tracks/meeting_points.h"
#include "tracks/near_misses.h"

namespace kestro {

namespace findings {

// The searches of a file, each with the tables it owns, and the tables they lend each other.
struct Searches {
    // A constructor of its own: without one, making a Searches would first zero all of it.
    Searches();

    LentTables lent;
    JunctionSearch junctions;
    ChainEndRecords chainEnds;
    OpposedSearch opposed;
    TouchSearch touches;
    NearMissSearch nearMisses;
};

Searches::Searches() = default;

}  // namespace findings

FindingTables::FindingTables() : searches_(std::make_unique<findings::Searches>()) {}
FindingTables::~FindingTables() = default;

ChainEnds::ChainEnds()
    : ends_(std::make_unique_for_overwrite<TrackEnd[]>(findings::kMaxEnds)),
      chainOf_(std::make_unique_for_overwrite<std::int32_t[]>(findings::kMaxEnds)) {}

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

// The searches run in the order their findings are told, which is also the order in which the
// lent tables pass from one to the next (finding_tables.h).
void findFindings(const TrackSet& tracks, const ChainEnds& chainEnds, int nearColumns,
                  ChainJoins joins, FindingTables& tables, FindingSink& sink) {
    findings::Searches& s = tables.searches();
    const findings::JunctionsTold told = s.junctions.find(tracks, s.lent.toJunctions(), sink);
    const findings::ChainEndRecords& records =
        s.chainEnds.collect(tracks, chainEnds, s.lent.toChainEnds(told));
    if (joins == ChainJoins::directed) {
        s.opposed.find(tracks, chainEnds, records, sink);
    }
    s.touches.find(tracks, records, sink);
    s.nearMisses.find(records, std::clamp(nearColumns, 0, kMaxNearColumns),
                      s.lent.toNearMisses(told), sink);
}

}  // namespace kestro
