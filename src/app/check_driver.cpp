#include "app/check_driver.h"

#include <string_view>

#include "app/batch_driver.h"
#include "app/check_findings.h"
#include "app/check_report.h"
#include "app/check_tables.h"
#include "app/check_traps.h"
#include "app/run_tables.h"
#include "records/bounded_text.h"
#include "records/failure_report.h"
#include "records/record_input.h"
#include "records/run_end.h"
#include "records/text_field.h"
#include "records/units.h"
#include "records/viewed_files.h"
#include "tracks/chaining.h"
#include "tracks/track_reader.h"
#include "tracks/track_writer.h"

namespace kestro {
namespace check {
namespace {

// What a run would do at one entry.
struct EntryOutcome {
    enum class Kind { joined, failed, limit, unforeseen };
    Kind kind = Kind::joined;
    CaughtFailure failure{};  // failed
    TrackLimit limit = TrackLimit::tracksPerFile;
    ForecastEnd reason = ForecastEnd::fifo;  // unforeseen
    EntryFacts facts;
};

struct CaughtLimit {
    TrackLimit limit;
};

[[noreturn]] void throwFailure(const CaughtFailure& failure) {
    throw failure;
}

[[noreturn]] void throwLimit(TrackLimit limit) {
    throw CaughtLimit{limit};
}

// While alive, a failure report of the record layer unwinds to the check instead of ending the
// process. Nothing is printed inside one: a console failure must still end the check.
class FailureCapture {
  public:
    FailureCapture() { setFailureCatcher(throwFailure); }
    ~FailureCapture() { setFailureCatcher(nullptr); }
    FailureCapture(const FailureCapture&) = delete;
    FailureCapture& operator=(const FailureCapture&) = delete;
};

// Counts the chains a run would write and keeps them, and writes nothing.
class ChainCounter final : public ChainSink {
  public:
    explicit ChainCounter(WrittenChains& chains) : chains_(chains) {}
    void chainComplete(const Chain& chain) override {
        ++count;
        chains_.chainComplete(chain);
    }
    int count = 0;

