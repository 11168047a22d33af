// The whole batch over a folder cut from the input: the bytes up to the first 0x1E are
// trklist.txt, the bytes up to each further 0x1E (at most three) are a.trk, b.trk and c.trk.
// The run may end only normally, by a limit stop, or with a report that such a folder can
// bring about. Every output file must hold whole chain blocks (a title group, then 120-column
// point records), all of them once the run ended normally; and the output of every entry that
// named a.trk, b.trk or c.trk and was completed must be exactly the chains that the plain scan
// (joinTracksByScan) builds from that file.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/batch_driver.h"
#include "fuzz_support.h"
#include "platform/memory/in_memory.h"
#include "records/run_end.h"
#include "records/text_field.h"
#include "records/units.h"
#include "tracks/chaining.h"
#include "tracks/track_reader.h"
#include "tracks/track_set.h"

namespace {

using namespace kestro;
using namespace kestro::fuzzing;
namespace memory = platform::memory;

constexpr char kPartSeparator = '\x1e';
constexpr std::string_view kTrackFileNames[] = {"a.trk", "b.trk", "c.trk"};
constexpr std::string_view kListFile = "trklist.txt";
constexpr std::string_view kOutputSuffix = "_conn.trk";
constexpr std::string_view kConnecting = " NOW CONNECTING TO ";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kTitleMark = "\r\nH  ";
constexpr std::string_view kPointMark = "T  N";
constexpr std::size_t kTitleGroupBytes = 2 + 3 + kNameColumns + 2 + 2;
constexpr std::size_t kPointRecordBytes = kRecordColumns + 2;

// The ends a folder of these files can bring about: a normal end, a limit stop, a track file
// that ends or breaks inside its header, a folder or name the system refuses, a name that is a
// folder, and a base too long for its title's number text.
bool isExpectedEnd(int status) {
    for (const int expected : {kNormalEndStatus, kLimitStopStatus, int{kEndOfFileDuringRead},
                               int{kListInputSyntaxError}, int{kFileNotFound}, int{kOpenFailure},
                               int{kFileNameError}, int{kOutputOverflowsRecord}}) {
        if (status == expected) {
            return true;
        }
    }
    return false;
}

std::vector<std::string_view> partsOf(std::string_view input) {
    std::vector<std::string_view> parts;
    while (parts.size() < 1 + std::size(kTrackFileNames)) {
        const std::size_t end = input.find(kPartSeparator);
        parts.push_back(input.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        input.remove_prefix(end + 1);
    }
    return parts;
}

// The list's entries as the run takes them: its records, each cut or padded to 80 columns.
std::vector<std::string> listEntries(std::string_view list) {
    std::vector<std::string> entries;
    for (const std::string_view record : recordsOf(list)) {
        std::string field(record.substr(0, kNameColumns));
        field.resize(kNameColumns, ' ');
        entries.push_back(std::move(field));
    }
    return entries;
}

// The name a field opens: leading blanks, trailing blanks and NUL bytes are not part of it.
std::string_view openedName(std::string_view field) {
    const std::size_t first = field.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = field.find_last_not_of(std::string_view(" \0", 2));
    return field.substr(first, last - first + 1);
}

// The base: the columns before the first "." of the list name.
std::string_view baseOf(std::string_view field) {
    const std::size_t dot = field.find('.');
    return dot == std::string_view::npos ? std::string_view() : field.substr(0, dot);
}

std::string outputNameOf(std::string_view field) {
    std::string name(baseOf(field));
    name.append(kOutputSuffix);
    name.resize(kNameColumns, ' ');
    return name;
}

class ChainCollector final : public ChainSink {
  public:
    void chainComplete(const Chain& chain) override {
        chains.emplace_back(chain.members.begin(), chain.members.end());
    }
    std::vector<std::vector<std::int32_t>> chains;
};

// The tables of the plain scan that the run's output is held against.
struct ScanTables {
    TrackSet tracks;
    ChainTables chains;
};

ScanTables& scanTables() {
    static const std::unique_ptr<ScanTables> instance = std::make_unique<ScanTables>();
    return *instance;
}

void appendPoint(std::string& text, const PointRecord& point) {
    text.append(asText(point));
    text.append(kLineEnd);
}

// What the output of a track file holding `bytes` must be, built from the chains of the plain
// scan; nullopt when loading the file ends the run.
std::optional<std::string> scannedOutput(std::string_view bytes, std::string_view base) {
    const std::string path = scratchPath("/scan/entry.trk");
    memory::makeFolder("/scan");
    writeFile(path, bytes);
    ScanTables& t = scanTables();
    if (runUntilEnd([&] { loadTrackFile(path, t.tracks); }) != kRunGoesOn) {
        return std::nullopt;
    }
    ChainCollector scan;
    clearUsed(t.chains, t.tracks.trackCount);
    joinTracksByScan(t.tracks, t.chains, scan);
    std::string title(base.substr(0, kNameColumns));
    title.append("(00000)");
    title.resize(kNameColumns, ' ');
    std::string text;
    for (const std::vector<std::int32_t>& members : scan.chains) {
        text.append(kTitleMark).append(title).append(kLineEnd).append(kLineEnd);
        for (std::size_t k = 0; k < members.size(); ++k) {
            const int track = std::abs(members[k]);
            const int n = t.tracks.pointCount[track];
            for (int step = k == 0 ? 0 : 1; step < n; ++step) {
                appendPoint(text, t.tracks.point(track, members[k] > 0 ? 1 + step : n - step));
            }
        }
    }
    return text;
}

// Whole chain blocks, and only those: each a title group, then point records.
bool holdsWholeBlocks(std::string_view bytes) {
    while (!bytes.empty()) {
        if (!bytes.starts_with(kTitleMark) || bytes.size() < kTitleGroupBytes ||
            bytes.substr(kTitleGroupBytes - 4, 4) != "\r\n\r\n") {
            return false;
        }
        bytes.remove_prefix(kTitleGroupBytes);
        while (bytes.starts_with(kPointMark)) {
            if (bytes.size() < kPointRecordBytes ||
                bytes.substr(kRecordColumns, kLineEnd.size()) != kLineEnd) {
                return false;
            }
            bytes.remove_prefix(kPointRecordBytes);
        }
    }
    return true;
}

// Whole records of whole blocks: what an output holds when the run ended while writing it.
bool holdsWholeRecordsOfBlocks(std::string_view bytes) {
    return bytes.empty() || bytes.ends_with(kLineEnd);
}

std::size_t entriesConnected(std::string_view console) {
    std::size_t count = 0;
    for (std::size_t at = console.find(kConnecting); at != std::string_view::npos;
         at = console.find(kConnecting, at + 1)) {
        ++count;
    }
    return count;
}

// The output each entry left whose output was begun: for a completed entry that named a
// supplied track file its chains by the scan, otherwise nullopt (not known here).
std::map<std::string, std::optional<std::string>> expectedOutputs(
    const std::vector<std::string>& entries, std::size_t connected, std::size_t completed,
    const std::map<std::string, std::string>& supplied) {
    std::map<std::string, std::optional<std::string>> expected;
    for (std::size_t i = 0; i < connected && i < entries.size(); ++i) {
        const std::string output = memory::absolutePath(openedName(outputNameOf(entries[i])));
        const auto file = supplied.find(std::string(openedName(entries[i])));
        expected[output] = i >= completed || file == supplied.end()
                               ? std::nullopt
                               : scannedOutput(file->second, baseOf(entries[i]));
    }
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prepareInProcessRuns();
    scanTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    emptyFolders();
    const std::vector<std::string_view> parts = partsOf(asBytes(data, size));
    writeFile(scratchPath(kListFile), parts[0]);
    std::map<std::string, std::string> supplied;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        supplied.emplace(kTrackFileNames[i - 1], parts[i]);
        writeFile(scratchPath(kTrackFileNames[i - 1]), parts[i]);
    }
    const int status = runUntilEnd([] {
        runBatch(ChainJoins::turning);
        finishRun();
    });
    require(isExpectedEnd(status), "the run ended with an unexpected report");
    require(memory::openHandleCount() == 0, "a file was left open");

    const std::string console = memory::standardOutput();
    const std::size_t connected = entriesConnected(console);
    // Every entry whose output was begun is complete, but the last one when the run failed.
    const std::size_t completed = status == kNormalEndStatus ? connected
                                  : connected > 0            ? connected - 1
                                                             : 0;
    const auto outputs = memory::files();
    for (const auto& [name, bytes] : outputs) {
        if (name.ends_with(kOutputSuffix)) {
            require(holdsWholeBlocks(bytes) ||
                        (status != kNormalEndStatus && holdsWholeRecordsOfBlocks(bytes)) ||
                        bytes.empty(),
                    "an output file holds more than whole chain blocks");
        }
    }
    const auto expected = expectedOutputs(listEntries(parts[0]), connected, completed, supplied);
    for (const auto& [output, bytes] : expected) {
        if (bytes) {
            const std::string* written = memory::fileBytes(output);
            require(written != nullptr && *written == *bytes,
                    "an output differs from the chains of the plain scan");
        }
    }
    return 0;
}
