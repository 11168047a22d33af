// Loading a track file of 99,998 data records, the most a file may hold, from a real file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_inputs.h"
#include "tracks/track_reader.h"
#include "tracks/track_set.h"

namespace kestro::bench {
namespace {

void BM_LoadLargeTrackFile(benchmark::State& state) {
    std::string folder = (std::filesystem::temp_directory_path() / "kestro-load.XXXXXX").string();
    // mkdtemp replaces the six X's in the string itself, so `folder` names the real folder only
    // after this call and the file's path has to be built below it.
    if (::mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = folder + "/large.trk";
    writeLargeTrackFile(path);
    // One set takes the load of each iteration, so its allocation stays outside the timed loop.
    auto tracks = std::make_unique<TrackSet>();
    for (auto _ : state) {
        loadTrackFile(path, *tracks);
    }
    benchmark::DoNotOptimize(tracks->trackCount);
    // Items are the track and point records; the bytes also count the four header lines.
    state.SetItemsProcessed(state.iterations() * kLargeFileDataRecords);
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
    // Comes last because file_size above still needs the file.
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_LoadLargeTrackFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestro::bench
