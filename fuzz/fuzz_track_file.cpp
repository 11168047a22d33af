// A whole track file over arbitrary bytes, through the reader, the chaining and the writer:
// loadTrackFile, then joinTracks writing every chain with writeChain to the output unit. The
// run may end only with the header reports (24, 59) or a limit stop. The chains must be those
// of joinTracksByScan, hold every track once, and meet on equal point records; the output file
// must hold one title group per chain and every point record of the chains.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "records/run_end.h"
#include "records/text_field.h"
#include "records/units.h"
#include "tracks/chaining.h"
#include "tracks/track_reader.h"
#include "tracks/track_set.h"
#include "tracks/track_writer.h"

namespace {

using namespace kestro;
using namespace kestro::fuzzing;

constexpr std::string_view kBase = "fuzz";
constexpr std::size_t kTitleGroupBytes = 2 + 3 + kNameColumns + 2 + 2;
constexpr std::size_t kPointRecordBytes = kRecordColumns + 2;

using Members = std::span<const std::int32_t>;

// The members of every chain, one after the other, with where each chain ends. Kept for the
// whole fuzzing run and only emptied for each input: an allocation per chain cost more than
// joining it.
struct RecordedChains {
    std::vector<std::int32_t> members;
    std::vector<std::size_t> ends;

    std::size_t count() const { return ends.size(); }
    Members chain(std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        return Members(members).subspan(begin, ends[i] - begin);
    }
    void clear() {
        members.clear();
        ends.clear();
    }
    bool operator==(const RecordedChains&) const = default;
};

// Collects every chain; with a title, also writes it to the output unit as the run does.
class ChainRecorder final : public ChainSink {
  public:
    ChainRecorder(RecordedChains& chains, const TrackSet& tracks, const EntryTitle* title)
        : chains_(chains), tracks_(tracks), title_(title) {
        chains_.clear();
    }

    void chainComplete(const Chain& chain) override {
        chains_.members.insert(chains_.members.end(), chain.members.begin(), chain.members.end());
        chains_.ends.push_back(chains_.members.size());
        if (title_ != nullptr) {
            writeChain(tracks_, chain, *title_);
        }
    }

  private:
    RecordedChains& chains_;
    const TrackSet& tracks_;
    const EntryTitle* title_;
};

// The run's tables, sized once as in the tool, and the chains of the two joins.
struct Tables {
    TrackSet tracks;
    ChainTables chains;
    RecordedChains written;
    RecordedChains scanned;
    std::vector<int> seen;
};

Tables& tables() {
    static const std::unique_ptr<Tables> instance = std::make_unique<Tables>();
    return *instance;
}

const PointRecord& entryPoint(const TrackSet& tracks, std::int32_t member) {
    const int t = std::abs(member);
    return member > 0 ? tracks.firstPoint[t] : tracks.lastPoint[t];
}

const PointRecord& exitPoint(const TrackSet& tracks, std::int32_t member) {
    const int t = std::abs(member);
    return member > 0 ? tracks.lastPoint[t] : tracks.firstPoint[t];
}

// Every track in exactly one chain, and consecutive members on equal point records.
void checkChains(const TrackSet& tracks, const RecordedChains& chains, std::vector<int>& seen) {
    seen.assign(static_cast<std::size_t>(tracks.trackCount) + 1, 0);
    for (std::size_t i = 0; i < chains.count(); ++i) {
        const Members members = chains.chain(i);
        require(!members.empty() || tracks.trackCount == 0, "an empty chain beside tracks");
        for (std::size_t k = 0; k < members.size(); ++k) {
            const int t = std::abs(members[k]);
            require(t >= 1 && t <= tracks.trackCount, "a member is no track of the file");
            ++seen[static_cast<std::size_t>(t)];
            if (k > 0) {
                require(exitPoint(tracks, members[k - 1]) == entryPoint(tracks, members[k]),
                        "consecutive members do not meet on one point record");
            }
        }
    }
    for (int t = 1; t <= tracks.trackCount; ++t) {
        require(seen[static_cast<std::size_t>(t)] == 1, "a track is not in exactly one chain");
    }
}

// Member 1 gives all its points, every later one all but the point it shares.
std::size_t writtenPoints(const TrackSet& tracks, Members members) {
    std::size_t count = 0;
    for (std::size_t k = 0; k < members.size(); ++k) {
        const int points = tracks.pointCount[std::abs(members[k])];
        count += static_cast<std::size_t>(k == 0 ? points : std::max(points - 1, 0));
    }
    return count;
}

void checkOutput(const std::string& path, const TrackSet& tracks, const RecordedChains& chains) {
    std::size_t expectedBytes = 0;
    for (std::size_t i = 0; i < chains.count(); ++i) {
        expectedBytes +=
            kTitleGroupBytes + kPointRecordBytes * writtenPoints(tracks, chains.chain(i));
    }
    const std::string_view output = readFile(path);
    require(output.size() == expectedBytes, "the output file has the wrong size");
    std::string_view rest = output;
    for (std::size_t i = 0; i < chains.count(); ++i) {
        require(rest.starts_with("\r\nH  fuzz(00000)"), "a chain does not start with its title");
        rest.remove_prefix(kTitleGroupBytes);
        for (std::size_t p = writtenPoints(tracks, chains.chain(i)); p > 0; --p) {
            require(rest.starts_with("T  N") && rest.substr(kRecordColumns, 2) == "\r\n",
                    "an output record is no point record");
            rest.remove_prefix(kPointRecordBytes);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prepareInProcessRuns();
    tables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string trackPath = scratchPath("fuzz.trk");
    static const std::string outputPath = scratchPath("fuzz_conn.trk");
    writeFile(trackPath, asBytes(data, size));
    TrackSet& tracks = tables().tracks;
    ChainTables& chains = tables().chains;
    const int loaded = runUntilEnd([&] { loadTrackFile(trackPath, tracks); });
    if (loaded != kRunGoesOn) {
        require(loaded == kEndOfFileDuringRead || loaded == kListInputSyntaxError ||
                    loaded == kLimitStopStatus,
                "loading the file ended the run with an unexpected report");
        return 0;
    }

    NameField title;
    moveText(title, kBase);
    const EntryTitle entryTitle{title, static_cast<int>(kBase.size()) + 1};
    ChainRecorder written(tables().written, tracks, &entryTitle);
    const int joined = runUntilEnd([&] {
        clearUsed(chains, tracks.trackCount);
        openUnit(kOutputUnit, outputPath);
        joinTracks(tracks, chains, written);
        closeUnit(kOutputUnit);
    });
    require(joined == kRunGoesOn, "joining and writing ended the run");

    ChainRecorder scanned(tables().scanned, tracks, nullptr);
    clearUsed(chains, tracks.trackCount);
    joinTracksByScan(tracks, chains, scanned);
    require(tables().written == tables().scanned, "the index and the scan give other chains");
    checkChains(tracks, tables().written, tables().seen);
    checkOutput(outputPath, tracks, tables().written);
    return 0;
}