  private:
    WrittenChains& chains_;
};

// A failure report as a run would print it: its message line, built in `room`, and the
// system's text.
ReportedFailure reportedFailure(const CaughtFailure& failure, BoundedText& room) {
    appendFailureLine(room, failure.number, failure.unit);
    return {.status = failure.number,
            .unit = failure.unit,
            .message = room.view(),
            .systemText = failure.osError != 0 ? osErrorText(failure.osError) : std::string_view()};
}

int limitCount(TrackLimit limit) {
    switch (limit) {
        case TrackLimit::tracksPerFile:
            return kTrackCapacity - 1;
        case TrackLimit::pointsPerTrack:
            return NNL - 1;
        case TrackLimit::recordsPerFile:
            break;
    }
    return kRecordLimit - 1;
}

// The length of the UTF-8 sequence that `lead` starts (2 to 4), 0 for a byte that starts none.
int utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    return lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
}

// Whether `byte` may stand at `position` (1 to 3) of the sequence that `lead` starts: the
// second byte of some leads is narrower, so that no character has two spellings and none lies
// among the surrogates or past the last code point.
bool fitsSequence(unsigned char lead, int position, unsigned char byte) {
    if ((byte & 0xC0) != 0x80) {
        return false;
    }
    if (position != 1) {
        return true;
    }
    switch (lead) {
        case 0xE0:
            return byte >= 0xA0;
        case 0xED:
            return byte <= 0x9F;
        case 0xF0:
            return byte >= 0x90;
        case 0xF4:
            return byte <= 0x8F;
        default:
            return true;
    }
}

// Whether the non-ASCII bytes of `field` form UTF-8 sequences: marks the entry when they all do
// and there is one, and tells the check when they do not. A sequence cut off at the field's end
// still counts: the record went on. The first entry's byte-order mark has a trap of its own.
void markUtf8(CheckTables& check, CheckedEntry& entry, std::string_view field, bool first) {
    if (first && field.starts_with("\xEF\xBB\xBF")) {
        field.remove_prefix(3);
    }
    bool sequences = false;
    for (std::size_t at = 0; at < field.size();) {
        const auto lead = static_cast<unsigned char>(field[at]);
        ++at;
        if (lead < 0x80) {
            continue;
        }
        const int length = utf8SequenceLength(lead);
        if (length == 0) {
            check.listNotUtf8 = true;
            return;
        }
        for (int position = 1; position < length && at < field.size(); ++position, ++at) {
            if (!fitsSequence(lead, position, static_cast<unsigned char>(field[at]))) {
                check.listNotUtf8 = true;
                return;
            }
        }
        sequences = true;
    }
    if (sequences) {
        entry.marks |= kUtf8Text;
    }
}

// The columns of a list record that make traps of their own.
void markListRecord(const CheckTables& check, CheckedEntry& entry, const NameField& record,
                    bool cutOff) {
    const std::string_view name = listedName(check, entry);
    if (!name.empty() && (name.front() == '#' || name.front() == ';')) {
        entry.marks |= kCommentMark;
    }
    if (asText(record).find('\t') != std::string_view::npos) {
        entry.marks |= kTabInName;
    }
    if (cutOff) {
        entry.marks |= kCutName;
    }
}

// The run's own entry, silent, with a limit that unwinds to the check.
constexpr EntryRunMode kCheckMode{kSilentUnit, throwLimit};

// Closes `unit` when it is open; a close the view refuses is nothing a run would meet before
// its stop, and tells the check nothing.
void closeQuietly(int unit) {
    try {
        const FailureCapture capture;
        closeUnit(unit);
    } catch (const CaughtFailure&) {
    }
}

// Closes what an entry that stopped inside left open.
void closeEntryUnits() {
    closeQuietly(kTrackUnit);
    closeQuietly(kOutputUnit);
}

// Runs the entry as a run would, over the view, and tells how it ended. The ends of the chains
// it writes go to check.writtenChains.
EntryOutcome runEntry(RunTables& run, CheckTables& check) {
    EntryOutcome outcome;
    check.writtenChains.clear();
    check.account.clear();
    EntryRunMode mode = kCheckMode;
    mode.chainWatcher = &check.writtenChains;
    mode.recordWatcher = &check.account;
    try {
        const FailureCapture capture;
        runListEntry(run, mode, outcome.facts);
        return outcome;
    } catch (const CaughtFailure& failure) {
        outcome.kind = EntryOutcome::Kind::failed;
        outcome.failure = failure;
    } catch (const CaughtLimit& limit) {
        outcome.kind = EntryOutcome::Kind::limit;
        outcome.limit = limit.limit;
    } catch (const ForecastEnded& ended) {
        outcome.kind = EntryOutcome::Kind::unforeseen;
        outcome.reason = ended.reason;
    }
    closeEntryUnits();
    return outcome;
}

// The chains a run would have written had the output not failed, or had the check been able to
// go on (an output that is a FIFO): the tracks are loaded by then. They replace what the
// run's own chaining left in check.writtenChains before it stopped.
int countChains(RunTables& run, CheckTables& check) {
    clearUsed(run.chains, run.tracks.trackCount);
    check.writtenChains.clear();
    ChainCounter chains(check.writtenChains);
    joinTracks(run.tracks, run.chains, chains);
    return chains.count;
}

bool failedAtOutput(const EntryOutcome& outcome) {
    return outcome.kind == EntryOutcome::Kind::failed &&
           (outcome.failure.unit == kOutputUnit || outcome.failure.unit == kTextTargetUnit);
}

// Room for the message line of a failure report.
constexpr std::size_t kFailureRoom = 8192;

void reportEntry(const RunTables& run, CheckTables& check, int number, const CheckedEntry& entry,
                 const EntryOutcome& outcome, int chainCount, bool createsInput) {
    const ReportedEntry reported = reportedEntry(check, number);
    const int afterStop =
        check.stopStatus != kNormalEndStatus && check.stopEntry != 0 && check.stopEntry < number
            ? check.stopEntry
            : 0;
    NameField room;
    const JoinedFigures joined{.tracks = run.tracks.trackCount,
                               .largestPoints = run.tracks.maxPointCount,
                               .chains = chainCount,
                               .output = outputFileName(check, entry, room)};
    switch (outcome.kind) {
        case EntryOutcome::Kind::joined:
            check.report->entry({.entry = reported, .joined = joined, .afterStop = afterStop});
            break;
        case EntryOutcome::Kind::failed: {
            char storage[kFailureRoom];
            BoundedText text(storage, 0, sizeof storage);
            check.report->failure({.entry = reported,
                                   .joinedFirst = failedAtOutput(outcome),
                                   .joined = joined,
                                   .createsInput = createsInput,
                                   .failure = reportedFailure(outcome.failure, text),
                                   .afterStop = afterStop});
            break;
        }
        case EntryOutcome::Kind::limit:
            check.report->limit({.entry = reported,
                                 .limit = outcome.limit,
                                 .count = limitCount(outcome.limit),
                                 .status = kLimitStopStatus,
                                 .afterStop = afterStop});
            break;
        case EntryOutcome::Kind::unforeseen:
            check.report->cannotTell({.entry = reported,
                                      .reason = outcome.reason,
                                      .file = forecastEndName(),
                                      .afterStop = afterStop});
            break;
    }
}

// A failure or a limit at `entry` (0: before the first entry); a run ends at the first one.
void noteRunEnd(CheckTables& check, int entry, int status) {
    ++check.failures;
    if (check.stopStatus == kNormalEndStatus && check.forecastEndEntry == 0) {
        check.stopEntry = entry;
        check.stopStatus = status;
        // The check reads on; what the files hold now is what a run would leave.
        for (std::size_t index = 0; index < changedFileCount(); ++index) {
            check.filesAtStop.push_back(changedFile(index));
        }
        check.shortfallCount = spaceShortfalls(check.shortfalls.data(), check.shortfalls.size());
    }
}

// Where the forecast ends; after a run's stop it only ends the check's reading on.
void noteForecastEnd(CheckTables& check, int entry, ForecastEnd reason) {
    check.forecastEndEntry = entry;
    check.forecastEndReason = reason;
    check.forecastEndAfterStop = check.stopStatus != kNormalEndStatus;
    const std::string_view name = forecastEndName();
    check.forecastEndNameLength = name.copy(check.forecastEndName, sizeof check.forecastEndName);
}

// The files the entry's names stand for, as the view numbers them.
void markNames(CheckedEntry& entry, const EntryNames& names) {
    entry.inputFile = fileNumberOfFileName(asText(names.listName));
    entry.outputFile = fileNumberOfFileName(asText(names.outputName));
}

// What the entry's run did to its files, as the view recorded it.
void markChanges(CheckedEntry& entry, const EntryOutcome& outcome) {
    const FileChanges input = entryChangesOf(entry.inputFile);
    const FileChanges output = entryChangesOf(entry.outputFile);
    if (output.replaced) {
        entry.marks |= kReplacesOutput;
    }
    if (outcome.kind != EntryOutcome::Kind::failed) {
        return;
    }
    if (outcome.failure.unit == kTextTargetUnit && output.created && output.leftEmpty) {
        entry.marks |= kLeavesEmptyFile;
    }
    if (outcome.failure.unit == kTrackUnit && outcome.failure.number == kEndOfFileDuringRead &&
        input.created) {
        entry.marks |= kCreatesTrackFile;
    }
}

void markOutcome(CheckTables& check, CheckedEntry& entry, const RunTables& run,
                 const EntryOutcome& outcome) {
    if (outcome.facts.file.headerTookDataRecord) {
        entry.marks |= kHeaderTookData;
    }
    if (outcome.facts.loaded && run.tracks.trackCount == 0) {
        entry.marks |= kNoTrack;
    }
    if (outcome.facts.loaded && run.tracks.trackCount > 0 && run.tracks.maxPointCount == 0) {
        entry.marks |= kNoPoint;
    }
    switch (outcome.kind) {
        case EntryOutcome::Kind::joined:
            entry.marks |= kWritesOutput;
            break;
        case EntryOutcome::Kind::failed:
        case EntryOutcome::Kind::limit:
            break;
        case EntryOutcome::Kind::unforeseen:
            if (!outcome.facts.loaded && outcome.reason != ForecastEnd::bytesNotKept &&
                outcome.reason != ForecastEnd::systemCreate) {
                entry.marks |= kNotRead;
            }
            // What a run reads from a FIFO or a device is not known: it may well write the output.
            entry.marks |= kWritesOutput;
            break;
    }
    markChanges(entry, outcome);
    if (outcome.kind == EntryOutcome::Kind::failed) {
        noteRunEnd(check, static_cast<int>(&entry - check.entries.get()) + 1,
                   outcome.failure.number);
    } else if (outcome.kind == EntryOutcome::Kind::limit) {
        noteRunEnd(check, static_cast<int>(&entry - check.entries.get()) + 1, kLimitStopStatus);
    }
}

void checkEntry(RunTables& run, CheckTables& check, int number, bool cutOff) {
    CheckedEntry& entry = check.entries[number - 1];
    deriveNames(run.names);
    keepNames(check, entry, run.names);
    if (number == 1) {
        check.firstRecord = run.names.listName;
    }
    entry.marks = 0;
    markListRecord(check, entry, run.names.listName, cutOff);
    markUtf8(check, entry, asText(run.names.listName), number == 1);
    markNames(entry, run.names);
    beginViewedEntry();
    const EntryOutcome outcome = runEntry(run, check);
    markOutcome(check, entry, run, outcome);
    if (outcome.kind == EntryOutcome::Kind::unforeseen) {
        noteForecastEnd(check, number, outcome.reason);
    }
    // Where the entry's chaining did not run to its end, the check joins the loaded tracks
    // itself: their chains are what a run would write, and the findings tell of their ends.
    int chainCount = outcome.facts.chainCount;
    if ((outcome.facts.loaded && outcome.kind != EntryOutcome::Kind::joined) ||
        failedAtOutput(outcome)) {
        chainCount = countChains(run, check);
    }
    reportEntry(run, check, number, entry, outcome, chainCount,
                (entry.marks & kCreatesTrackFile) != 0);
    if (outcome.facts.loaded) {
        const ReportedEntry reported = reportedEntry(check, number);
        IgnoredFact ignored = check.account.ignored();
        ignored.entry = reported;
        check.recordsNotWritten += ignored.records;
        check.report->ignored(ignored);
        CutFact cut = check.account.cut();
        cut.entry = reported;
        check.report->cut(cut);
        reportFindings(check, run.tracks, number);
        ReversedFact reversed =
            reversedTracks(check.writtenChains, run.tracks.trackCount, check.account);
        reversed.entry = reported;
        check.reversedTracks += reversed.count;
        check.rings += ringCount(check.writtenChains, run.tracks);
        check.report->reversed(reversed);
        for (int c = 1; check.chainLines && c <= check.writtenChains.chainCount(); ++c) {
            ChainFact chain = chainFact(check.writtenChains, run.tracks, check.account, c,
                                        std::span(check.chainMembers.get(), kTrackCapacity));
            chain.entry = reported;
            check.report->chain(chain);
        }
    }
}

// A list read that fails ends a run there, at entry `number` or before the first one (0); the
// check cannot read on either.
void reportListFailure(CheckTables& check, int number, const CaughtFailure& failure) {
    noteRunEnd(check, number, failure.number);
    char storage[kFailureRoom];
    BoundedText text(storage, 0, sizeof storage);
    check.report->listFailure({.entry = number, .failure = reportedFailure(failure, text)});
}

// Opens the list as a run opens it; false when it cannot be opened, which is told.
bool openList(CheckTables& check) {
    try {
        const FailureCapture capture;
        openUnit(kListUnit, kListFileName);
        return true;
    } catch (const CaughtFailure& failure) {
        reportListFailure(check, 0, failure);
    } catch (const ForecastEnded& ended) {
        check.listNotRead = true;
        noteForecastEnd(check, 1, ended.reason);
    }
    return false;
}

enum class ListRead { record, end, stopped };

// Reads the next list record as a run reads it; a failure is told as the one a run would meet
// there, and a list that is a FIFO or a device ends the forecast.
ListRead readListRecord(RunTables& run, CheckTables& check, int number, bool& cutOff) {
    try {
        const FailureCapture capture;
        return readListEntry(run, kCheckMode, cutOff) ? ListRead::record : ListRead::end;
    } catch (const CaughtFailure& failure) {
        reportListFailure(check, number == 1 ? 0 : number, failure);
    } catch (const ForecastEnded& ended) {
        check.listNotRead = number == 1 && ended.reason != ForecastEnd::bytesNotKept;
        noteForecastEnd(check, number, ended.reason);
    }
    return ListRead::stopped;
}

// The records after the last entry a run handles: a run never reads them.
void countRecordsBeyond(RunTables& run, CheckTables& check) {
    bool cutOff = false;
    try {
        const FailureCapture capture;
        while (readField(kListUnit, run.names.listName, cutOff) == ReadResult::done) {
            ++check.recordsBeyond;
        }
    } catch (const CaughtFailure&) {
        // A run never reads this far: what cannot be read here is nothing it would meet.
    } catch (const ForecastEnded&) {
    }
}

// The entries after the one where the forecast ended: named, not foreseen.
void reportNotForeseen(RunTables& run, CheckTables& check) {
    bool cutOff = false;
    try {
        const FailureCapture capture;
        while (check.entryCount < kMaxListEntries &&
               readField(kListUnit, run.names.listName, cutOff) == ReadResult::done) {
            const int number = ++check.entryCount;
            ++check.notForeseen;
            CheckedEntry& entry = check.entries[number - 1];
            deriveNames(run.names);
            keepNames(check, entry, run.names);
            entry.marks = 0;
            entry.inputFile = entry.outputFile = kNoFileNumber;
            check.report->notForeseen({.entry = reportedEntry(check, number)});
        }
    } catch (const CaughtFailure&) {
    } catch (const ForecastEnded&) {
    }
}

// The view keeps the bytes of the list and of every file the list names, should a run change
// them: those are the files a later read may take back. The list is read here as a run reads it.
void keepListedFiles(RunTables& run) {
    keepBytesOfFileName(kListFileName);
    bool cutOff = false;
    try {
        const FailureCapture capture;
        openUnit(kListUnit, kListFileName);
        for (int number = 1; number <= kMaxListEntries &&
                             readField(kListUnit, run.names.listName, cutOff) == ReadResult::done;
             ++number) {
            keepBytesOfFileName(asText(run.names.listName));
        }
    } catch (const CaughtFailure&) {
        // The run over the view meets this failure again, and tells it.
    } catch (const ForecastEnded&) {
    }
    closeEntryUnits();
    closeQuietly(kListUnit);
}

void checkList(RunTables& run, CheckTables& check) {
    check.listFile = fileNumberOfFileName(kListFileName);
    keepListedFiles(run);
    // The list's first open over the view, above, is the run's: where it created the list, a
    // run would create it empty.
    check.listMissing = entryChangesOf(check.listFile).created;
    if (!openList(check)) {
        return;
    }
    ListRead read = ListRead::record;
    while (check.entryCount < kMaxListEntries && check.forecastEndEntry == 0) {
        const int number = check.entryCount + 1;
        bool cutOff = false;
        read = readListRecord(run, check, number, cutOff);
        if (read != ListRead::record) {
            break;
        }
        check.entryCount = number;
        checkEntry(run, check, number, cutOff);
    }
    if (check.forecastEndEntry != 0) {
        reportNotForeseen(run, check);
    }
    // Whatever the entries would do, a run never reads a record past the last one it handles.
    if (read == ListRead::record && check.entryCount == kMaxListEntries) {
        countRecordsBeyond(run, check);
    }
    closeQuietly(kListUnit);
}

bool checkWorkingFolder(const CheckOptions& options) {
    // The report is read when it is done: its lines go out in blocks.
    gatherConsoleRecords();
    RunTables& run = allocateRunTables();
    run.chains.joins = options.joins;
    CheckTables& check = allocateCheckTables();
    check.nearColumns = options.nearColumns;
    check.joins = options.joins;
    if (options.joins == ChainJoins::directed) {
        check.turning = std::make_unique<TurningChains>();
    }
    check.report = options.json ? &jsonReport() : &textReport();
    // JSON Lines tell everything the text tells with -v and --chains.
    check.chainLines = options.chains || options.json;
    const bool verbose = options.verbose || options.json;
    check.report->begin();
    // The checksums are told with -v only.
    useCheckView(2 * static_cast<std::size_t>(kMaxListEntries) + 2, verbose);
    checkList(run, check);
    if (check.stopStatus == kNormalEndStatus) {
        check.shortfallCount = spaceShortfalls(check.shortfalls.data(), check.shortfalls.size());
    }
    reportTraps(check);
    if (verbose) {
        reportNotes(check);
        reportChangedFiles(check);
    }
    reportSummary(check, verbose);
    flushConsoleRecords();
    return check.traps == 0 && check.stopStatus == kNormalEndStatus && !forecastEnded(check);
}

}  // namespace
}  // namespace check

bool runCheck(const CheckOptions& options) {
    return check::checkWorkingFolder(options);
}

}  // namespace kestro
