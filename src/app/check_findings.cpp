#include "app/check_findings.h"

#include <cstdint>
#include <span>

#include "app/check_report.h"
#include "app/written_chains.h"
#include "records/text_field.h"
#include "tracks/chaining.h"
#include "tracks/findings.h"

namespace kestro::check {
namespace {

const PointRecord& recordOf(const TrackSet& tracks, TrackEnd end) {
    return end.last ? tracks.point(end.track, tracks.pointCount[end.track])
                    : tracks.point(end.track, 1);
}

// Hands the findings of one entry to the report as the search hands them over, at most
// kShownFindings of each kind and then how many more, and tallies them.
class FindingReporter final : public FindingSink {
  public:
    FindingReporter(CheckTables& check, const TrackSet& tracks, int number)
        : check_(check), tracks_(tracks), entry_(reportedEntry(check, number)) {}

    // An end of a track as the report names it, with the line of its point record.
    ReportedEnd reportedEnd(TrackEnd end) const {
        const int t = end.track;
        return {.track = end.track,
                .last = end.last,
                .line = check_.account.pointLine(tracks_, t, end.last ? tracks_.pointCount[t] : 1)};
    }

    // What a run does at the junction's ends: each joint once, at the exit point of the member
    // before it, then the ends that start or end a chain.
    std::span<const JunctionClause> clausesOf(std::span<const TrackEnd> ends) const {
        JunctionClause* const clauses = check_.junctionClauses.get();
        std::size_t count = 0;
        for (const bool joins : {true, false}) {
            for (const TrackEnd end : ends) {
                EndRole roles[2];
                const int roleCount = rolesOf(check_.writtenChains, tracks_, end, roles);
                for (int at = 0; at < roleCount; ++at) {
                    const EndRole& role = roles[at];
                    const bool joined = role.kind == EndRole::Kind::joined;
                    if (joined != joins || (joined && !role.atExit)) {
                        continue;
                    }
                    clauses[count++] = {
                        .kind = joined ? JunctionClause::Kind::joins
                                : role.kind == EndRole::Kind::startsChain
                                    ? JunctionClause::Kind::startsChain
                                    : JunctionClause::Kind::endsChain,
                        .end = reportedEnd(end),
                        .other = joined ? reportedEnd(role.other) : reportedEnd(end),
                        .chain = role.chain};
                }
            }
        }
        return {clauses, count};
    }

    void junction(std::span<const TrackEnd> ends) override {
        if (!shown(FindingKind::junction)) {
            return;
        }
        ReportedEnd* const reported = check_.junctionEnds.get();
        for (std::size_t index = 0; index < ends.size(); ++index) {
            reported[index] = reportedEnd(ends[index]);
        }
        check_.report->junction({.entry = entry_,
                                 .ends = std::span(reported, ends.size()),
                                 .clauses = clausesOf(ends)});
    }

    // Whether a run without --directed joins the two ends, and by turning which piece, its own
    // chaining tells: it may have taken another piece at that point first.
    void opposed(TrackEnd a, TrackEnd b) override {
        if (!shown(FindingKind::opposed)) {
            return;
        }
        TurningChains& turning = *check_.turning;
        if (!turningChainsMade_) {
            clearUsed(turning.tables, tracks_.trackCount);
            turning.written.clear();
            joinTracks(tracks_, turning.tables, turning.written);
            turningChainsMade_ = true;
        }
        check_.report->opposed({.entry = entry_,
                                .a = reportedEnd(existing(a)),
                                .b = reportedEnd(existing(b)),
                                .turned = turnedToJoin(turning.written, tracks_, a, b)});
    }

    void touch(TrackEnd end, std::int32_t track, std::int32_t point) override {
        if (shown(FindingKind::touch)) {
            check_.report->touch({.entry = entry_,
                                  .end = reportedEnd(end),
                                  .track = track,
                                  .point = point,
                                  .pointLine = check_.account.pointLine(tracks_, track, point)});
        }
    }

    // The differing columns go with both bytes: the report sees no record.
    void nearMiss(TrackEnd a, TrackEnd b, std::span<const std::uint8_t> columns) override {
        if (!shown(FindingKind::nearMiss)) {
            return;
        }
        const PointRecord& aRecord = recordOf(tracks_, a);
        const PointRecord& bRecord = recordOf(tracks_, b);
        std::size_t count = 0;
        for (const std::uint8_t column : columns) {
            columns_[count++] = {
                .column = column, .a = aRecord[column - 1], .b = bRecord[column - 1]};
        }
        check_.report->nearMiss({.entry = entry_,
                                 .a = reportedEnd(a),
                                 .b = reportedEnd(b),
                                 .columns = std::span(columns_, count)});
    }

    void kindEnd(FindingKind kind, std::int64_t count, SearchEnd end) override {
        FindingTally& tally = check_.findings[kind];
        tally.count += count;
        tally.searchStopped = tally.searchStopped || end.stopped;
        const std::int64_t more = count - shown_[kind];
        if (end.stopped) {  // only the near-miss search has a bound
            check_.report->searchStopped({.entry = entry_,
                                          .kind = kind,
                                          .comparisons = kNearComparisonBound,
                                          .count = count,
                                          .completeColumns = end.completeColumns,
                                          .completeCount = end.completeCount});
        } else if (more > 0) {
            check_.report->more({.entry = entry_, .kind = kind, .count = more});
        }
    }

  private:
    // A one-point track has one end, its first, as every other finding names it.
    TrackEnd existing(TrackEnd end) const {
        return {end.track, end.last && tracks_.pointCount[end.track] != 1};
    }

    // Whether a finding of `kind` is told: false when the kind's kShownFindings are out already.
    bool shown(FindingKind kind) {
        if (shown_[kind] == kShownFindings) {
            return false;
        }
        ++shown_[kind];
        return true;
    }

    CheckTables& check_;
    const TrackSet& tracks_;
    ReportedEntry entry_;
    PerFindingKind<int> shown_;
    NearColumn columns_[kRecordColumns];
    bool turningChainsMade_ = false;
};

}  // namespace

void reportFindings(CheckTables& check, const TrackSet& tracks, int number) {
    FindingReporter reporter(check, tracks, number);
    findFindings(tracks, check.chainEnds, check.nearColumns, check.joins, check.findingTables,
                 reporter);
}

}  // namespace kestro::check
