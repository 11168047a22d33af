#include "tracks/chaining.h"

#include <algorithm>

#include "records/text_field.h"

namespace kestro {
namespace {

// Member 1 starts in the middle of its room, which has kTrackCapacity slots on either side.
constexpr int kMemberRoom = 2 * kTrackCapacity + 1;
constexpr int kMiddleSlot = kTrackCapacity;

bool samePoint(const PointRecord& a, const PointRecord& b) {
    return textEqual(asText(a), asText(b));
}

void markUsed(ChainTables& chains, int t) {
    chains.used[t] = 1;
    ++chains.usedCount;
    while (chains.lowestUnused < kTrackCapacity && chains.used[chains.lowestUnused] != 0) {
        ++chains.lowestUnused;
    }
}

void startEmptyChain(ChainTables& chains) {
    chains.firstMember = kMiddleSlot;
    chains.memberCount = 0;
}

void addAfter(ChainTables& chains, std::int32_t member) {
    chains.memberSlots[chains.firstMember + chains.memberCount] = member;
    ++chains.memberCount;
}

void putInFront(ChainTables& chains, std::int32_t member) {
    chains.memberSlots[--chains.firstMember] = member;
    ++chains.memberCount;
}

// The seed is the lowest unused track; it enters forward.
void placeSeed(const TrackSet& tracks, ChainTables& chains, int seed) {
    markUsed(chains, seed);
    addAfter(chains, seed);
    chains.startRecord = tracks.firstPoint[seed];
    chains.endRecord = tracks.lastPoint[seed];
}

// Applies the first of the four joins that holds for track t; false when none does.
bool joinByRecords(const TrackSet& tracks, ChainTables& chains, int t) {
    const PointRecord& first = tracks.firstPoint[t];
    const PointRecord& last = tracks.lastPoint[t];
    // A directed chaining makes joins 1 and 2 only.
    const bool mayTurn = chains.joins == ChainJoins::turning;
    if (samePoint(chains.endRecord, first)) {
        addAfter(chains, t);
        chains.endRecord = last;
    } else if (samePoint(chains.startRecord, last)) {
        putInFront(chains, t);
        chains.startRecord = first;
    } else if (mayTurn && samePoint(chains.endRecord, last)) {
        addAfter(chains, -t);
        chains.endRecord = first;
    } else if (mayTurn && samePoint(chains.startRecord, first)) {
        putInFront(chains, -t);
        chains.startRecord = last;
    } else {
        return false;
    }
    markUsed(chains, t);
    return true;
}

void buildChainByScan(const TrackSet& tracks, ChainTables& chains) {
    startEmptyChain(chains);
    const int n = tracks.trackCount;
    for (bool changed = n > 0; changed;) {
        changed = false;
        for (int t = 1; t <= n; ++t) {
            if (chains.used[t] != 0) {
                continue;
            }
            if (chains.memberCount == 0) {
                placeSeed(tracks, chains, t);
                changed = true;
            } else if (joinByRecords(tracks, chains, t)) {
                changed = true;
            }
        }
    }
}

// The ends of the chain under construction as keys of the end index.
struct ChainEnds {
    int start;
    int end;
};

// Applies the first of the four joins that holds for track t, which the index found fitting
// one of the two ends. A directed index finds only tracks that join 1 or 2 fits. Inlined into
// the chain builder of each kind of joins, as it was when there was one: it is the work per join.
[[gnu::always_inline]] inline void joinByKeys(const TrackSet& tracks, ChainTables& chains,
                                              ChainEnds& ends, int t) {
    const EndRecordIndex& index = chains.index;
    const int first = index.firstKey(t);
    const int last = index.lastKey(t);
    if (ends.end == first) {
        addAfter(chains, t);
        ends.end = last;
        chains.endRecord = tracks.lastPoint[t];
    } else if (ends.start == last) {
        putInFront(chains, t);
        ends.start = first;
        chains.startRecord = tracks.firstPoint[t];
    } else if (ends.end == last) {
        addAfter(chains, -t);
        ends.end = first;
        chains.endRecord = tracks.firstPoint[t];
    } else {
        putInFront(chains, -t);
        ends.start = last;
        chains.startRecord = tracks.lastPoint[t];
    }
    markUsed(chains, t);
    chains.index.retire(t);
}

// The lowest unused track numbered `from` or above that fits either end; 0 when none does.
// Every track below it that the scan would test at this point fits neither end, so the scan
// would pass over them and take this one. The chain's end takes the tracks that begin on it
// and its start those that end on it; an index for turning joins lists both alike.
template <ChainJoins kJoins>
int nextFittingTrack(EndRecordIndex& index, const ChainEnds& ends, int from) {
    const int endList = EndRecordIndex::listBeginningOn<kJoins>(ends.end);
    const int startList = EndRecordIndex::listEndingOn<kJoins>(ends.start);
    const int atEnd = index.nextTrack(endList, from);
    if (startList == endList) {
        return atEnd;
    }
    const int atStart = index.nextTrack(startList, from);
    if (atEnd == 0 || atStart == 0) {
        return std::max(atEnd, atStart);
    }
    return std::min(atEnd, atStart);
}

// The scan's passes, with each pass jumping from one fitting track to the next. Inlined into
// the loop of its kind: a call per chain is felt in a run of many small files.
template <ChainJoins kJoins>
[[gnu::always_inline]] inline void buildChainIndexed(const TrackSet& tracks, ChainTables& chains) {
    startEmptyChain(chains);
    if (tracks.trackCount == 0) {
        return;
    }
    EndRecordIndex& index = chains.index;
    const int seed = chains.lowestUnused;
    placeSeed(tracks, chains, seed);
    index.retire(seed);
    ChainEnds ends{index.firstKey(seed), index.lastKey(seed)};
    bool changed = true;  // the pass that placed the seed
    for (int from = seed + 1;;) {
        const int t = nextFittingTrack<kJoins>(index, ends, from);
        if (t != 0) {
            joinByKeys(tracks, chains, ends, t);
            changed = true;
            from = t + 1;
        } else if (changed) {
            changed = false;
            from = 1;
        } else {
            return;
        }
    }
}

template <typename BuildChain>
void joinAllTracks(const TrackSet& tracks, ChainTables& chains, ChainSink& sink,
                   BuildChain buildChain) {
    do {
        buildChain(tracks, chains);
        sink.chainComplete(chains.chain());
    } while (chains.usedCount < tracks.trackCount);
}

// A lambda, not a pointer to the builder: the loop then calls its builder directly and the
// compiler can inline it.
template <ChainJoins kJoins>
void joinTracksIndexed(const TrackSet& tracks, ChainTables& chains, ChainSink& sink) {
    chains.index.build<kJoins>(tracks);
    joinAllTracks(tracks, chains, sink,
                  [](const TrackSet& t, ChainTables& c) { buildChainIndexed<kJoins>(t, c); });
}

}  // namespace

ChainTables::ChainTables()
    : used(std::make_unique<std::int32_t[]>(kTrackCapacity + 1)),
      memberSlots(std::make_unique<std::int32_t[]>(kMemberRoom)),
      firstMember(kMiddleSlot) {}

Chain ChainTables::chain() const {
    return {{memberSlots.get() + firstMember, static_cast<std::size_t>(memberCount)}};
}

void clearUsed(ChainTables& chains, int trackCount) {
    std::fill_n(chains.used.get() + 1, trackCount, 0);
    chains.usedCount = 0;
    chains.lowestUnused = 1;
}

void joinTracks(const TrackSet& tracks, ChainTables& chains, ChainSink& sink) {
    if (chains.joins == ChainJoins::directed) {
        joinTracksIndexed<ChainJoins::directed>(tracks, chains, sink);
    } else {
        joinTracksIndexed<ChainJoins::turning>(tracks, chains, sink);
    }
}

void joinTracksByScan(const TrackSet& tracks, ChainTables& chains, ChainSink& sink) {
    joinAllTracks(tracks, chains, sink, buildChainByScan);
}

}  // namespace kestro
