// The chains a run writes for one list entry, member by member, as the check keeps them: which
// chain and place each track has, so that the check can tell which ends a run joins at a
// junction, which tracks it turns around and which chains close into rings. Filled as the
// run's own chain watcher; not for use elsewhere.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "app/check_report.h"
#include "app/record_account.h"
#include "tracks/chaining.h"
#include "tracks/findings.h"
#include "tracks/track_set.h"

namespace kestro::check {

// Keeps every chain as the run hands it on, and hands it on to `ends` too. Its tables are
// sized once for a full file and touched only as a file fills them.
class WrittenChains final : public ChainSink {
  public:
    explicit WrittenChains(ChainEnds& ends);
    // Forgets the chains of the entry before, and their ends.
    void clear();
    void chainComplete(const Chain& chain) override;

    int chainCount() const { return chains_; }
    // Members of chain c (from 1), in the run's order: +t forward, -t reversed.
    std::span<const std::int32_t> members(int c) const;
    // The chain (from 1) and the place in it (from 1) of track t.
    int chainOf(int t) const { return chainOfTrack_[t]; }
    int placeOf(int t) const { return memberAt_[t] - chainStart_[chainOfTrack_[t] - 1] + 1; }

  private:
    ChainEnds& ends_;
    std::unique_ptr<std::int32_t[]> members_;       // every chain's members, one after the other
    std::unique_ptr<std::int32_t[]> chainStart_;    // per chain from 0: its first member's index
    std::unique_ptr<std::int32_t[]> chainOfTrack_;  // per track number
    std::unique_ptr<std::int32_t[]> memberAt_;      // per track number: its index in members_
    int memberCount_ = 0;
    int chains_ = 0;
};

// How a run meets one end of a junction: joined to another end, or starting or ending a chain.
struct EndRole {
    enum class Kind : std::uint8_t { joined, startsChain, endsChain };
    Kind kind;
    TrackEnd other;  // joined: the end it is joined to
    int chain;       // startsChain, endsChain
    bool atExit;     // the end is the exit point of its member: joined, to the next member
};

// The roles of `end` in the chains (one, or two for a one-point track, whose one end is both
// its entry and its exit point), into `roles`; returns how many.
int rolesOf(const WrittenChains& chains, const TrackSet& tracks, TrackEnd end, EndRole (&roles)[2]);

// The track these chains turn around where they join end `a` to end `b`, ends of one side on one
// point record; 0 when they do not join those two ends.
int turnedToJoin(const WrittenChains& chains, const TrackSet& tracks, TrackEnd a, TrackEnd b);

// The tracks a run writes last to first, each with the line of its "H" record.
ReversedFact reversedTracks(const WrittenChains& chains, int trackCount,
                            const RecordAccount& account);

// The chains with at least two points whose first and last written points are equal.
int ringCount(const WrittenChains& chains, const TrackSet& tracks);

// What the line of chain c (from 1) tells.
ChainFact chainFact(const WrittenChains& chains, const TrackSet& tracks,
                    const RecordAccount& account, int c, std::span<ChainMember> room);

}  // namespace kestro::check
