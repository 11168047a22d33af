#include "app/batch_driver.h"

#include <new>
#include <string_view>

#include "records/record_input.h"
#include "records/record_output.h"
#include "records/run_end.h"
#include "records/text_field.h"
#include "records/units.h"
#include "tracks/chaining.h"
#include "tracks/track_reader.h"
#include "tracks/track_set.h"
#include "tracks/track_writer.h"

namespace kestro {
namespace {

constexpr std::string_view kListFileName = "trklist.txt";
constexpr std::string_view kOutputSuffix = "_conn.trk";
constexpr int kShownNameColumns = 40;
constexpr int kCountColumns = 5;

constexpr FormatItem kProgressFormat[] = {literal("READING DATA...")};
constexpr FormatItem kListNameFormat[] = {textField(kShownNameColumns), noAdvance()};
constexpr FormatItem kSummaryFormat[] = {integerField(kCountColumns), literal(" LINES DATA    MAX"),
                                         integerField(kCountColumns), literal(" POINTS")};
constexpr FormatItem kOutputNameFormat[] = {literal(" NOW CONNECTING TO "),
                                            textField(kNameColumns)};

// The name fields of the run, overwritten for every entry.
struct EntryNames {
    NameField listName{};
    NameField outputName{};
    NameField title{};
    int d = 0;  // column of the first "." of listName, 0 when there is none
};

// The base is the list name before its first "." (anywhere in the 80 columns, a directory
// part included); the output name is the base and "_conn.trk", cut at column 80.
void deriveNames(EntryNames& names) {
    const std::string_view listName = asText(names.listName);
    names.d = indexOf(listName, '.');
    const int baseEnd = names.d == 0 ? 0 : names.d - 1;
    const std::string_view base = listName.substr(0, static_cast<std::size_t>(baseEnd));
    moveText(names.outputName, 1, baseEnd, base);
    moveText(names.outputName, baseEnd + 1, kNameColumns, kOutputSuffix);
    moveText(names.title, 1, baseEnd, base);
}

void printSummary(const TrackSet& tracks, const EntryNames& names) {
    const OutputValue counts[] = {integerValue(tracks.trackCount),
                                  integerValue(tracks.maxPointCount)};
    writeRecord(kConsoleUnit, kSummaryFormat, counts);
    const OutputValue outputName[] = {textValue(asText(names.outputName))};
    writeRecord(kConsoleUnit, kOutputNameFormat, outputName);
}

void joinIntoOutputFile(const TrackSet& tracks, ChainTables& chains, EntryNames& names) {
    clearUsed(chains, tracks.trackCount);
    openUnit(kOutputUnit, asText(names.outputName));
    ChainWriter writer(tracks, {names.title, names.d});
    joinTracks(tracks, chains, writer);
    closeUnit(kOutputUnit);
}

// The run's tables, allocated once at the start and reused for every entry.
struct RunTables {
    EntryNames names;
    TrackSet tracks;
    ChainTables chains;
};

// Allocated once, at the start of the first run, and never given back: the run ends by
// exiting. A process that runs the batch again (a fuzz target) reuses them, as every list
// entry does, so that they stay reachable and are never allocated twice.
RunTables& runTables() {
    static RunTables* tables = nullptr;
    if (tables == nullptr) {
        try {
            tables = new RunTables;
        } catch (const std::bad_alloc&) {
            reportFailure(kInsufficientMemory, 0, 0);
        }
    }
    return *tables;
}

}  // namespace

void runBatch() {
    RunTables& run = runTables();
    openUnit(kListUnit, kListFileName);
    for (int entry = 1; entry <= kMaxListEntries; ++entry) {
        writeRecord(kConsoleUnit, kProgressFormat);
        if (readField(kListUnit, run.names.listName) == ReadResult::endOfFile) {
            break;
        }
        const OutputValue listName[] = {textValue(asText(run.names.listName))};
        writeRecord(kConsoleUnit, kListNameFormat, listName);
        deriveNames(run.names);
        loadTrackFile(asText(run.names.listName), run.tracks);
        printSummary(run.tracks, run.names);
        joinIntoOutputFile(run.tracks, run.chains, run.names);
    }
    closeUnit(kListUnit);
}

}  // namespace kestro
