// Writes the inputs of the end-to-end timing into a folder that exists:
//   make_bench_inputs large FOLDER        trklist.txt naming one file of 99,998 data records
//   make_bench_inputs small FOLDER COUNT  trklist.txt naming COUNT small track files
//   make_bench_inputs near FOLDER         trklist.txt naming near.trk: all chain ends near
//   make_bench_inputs touch FOLDER        trklist.txt naming touch.trk: all ends touch tracks
//   make_bench_inputs fail FOLDER         trklist.txt naming fail.trk: all candidates fail
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/bench_inputs.h"

int main(int argc, char** argv) {
    const std::string_view kind = argc > 2 ? argv[1] : "";
    if (kind == "large" && argc == 3) {
        kestro::bench::writeLargeTrackList(argv[2]);
        return 0;
    }
    if (kind == "small" && argc == 4 && std::atoi(argv[3]) > 0) {
        kestro::bench::writeSmallTrackList(argv[2], std::atoi(argv[3]));
        return 0;
    }
    const struct {
        std::string_view kind;
        kestro::bench::FindingsWorstCase which;
    } worstCases[] = {
        {"near", kestro::bench::FindingsWorstCase::allNear},
        {"touch", kestro::bench::FindingsWorstCase::allTouching},
        {"fail", kestro::bench::FindingsWorstCase::allCandidatesFail},
    };
    for (const auto& worst : worstCases) {
        if (kind == worst.kind && argc == 3) {
            kestro::bench::writeFindingsTrackList(argv[2], std::string(worst.kind) + ".trk",
                                                  worst.which);
            return 0;
        }
    }
    std::fputs(
        "usage: make_bench_inputs large FOLDER | small FOLDER COUNT | near FOLDER |"
        " touch FOLDER | fail FOLDER\n",
        stderr);
    return 2;
}
