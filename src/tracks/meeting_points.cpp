#include "tracks/meeting_points.h"

#include <algorithm>
#include <span>

namespace kestro::findings {
namespace {

constexpr std::int32_t kNotTold = -1;
constexpr std::int32_t kNoRow = -1;

// Every track end of the file, keyed by its record and grouped by key. Keys are numbered in the
// order of their lowest end, which is the order junctions are told in.
void groupTrackEnds(const TrackSet& tracks, JunctionLoan loan) {
    loan.trackEndKeys.reset(2 * tracks.trackCount, kRecordColumns);
    loan.trackEnds.clear();
    for (int t = 1; t <= tracks.trackCount; ++t) {
        const int points = tracks.pointCount[t];
        for (int last = 0; last < (points >= 2 ? 2 : points); ++last) {
            const TrackEnd end{t, last != 0};
            loan.trackEnds.add(end, loan.trackEndKeys.keyOf(recordBytes(tracks, end)));
        }
    }
    loan.trackEnds.group(loan.trackEndKeys.count());
}

// Calls `found` with the row, track and point of every inside point that is a chain end's
// record, in order of track and point, until it returns false.
template <typename Found>
void forEachInsideEnd(const TrackSet& tracks, const ChainEndRecords& records, Found found) {
    for (int u = 1; u <= tracks.trackCount; ++u) {
        const int points = tracks.pointCount[u];
        // The track's points in a row: the lookups between them need not find the track again.
        const PointRecord* const track = points > 2 ? &tracks.point(u, 1) : nullptr;
        for (int p = 2; p < points; ++p) {
            const int row = records.rowOfRecord(track[p - 1].data());
            if (row != ByteKeys::kNoKey && !found(row, u, p)) {
                return;
            }
        }
    }
}

}  // namespace

OpposedSearch::OpposedSearch()
    : rowOfEnd_(std::make_unique_for_overwrite<std::int32_t[]>(kMaxEnds)),
      sideCount_(
          std::make_unique_for_overwrite<std::int32_t[]>(2 * static_cast<std::size_t>(kMaxEnds))) {}

void OpposedSearch::find(const TrackSet& tracks, const ChainEnds& chainEnds,
                         const ChainEndRecords& records, FindingSink& sink) {
    const std::int64_t pairs = count(tracks, chainEnds, records);
    tell(chainEnds, std::min<std::int64_t>(pairs, kShownFindings), sink);
    sink.kindEnd(FindingKind::opposed, pairs, {});
}

// The row of every chain end that can meet another only with a piece turned, and how many
// ends of each row are starts and ends of chains; returns the pairs.
std::int64_t OpposedSearch::count(const TrackSet& tracks, const ChainEnds& chainEnds,
                                  const ChainEndRecords& records) {
    const std::span<const TrackEnd> ends = chainEnds.ends();
    std::fill_n(sideCount_.get(), 2 * static_cast<std::size_t>(records.rowCount()), 0);
    std::int64_t pairs = 0;
    for (std::size_t index = 0; index < ends.size(); ++index) {
        rowOfEnd_[index] = kNoRow;
        const TrackEnd end = ends[index];
        // A track without points has no end to meet. (A chain of one one-point track meets no
        // chain end: any piece that ends or begins on its point joins it, as it is.)
        if (tracks.pointCount[end.track] == 0) {
            continue;
        }
        const int row = records.rowOfRecord(recordBytes(tracks, end));
        rowOfEnd_[index] = row;
        // Each end of the same side already counted makes one more pair with this one.
        pairs += sideCount_[2 * row + (end.last ? 1 : 0)]++;
    }
    return pairs;
}

// The first `wanted` pairs, by their first end, then their second, in the order of the ends.
void OpposedSearch::tell(const ChainEnds& chainEnds, std::int64_t wanted, FindingSink& sink) const {
    const std::span<const TrackEnd> ends = chainEnds.ends();
    std::int64_t told = 0;
    for (std::size_t a = 0; a < ends.size() && told < wanted; ++a) {
        const int row = rowOfEnd_[a];
        if (row == kNoRow || sideCount_[2 * row + (ends[a].last ? 1 : 0)] < 2) {
            continue;
        }
        for (std::size_t b = a + 1; b < ends.size() && told < wanted; ++b) {
            if (rowOfEnd_[b] == row && ends[b].last == ends[a].last) {
                sink.opposed(ends[a], ends[b]);
                ++told;
            }
        }
    }
}

JunctionSearch::JunctionSearch() : told_(std::make_unique_for_overwrite<TrackEnd[]>(kMaxEnds)) {}

JunctionsTold JunctionSearch::find(const TrackSet& tracks, JunctionLoan loan, FindingSink& sink) {
    groupTrackEnds(tracks, loan);
    std::int64_t junctions = 0;
    for (int k = 0; k < loan.trackEndKeys.count(); ++k) {
        const std::span<const std::int32_t> ends = loan.trackEnds.withKey(k);
        if (ends.size() < 3 || ++junctions > kShownFindings) {
            continue;
        }
        for (std::size_t i = 0; i < ends.size(); ++i) {
            told_[i] = loan.trackEnds.end(ends[i]);
        }
        sink.junction({told_.get(), ends.size()});
    }
    sink.kindEnd(FindingKind::junction, junctions, {});
    return {};
}

TouchSearch::TouchSearch()
    : touchCount_(std::make_unique_for_overwrite<std::int32_t[]>(kMaxEnds)),
      hitStart_(std::make_unique_for_overwrite<std::int32_t[]>(kMaxEnds)),
      hitWanted_(std::make_unique_for_overwrite<std::int32_t[]>(kMaxEnds)),
      hitFill_(std::make_unique_for_overwrite<std::int32_t[]>(kMaxEnds)) {}

void TouchSearch::find(const TrackSet& tracks, const ChainEndRecords& records, FindingSink& sink) {
    std::int64_t touches = 0;
    if (records.rowCount() > 0) {
        count(tracks, records);
        touches = reserveTold(records);
        if (reserved_ > 0) {
            collectTold(tracks, records);
        }
        tell(records, sink);
    }
    sink.kindEnd(FindingKind::touch, touches, {});
}

void TouchSearch::count(const TrackSet& tracks, const ChainEndRecords& records) {
    std::int32_t* const touchCount = touchCount_.get();
    std::fill_n(touchCount, records.rowCount(), 0);
    forEachInsideEnd(tracks, records, [touchCount](int row, int, int) {
        ++touchCount[row];
        return true;
    });
}

// The touches told: per chain end in order, its touches, until kShownFindings. A row's first
// slot takes the most of them, so the row's share is reserved there. Returns all touches.
std::int64_t TouchSearch::reserveTold(const ChainEndRecords& records) {
    std::fill_n(hitStart_.get(), records.rowCount(), kNotTold);
    std::int64_t touches = 0;
    reserved_ = 0;
    for (int slot = 0; slot < records.slotCount(); ++slot) {
        const int row = records.rowOf(slot);
        const std::int64_t take = std::min<std::int64_t>(
            touchCount_[row], std::max<std::int64_t>(kShownFindings - touches, 0));
        if (take > 0 && hitStart_[row] == kNotTold) {
            hitStart_[row] = reserved_;
            hitWanted_[row] = static_cast<std::int32_t>(take);
            hitFill_[row] = 0;
            reserved_ += static_cast<int>(take);
        }
        touches += touchCount_[row];
    }
    return touches;
}

void TouchSearch::collectTold(const TrackSet& tracks, const ChainEndRecords& records) {
    int collected = 0;
    forEachInsideEnd(tracks, records, [&](int row, int u, int p) {
        if (hitStart_[row] != kNotTold && hitFill_[row] < hitWanted_[row]) {
            hits_[hitStart_[row] + hitFill_[row]++] = {u, p};
            ++collected;
        }
        return collected < reserved_;
    });
}

void TouchSearch::tell(const ChainEndRecords& records, FindingSink& sink) const {
    std::int64_t told = 0;
    for (int slot = 0; slot < records.slotCount() && told < kShownFindings; ++slot) {
        const int row = records.rowOf(slot);
        const std::int64_t take = std::min<std::int64_t>(touchCount_[row], kShownFindings - told);
        if (take == 0) {
            continue;
        }
        const Hit* const hits = hits_ + hitStart_[row];
        for (std::int64_t h = 0; h < take; ++h) {
            sink.touch(records.slotEnd(slot), hits[h].track, hits[h].point);
        }
        told += take;
    }
}

}  // namespace kestro::findings
