// Placeholder: a plain quadratic search for the findings, obviously correct and slow on large
// files, so that the check can be built and tested end to end. It follows the interface's
// orders and counts exactly; the real search replaces this file.
#include "tracks/findings.h"

#include <algorithm>
#include <vector>

namespace kestro {

struct FindingTablesStorage {};

FindingTables::FindingTables() : storage_(std::make_unique<FindingTablesStorage>()) {}
FindingTables::~FindingTables() = default;

ChainEnds::ChainEnds()
    : ends_(std::make_unique_for_overwrite<TrackEnd[]>(2 * std::size_t{kTrackCapacity} + 2)),
      chainOf_(
          std::make_unique_for_overwrite<std::int32_t[]>(2 * std::size_t{kTrackCapacity} + 2)) {}

void ChainEnds::chainComplete(const Chain& chain) {
    const std::int32_t chainNumber = chains_++;
    if (chain.members.empty()) {
        return;
    }
    const std::int32_t first = chain.members.front();
    const std::int32_t last = chain.members.back();
    ends_[count_] = TrackEnd{first > 0 ? first : -first, first < 0};
    chainOf_[count_++] = chainNumber;
    ends_[count_] = TrackEnd{last > 0 ? last : -last, last > 0};
    chainOf_[count_++] = chainNumber;
}

namespace {

const PointRecord& recordOf(const TrackSet& tracks, TrackEnd end) {
    return end.last ? tracks.point(end.track, tracks.pointCount[end.track])
                    : tracks.point(end.track, 1);
}

// The chain ends as the interface names them: a one-point track's end is its first, and a chain
// of one one-point track has one end.
struct Slot {
    TrackEnd end;
    const PointRecord* record;
};

std::vector<Slot> slotsOf(const TrackSet& tracks, const ChainEnds& chainEnds) {
    std::vector<Slot> slots;
    const auto ends = chainEnds.ends();
    for (std::size_t index = 0; index < ends.size(); ++index) {
        TrackEnd end = ends[index];
        if (tracks.pointCount[end.track] == 1) {
            end.last = false;
            if (index > 0 && chainEnds.chainOf(index - 1) == chainEnds.chainOf(index) &&
                ends[index - 1].track == end.track) {
                continue;
            }
        }
        slots.push_back({end, &recordOf(tracks, end)});
    }
    return slots;
}

void findJunctions(const TrackSet& tracks, FindingSink& sink) {
    std::vector<TrackEnd> ends;
    for (int t = 1; t <= tracks.trackCount; ++t) {
        if (tracks.pointCount[t] >= 1) {
            ends.push_back({t, false});
        }
        if (tracks.pointCount[t] >= 2) {
            ends.push_back({t, true});
        }
    }
    std::vector<bool> taken(ends.size(), false);
    std::int64_t count = 0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        if (taken[i]) {
            continue;
        }
        std::vector<TrackEnd> group{ends[i]};
        for (std::size_t j = i + 1; j < ends.size(); ++j) {
            if (!taken[j] && recordOf(tracks, ends[j]) == recordOf(tracks, ends[i])) {
                taken[j] = true;
                group.push_back(ends[j]);
            }
        }
        if (group.size() >= 3) {
            if (count < kShownFindings) {
                sink.junction(group);
            }
            ++count;
        }
    }
    sink.kindEnd(FindingKind::junction, count, false);
}

void findTouches(const TrackSet& tracks, const std::vector<Slot>& slots, FindingSink& sink) {
    std::int64_t count = 0;
    for (const Slot& slot : slots) {
        for (int u = 1; u <= tracks.trackCount; ++u) {
            for (int p = 2; p <= tracks.pointCount[u] - 1; ++p) {
                if (tracks.point(u, p) == *slot.record) {
                    if (count < kShownFindings) {
                        sink.touch(slot.end, u, p);
                    }
                    ++count;
                }
            }
        }
    }
    sink.kindEnd(FindingKind::touch, count, false);
}

void findNearMisses(const std::vector<Slot>& slots, int nearColumns, FindingSink& sink) {
    std::int64_t count = 0;
    std::int64_t comparisons = 0;
    bool stopped = false;
    if (nearColumns > 0) {
        for (std::size_t a = 0; a < slots.size() && !stopped; ++a) {
            for (std::size_t b = a + 1; b < slots.size(); ++b) {
                if (*slots[a].record == *slots[b].record) {
                    continue;
                }
                if (comparisons == kNearComparisonBound) {
                    stopped = true;
                    break;
                }
                ++comparisons;
                std::uint8_t columns[kRecordColumns];
                int differing = 0;
                for (int c = 0; c < kRecordColumns; ++c) {
                    if ((*slots[a].record)[c] != (*slots[b].record)[c]) {
                        columns[differing++] = static_cast<std::uint8_t>(c + 1);
                    }
                }
                if (differing <= nearColumns) {
                    if (count < kShownFindings) {
                        sink.nearMiss(slots[a].end, slots[b].end,
                                      {columns, static_cast<std::size_t>(differing)});
                    }
                    ++count;
                }
            }
        }
    }
    sink.kindEnd(FindingKind::nearMiss, count, stopped);
}

}  // namespace

void findFindings(const TrackSet& tracks, const ChainEnds& chainEnds, int nearColumns,
                  FindingTables&, FindingSink& sink) {
    const std::vector<Slot> slots = slotsOf(tracks, chainEnds);
    findJunctions(tracks, sink);
    findTouches(tracks, slots, sink);
    findNearMisses(slots, nearColumns, sink);
}

}  // namespace kestro
