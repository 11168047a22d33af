// Writes the inputs of the end-to-end timing into a folder that exists:
//   make_bench_inputs large FOLDER [forward]        trklist.txt naming one file of 99,998 data
//                                                   records
//   make_bench_inputs small FOLDER COUNT [forward]  trklist.txt naming COUNT small track files
//   (with forward, every piece runs the way its chain goes: a directed run joins them all)
//   make_bench_inputs near FOLDER         trklist.txt naming near.trk: all chain ends near
//   make_bench_inputs touch FOLDER        trklist.txt naming touch.trk: all ends touch tracks
//   make_bench_inputs fail FOLDER         trklist.txt naming fail.trk: all candidates fail
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "bench/bench_inputs.h"

int main(int argc, char** argv) {
    using kestro::bench::PieceDirections;
    const std::string_view kind = argc > 2 ? argv[1] : "";
    // The optional last argument, at `at`; nothing when it is not "forward".
    const auto directionsAt = [&](int at) -> std::optional<PieceDirections> {
        if (argc == at) {
            return PieceDirections::mixed;
        }
        return argc == at + 1 && std::string_view(argv[at]) == "forward"
                   ? PieceDirections::forward
                   : std::optional<PieceDirections>{};
    };
    if (kind == "large" && argc <= 4) {
        if (const auto directions = directionsAt(3)) {
            kestro::bench::writeLargeTrackList(argv[2], *directions);
            return 0;
        }
    }
    if (kind == "small" && argc >= 4 && argc <= 5 && std::atoi(argv[3]) > 0) {
        if (const auto directions = directionsAt(4)) {
            kestro::bench::writeSmallTrackList(argv[2], std::atoi(argv[3]), *directions);
            return 0;
        }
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
        "usage: make_bench_inputs large FOLDER [forward] | small FOLDER COUNT [forward] |"
        " near FOLDER |"
        " touch FOLDER | fail FOLDER\n",
        stderr);
    return 2;
}
