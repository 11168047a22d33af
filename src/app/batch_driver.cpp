#include "app/batch_driver.h"

#include <string_view>

#include "app/run_tables.h"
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

constexpr int kShownNameColumns = 40;
constexpr int kCountColumns = 5;

constexpr FormatItem kProgressFormat[] = {literal("READING DATA...")};
constexpr FormatItem kListNameFormat[] = {textField(kShownNameColumns), noAdvance()};
constexpr FormatItem kSummaryFormat[] = {integerField(kCountColumns), literal(" LINES DATA    MAX"),
                                         integerField(kCountColumns), literal(" POINTS")};
constexpr FormatItem kOutputNameFormat[] = {literal(" NOW CONNECTING TO "),
                                            textField(kNameColumns)};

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

}  // namespace

void runBatch() {
    RunTables& run = allocateRunTables();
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
