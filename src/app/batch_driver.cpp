/*
 * Turns each record of the list into an output file of joined tracks, with progress and counts on
 * the console. runBatch calls readListEntry and runListEntry in pairs over one set of run tables:
 * the first leaves the name there, the second works from it. Within an entry, names are derived,
 * tracks loaded, counts shown and chains written, in that order. The check drives the same two
 * functions with another EntryRunMode, so a change here also changes what it forecasts.
 */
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
// Does not advance, so that the counts shown after loading follow the name on its line.
constexpr FormatItem kListNameFormat[] = {textField(kShownNameColumns), noAdvance()};
constexpr FormatItem kSummaryFormat[] = {integerField(kCountColumns), literal(" LINES DATA    MAX"),
                                         integerField(kCountColumns), literal(" POINTS")};
constexpr FormatItem kOutputNameFormat[] = {literal(" NOW CONNECTING TO "),
                                            textField(kNameColumns)};

void printSummary(const TrackSet& tracks, const EntryNames& names, int console) {
    const OutputValue counts[] = {integerValue(tracks.trackCount),
                                  integerValue(tracks.maxPointCount)};
    writeRecord(console, kSummaryFormat, counts);
    const OutputValue outputName[] = {textValue(asText(names.outputName))};
    writeRecord(console, kOutputNameFormat, outputName);
}

// Counts the chains it hands on to the writer, and shows each written one to the watcher.
class CountingWriter final : public ChainSink {
  public:
    CountingWriter(ChainSink& writer, int& count, ChainSink* watcher)
        : writer_(writer), count_(count), watcher_(watcher) {}
    void chainComplete(const Chain& chain) override {
        writer_.chainComplete(chain);
        // Counted after the writer returns: a chain whose write unwinds is neither counted nor
        // shown to the watcher.
        ++count_;
        if (watcher_ != nullptr) {
            watcher_->chainComplete(chain);
        }
    }

  private:
    ChainSink& writer_;
    int& count_;
    ChainSink* watcher_;
};

void joinIntoOutputFile(const TrackSet& tracks, ChainTables& chains, EntryNames& names,
                        int& chainCount, ChainSink* watcher) {
    // The chain tables serve every entry in turn, so they are cleared for this file's tracks
    // before joining.
    clearUsed(chains, tracks.trackCount);
    openUnit(kOutputUnit, asText(names.outputName));
    ChainWriter writer(tracks, {names.title, names.d});
    CountingWriter counted(writer, chainCount, watcher);
    joinTracks(tracks, chains, counted);
    // Not reached when joining unwinds; the check then closes the unit through closeEntryUnits.
    closeUnit(kOutputUnit);
}

}  // namespace

bool readListEntry(RunTables& run, const EntryRunMode& mode, bool& cutOff) {
    writeRecord(mode.console, kProgressFormat);
    return readField(kListUnit, run.names.listName, cutOff) == ReadResult::done;
}

void runListEntry(RunTables& run, const EntryRunMode& mode, EntryFacts& facts) {
    // runBatch passes the same object for each entry, and chainCount is only ever incremented.
    facts = EntryFacts{};
    const OutputValue listName[] = {textValue(asText(run.names.listName))};
    writeRecord(mode.console, kListNameFormat, listName);
    // The check has already derived these names from the same record, so repeating it must give
    // the same result.
    deriveNames(run.names);
    facts.file =
        loadTrackFile(asText(run.names.listName), run.tracks, mode.atLimit, mode.recordWatcher);
    // Stays false when loading unwinds, which tells the check not to join the tracks.
    facts.loaded = true;
    printSummary(run.tracks, run.names, mode.console);
    joinIntoOutputFile(run.tracks, run.chains, run.names, facts.chainCount, mode.chainWatcher);
}

void runBatch(ChainJoins joins) {
    RunTables& run = allocateRunTables();
    run.chains.joins = joins;
    const EntryRunMode mode;
    EntryFacts facts;
    openUnit(kListUnit, kListFileName);
    for (int entry = 1; entry <= kMaxListEntries; ++entry) {
        bool cutOff = false;
        if (!readListEntry(run, mode, cutOff)) {
            break;
        }
        runListEntry(run, mode, facts);
    }
    closeUnit(kListUnit);
}

}  // namespace kestro
