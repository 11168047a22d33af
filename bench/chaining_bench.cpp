// Chaining one file's tracks: the plain scan against the end index, on random track sets
// and on the set where every pass joins one track.
#include <benchmark/benchmark.h>

#include <memory>

#include "support/generated_tracks.h"
#include "support/track_sets.h"
#include "tracks/chaining.h"

namespace kestro::bench {
namespace {

using testing::Growth;
using testing::loadNumberedTracks;
using testing::NumberedTrack;

enum Shape { kRandom, kOneJoinPerPass };

// Random sets draw their ends from a pool of half as many points as tracks: long chains
// with branches, rings and tracks left alone.
std::vector<NumberedTrack> tracksOfShape(int shape, int trackCount) {
    if (shape == kOneJoinPerPass) {
        return testing::onePerPassTracks(trackCount, Growth::forwardAtEnd);
    }
    return testing::randomTracks(20240504, trackCount, 1 + trackCount / 2);
}

class CountingSink final : public ChainSink {
  public:
    void chainComplete(const Chain& chain) override { members += chain.memberCount(); }
    long members = 0;
};

using JoinTracks = void (*)(const TrackSet&, ChainTables&, ChainSink&);

void chainOneFile(benchmark::State& state, JoinTracks join) {
    auto tracks = std::make_unique<TrackSet>();
    auto chains = std::make_unique<ChainTables>();
    const int trackCount = static_cast<int>(state.range(0));
    loadNumberedTracks(*tracks, tracksOfShape(static_cast<int>(state.range(1)), trackCount));
    CountingSink sink;
    for (auto _ : state) {
        clearUsed(*chains, trackCount);
        join(*tracks, *chains, sink);
    }
    benchmark::DoNotOptimize(sink.members);
    state.SetItemsProcessed(state.iterations() * trackCount);
}

void BM_ChainByScan(benchmark::State& state) {
    chainOneFile(state, joinTracksByScan);
}
void BM_ChainByIndex(benchmark::State& state) {
    chainOneFile(state, joinTracks);
}

// Arguments: the track count, then the shape (0 random, 1 one join per pass).
BENCHMARK(BM_ChainByScan)
    ->ArgNames({"tracks", "onePerPass"})
    ->ArgsProduct({{100, 500, 1999}, {kRandom, kOneJoinPerPass}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChainByIndex)
    ->ArgNames({"tracks", "onePerPass"})
    ->ArgsProduct({{100, 500, 1999}, {kRandom, kOneJoinPerPass}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestro::bench
