/*
 * Keeps the chains of one list entry in flat tables and answers questions about them: what a
 * track's end is joined to, which tracks are turned around, which chains are rings. chainComplete
 * fills the tables chain by chain, and the lookups read them back without searching. The free
 * functions build on these and on entryOf and exitOf, which turn a member's sign into a track end.
 * They need the TrackSet and RecordAccount of the same entry, and clear() must come before the
 * next entry's chains.
 */
#include "app/written_chains.h"

#include <cstdlib>

namespace kestro::check {
namespace {

// A one-point track has one end, its first: its last point is the same record.
TrackEnd endOf(const TrackSet& tracks, std::int32_t track, bool last) {
    // Folding the last end into the first lets sameEnd match them: for a one-point track 5, both
    // ends become {5, false}.
    return {track, last && tracks.pointCount[track] != 1};
}

// The end a member enters by, and the one it leaves by.
TrackEnd entryOf(const TrackSet& tracks, std::int32_t member) {
    // A turned member is walked backwards, so -3 enters by track 3's last point and +3 by its
    // first.
    return endOf(tracks, std::abs(member), member < 0);
}
TrackEnd exitOf(const TrackSet& tracks, std::int32_t member) {
    return endOf(tracks, std::abs(member), member > 0);
}

bool sameEnd(TrackEnd a, TrackEnd b) {
    return a.track == b.track && a.last == b.last;
}

// The points a run writes for a chain: all of member 1's, then all but the entry point of every
// later member, which the member before it has written as its exit point.
int writtenPoints(std::span<const std::int32_t> members, const TrackSet& tracks) {
    int points = 0;
    bool first = true;
    for (const std::int32_t member : members) {
        const int n = tracks.pointCount[std::abs(member)];
        // Members of 4, 3 and 1 points write 4 + 2 + 0 = 6. A later member without points adds 0,
        // not -1.
        points += first ? n : (n > 0 ? n - 1 : 0);
        first = false;
    }
    return points;
}

// Track t as its chain has it: +t forward, -t turned around.
std::int32_t memberOf(const WrittenChains& chains, std::int32_t t) {
    return chains.members(chains.chainOf(t))[static_cast<std::size_t>(chains.placeOf(t) - 1)];
}

const PointRecord& recordOf(const TrackSet& tracks, TrackEnd end) {
    return end.last ? tracks.point(end.track, tracks.pointCount[end.track])
                    : tracks.point(end.track, 1);
}

}  // namespace

// There are at most as many chains as tracks; chainStart_ has one slot more for the end mark after
// the last chain.
WrittenChains::WrittenChains(ChainEnds& ends)
    : ends_(ends),
      members_(std::make_unique_for_overwrite<std::int32_t[]>(kTrackCapacity)),
      chainStart_(std::make_unique_for_overwrite<std::int32_t[]>(kTrackCapacity + 1)),
      chainOfTrack_(std::make_unique_for_overwrite<std::int32_t[]>(kTrackCapacity + 1)),
      memberAt_(std::make_unique_for_overwrite<std::int32_t[]>(kTrackCapacity + 1)) {}

void WrittenChains::clear() {
    memberCount_ = 0;
    chains_ = 0;
    ends_.clear();
}

void WrittenChains::chainComplete(const Chain& chain) {
    ends_.chainComplete(chain);
    // The start is stored at the index from 0, and the increment then makes chains_ the chain's
    // number from 1, which the loop records for each track.
    chainStart_[chains_++] = memberCount_;
    for (const std::int32_t member : chain.members) {
        const int t = std::abs(member);
        chainOfTrack_[t] = chains_;
        memberAt_[t] = memberCount_;
        members_[memberCount_++] = member;
    }
    // This end mark lets members(c) take its size from two neighbouring starts. Chains {1, -2} and
    // {3} give starts 0, 2, 3, so members(2) is the one entry at index 2.
    chainStart_[chains_] = memberCount_;
}

std::span<const std::int32_t> WrittenChains::members(int c) const {
    const int start = chainStart_[c - 1];
    return {members_.get() + start, static_cast<std::size_t>(chainStart_[c] - start)};
}

// `end` must have the form endOf gives: the last end of a one-point track would match neither test
// and yield 0 roles. In a chain {4, -7}, the last end of 7 is an entry, joined to the last end of
// 4.
int rolesOf(const WrittenChains& chains, const TrackSet& tracks, TrackEnd end,
            EndRole (&roles)[2]) {
    const int c = chains.chainOf(end.track);
    const std::span<const std::int32_t> members = chains.members(c);
    const auto k = static_cast<std::size_t>(chains.placeOf(end.track) - 1);
    int count = 0;
    if (sameEnd(end, entryOf(tracks, members[k]))) {
        roles[count++] =
            k == 0 ? EndRole{EndRole::Kind::startsChain, {}, c, false}
                   : EndRole{EndRole::Kind::joined, exitOf(tracks, members[k - 1]), c, false};
    }
    if (sameEnd(end, exitOf(tracks, members[k]))) {
        roles[count++] =
            k + 1 == members.size()
                ? EndRole{EndRole::Kind::endsChain, {}, c, true}
                : EndRole{EndRole::Kind::joined, entryOf(tracks, members[k + 1]), c, true};
    }
    return count;
}

int turnedToJoin(const WrittenChains& chains, const TrackSet& tracks, TrackEnd a, TrackEnd b) {
    const TrackEnd from = endOf(tracks, a.track, a.last);
    const TrackEnd to = endOf(tracks, b.track, b.last);
    EndRole roles[2];
    const int roleCount = rolesOf(chains, tracks, from, roles);
    for (int at = 0; at < roleCount; ++at) {
        if (roles[at].kind != EndRole::Kind::joined || !sameEnd(roles[at].other, to)) {
            continue;
        }
        // When both tracks are turned, a's is the one named. When neither is, the result is 0
        // although the ends are joined, which can happen with one-point tracks.
        if (memberOf(chains, a.track) < 0) {
            return a.track;
        }
        return memberOf(chains, b.track) < 0 ? b.track : 0;
    }
    return 0;
}

ReversedFact reversedTracks(const WrittenChains& chains, int trackCount,
                            const RecordAccount& account) {
    ReversedFact fact;
    for (int t = 1; t <= trackCount; ++t) {
        // Each track from 1 to trackCount must be in a chain by now, as the lookup tables hold
        // nothing valid for others.
        if (memberOf(chains, t) > 0) {
            continue;
        }
        if (fact.shownCount < kShownReversed) {
            fact.shown[fact.shownCount++] = {t, account.trackLine(t)};
        }
        ++fact.count;
    }
    return fact;
}

// At least two points, and the first and the last a run writes are one record.
bool isRing(std::span<const std::int32_t> members, const TrackSet& tracks) {
    // The minimum of two keeps a lone point from counting as a ring because it equals itself.
    return writtenPoints(members, tracks) >= 2 &&
           recordOf(tracks, entryOf(tracks, members.front())) ==
               recordOf(tracks, exitOf(tracks, members.back()));
}

int ringCount(const WrittenChains& chains, const TrackSet& tracks) {
    int rings = 0;
    for (int c = 1; c <= chains.chainCount(); ++c) {
        rings += isRing(chains.members(c), tracks) ? 1 : 0;
    }
    return rings;
}

// `room` needs at least as many entries as the chain has members, and must outlive the fact, whose
// members are its filled front part.
ChainFact chainFact(const WrittenChains& chains, const TrackSet& tracks,
                    const RecordAccount& account, int c, std::span<ChainMember> room) {
    const std::span<const std::int32_t> members = chains.members(c);
    std::size_t count = 0;
    for (const std::int32_t member : members) {
        const int t = std::abs(member);
        room[count++] = {
            .member = member, .line = account.trackLine(t), .title = account.trackTitle(t)};
    }
    return {.number = c,
            .chainCount = chains.chainCount(),
            .points = writtenPoints(members, tracks),
            .ring = isRing(members, tracks),
            .members = room.first(count)};
}

}  // namespace kestro::check
