// Joining the tracks of one file into chains.
//
// A chain is a run of tracks, each taken forward (first point to last) or reversed, in which
// every member ends on exactly the point record on which the next one begins; records are the
// same point only when all 120 columns are equal. Chains are built one at a time from the
// lowest unused track (the seed), in passes over the track numbers from 1: each unused track
// is tested against the chain's two end records by four joins, in this order:
//   1. the end record is the track's first point:  +t after the last member
//   2. the start record is the track's last point: +t in front of member 1
//   3. the end record is the track's last point:   -t after the last member
//   4. the start record is the track's first point: -t in front of member 1
// A track that fits joins at once and later tracks are tested against the new ends; a chain is
// complete after a whole pass that joined nothing. A directed chaining (--directed) makes only
// joins 1 and 2, in the same order, so that every member is +t.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "tracks/end_index.h"
#include "tracks/track_set.h"

namespace kestro {

// One complete chain: members 1..memberCount; +t runs track t forward, -t reversed.
struct Chain {
    std::span<const std::int32_t> members;
    int memberCount() const { return static_cast<int>(members.size()); }
};

// Receives each chain as soon as it is complete, in the order the chains are built.
class ChainSink {
  public:
    virtual void chainComplete(const Chain& chain) = 0;

  protected:
    ~ChainSink() = default;
};

// The chaining state, sized once for the run and reused for every list entry.
struct ChainTables {
    ChainTables();
    ChainTables(const ChainTables&) = delete;
    ChainTables& operator=(const ChainTables&) = delete;

    // The chain under construction, or the one just completed.
    Chain chain() const;
    std::int32_t member(int k) const { return memberSlots[firstMember + k - 1]; }

    std::unique_ptr<std::int32_t[]> used;  // per track number 1..kTrackCapacity: 0 or 1
    int usedCount = 0;                     // tracks of the current file with `used` 1
    int lowestUnused = 1;                  // no track below it is unused
    // Members sit in the middle of room for kTrackCapacity on either side, so that putting a
    // member in front of the chain moves nothing.
    std::unique_ptr<std::int32_t[]> memberSlots;
    int firstMember = 0;
    int memberCount = 0;
    PointRecord startRecord{};               // the entry point of member 1
    PointRecord endRecord{};                 // the exit point of the last member
    ChainJoins joins = ChainJoins::turning;  // set once for the run
    EndRecordIndex index;
};

// Marks tracks 1..trackCount as not used.
void clearUsed(ChainTables& chains, int trackCount);

// Builds every chain of `tracks` and hands each to `sink` as soon as it is complete, until
// every track is used. A file without tracks gives one chain without members. Finds the
// tracks that fit through an index of the end records; the chains are exactly those of the
// scan below, member for member.
void joinTracks(const TrackSet& tracks, ChainTables& chains, ChainSink& sink);

// The same chains by the plain scan: every pass tests every unused track from track 1 on with
// up to four 120-column comparisons. Quadratic; kept as the reference for joinTracks.
void joinTracksByScan(const TrackSet& tracks, ChainTables& chains, ChainSink& sink);

}  // namespace kestro
