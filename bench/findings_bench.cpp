// The findings of a check on one file: the worst-case files (all chain ends near each other,
// every end touching other tracks, every pair a candidate that fails) and the file of 99,998
// data records and a small file, each read from a real file and joined once; the timing covers
// findFindings alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_inputs.h"
#include "tracks/chaining.h"
#include "tracks/findings.h"
#include "tracks/track_reader.h"

namespace kestro::bench {
namespace {

class CountingSink final : public FindingSink {
  public:
    void junction(std::span<const TrackEnd>) override {}
    void opposed(TrackEnd, TrackEnd) override {}
    void touch(TrackEnd, std::int32_t, std::int32_t) override {}
    void nearMiss(TrackEnd, TrackEnd, std::span<const std::uint8_t>) override {}
    void kindEnd(FindingKind kind, std::int64_t count, SearchEnd end) override {
        counts[kind] = count;
        stopped = stopped || end.stopped;
    }
    PerFindingKind<std::int64_t> counts;
    bool stopped = false;
};

enum File { kLarge, kAllNear, kAllTouching, kAllCandidatesFail, kSmall };

void BM_FindFindings(benchmark::State& state) {
    std::string folder =
        (std::filesystem::temp_directory_path() / "kestro-findings.XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = folder + "/file.trk";
    switch (state.range(0)) {
        case kLarge:
            writeLargeTrackFile(path);
            break;
        case kAllNear:
            writeFindingsTrackFile(path, FindingsWorstCase::allNear);
            break;
        case kAllTouching:
            writeFindingsTrackFile(path, FindingsWorstCase::allTouching);
            break;
        case kAllCandidatesFail:
            writeFindingsTrackFile(path, FindingsWorstCase::allCandidatesFail);
            break;
        default:
            writeSmallTrackFile(path, 1);
            break;
    }
    auto tracks = std::make_unique<TrackSet>();
    auto chains = std::make_unique<ChainTables>();
    auto ends = std::make_unique<ChainEnds>();
    auto tables = std::make_unique<FindingTables>();
    loadTrackFile(path, *tracks);
    std::filesystem::remove_all(folder);
    clearUsed(*chains, tracks->trackCount);
    joinTracks(*tracks, *chains, *ends);
    CountingSink sink;
    for (auto _ : state) {
        findFindings(*tracks, *ends, static_cast<int>(state.range(1)), ChainJoins::turning, *tables,
                     sink);
    }
    for (const FindingKindName& kind : kFindingKinds) {
        state.counters[std::string(kind.many)] = static_cast<double>(sink.counts[kind.kind]);
    }
    state.counters["stopped"] = sink.stopped ? 1 : 0;
}

// Arguments: the file (0 the 99,998 records, 1 all near, 2 all touching, 3 all candidates
// fail, 4 the first of the 2,000 small files), then the most columns of a near miss.
BENCHMARK(BM_FindFindings)
    ->ArgNames({"file", "near"})
    ->ArgsProduct({{kLarge, kAllNear, kAllTouching, kAllCandidatesFail, kSmall}, {8}})
    ->Args({kAllNear, 40})
    ->Args({kAllCandidatesFail, 40})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestro::bench
