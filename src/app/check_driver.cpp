#include "app/check_driver.h"

#include <new>
#include <string_view>

#include "app/check_tables.h"
#include "app/check_traps.h"
#include "app/console_line.h"
#include "app/run_tables.h"
#include "records/bounded_text.h"
#include "records/file_identity.h"
#include "records/record_input.h"
#include "records/run_end.h"
#include "records/run_end_hooks.h"
#include "records/text_field.h"
#include "records/units.h"
#include "tracks/chaining.h"
#include "tracks/track_reader.h"
#include "tracks/track_writer.h"

namespace kestro {
namespace check {
namespace {

// What a run would do at one entry, as far as this check can tell.
struct EntryOutcome {
    enum class Kind { joined, failed, limit, notRead };
    Kind kind = Kind::joined;
    CaughtFailure failure{};  // failed
    bool createsInput = false;
    TrackLimit limit = TrackLimit::tracksPerFile;
    FileKind inputKind = FileKind::regular;   // notRead: a FIFO or a device
    FileKind outputKind = FileKind::regular;  // joined: a FIFO or a device is told
    int chainCount = 0;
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

// Counts the chains a run would write, and writes nothing.
class ChainCounter final : public ChainSink {
  public:
    void chainComplete(const Chain&) override { ++count; }
    int count = 0;
};

// The message line of a failure report, as a run would print it, with the system's text.
void appendFailure(ConsoleLine& line, const CaughtFailure& failure) {
    char storage[8192];
    BoundedText text(storage, 0, sizeof storage);
    appendFailureLine(text, failure.number, failure.unit);
    line << text.view();
    if (failure.osError != 0) {
        line << " (system: " << osErrorText(failure.osError) << ")";
    }
}

void appendLimit(ConsoleLine& line, TrackLimit limit) {
    line << "a run would stop here at the limit of ";
    switch (limit) {
        case TrackLimit::tracksPerFile:
            line << kTrackCapacity - 1 << " tracks per file";
            break;
        case TrackLimit::pointsPerTrack:
            line << NNL - 1 << " points per track";
            break;
        case TrackLimit::recordsPerFile:
            line << kRecordLimit - 1 << " data records per file";
            break;
    }
    line << " (exit status " << kLimitStopStatus << ")";
}

std::string_view kindText(FileKind kind) {
    return kind == FileKind::fifo ? "a FIFO" : "a device";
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
void markListRecord(CheckedEntry& entry, bool cutOff) {
    const std::string_view name = listedName(entry);
    if (!name.empty() && (name.front() == '#' || name.front() == ';')) {
        entry.marks |= kCommentMark;
    }
    if (asText(entry.listName).find('\t') != std::string_view::npos) {
        entry.marks |= kTabInName;
    }
    if (cutOff) {
        entry.marks |= kCutName;
    }
}

EntryOutcome failedAt(const CaughtFailure& failure) {
    EntryOutcome outcome;
    outcome.kind = EntryOutcome::Kind::failed;
    outcome.failure = failure;
    return outcome;
}

// Reads the entry's track file into the run's tables, as a run reads it, and counts its chains.
EntryOutcome readTrackFile(RunTables& run, CheckedEntry& entry) {
    const OpenForecast input = forecastOpen(kTrackUnit, asText(run.names.listName));
    entry.inputKey = input.key;
    if (input.failure != 0) {
        return failedAt({input.failure, kTrackUnit, input.osError});
    }
    if (input.kind == FileKind::missing) {
        // The open creates it empty, and the first header item meets its end.
        entry.marks |= kMissingName;
        EntryOutcome outcome = failedAt({kEndOfFileDuringRead, kTrackUnit, 0});
        outcome.createsInput = true;
        return outcome;
    }
    if (input.kind == FileKind::fifo || input.kind == FileKind::device) {
        entry.marks |= kNotRead;
        EntryOutcome outcome;
        outcome.kind = EntryOutcome::Kind::notRead;
        outcome.inputKind = input.kind;
        return outcome;
    }
    try {
        const FailureCapture capture;
        openUnitForReading(kTrackUnit, asText(run.names.listName));
        if (readOpenTrackFile(run.tracks, throwLimit).headerTookDataRecord) {
            entry.marks |= kHeaderTookData;
        }
    } catch (const CaughtFailure& failure) {
        closeUnit(kTrackUnit);
        return failedAt(failure);
    } catch (const CaughtLimit& limit) {
        closeUnit(kTrackUnit);
        EntryOutcome outcome;
        outcome.kind = EntryOutcome::Kind::limit;
        outcome.limit = limit.limit;
        return outcome;
    }
    if (run.tracks.trackCount == 0) {
        entry.marks |= kNoTrack;
    }
    clearUsed(run.chains, run.tracks.trackCount);
    ChainCounter chains;
    joinTracks(run.tracks, run.chains, chains);
    EntryOutcome outcome;
    outcome.chainCount = chains.count;
    return outcome;
}

// What the output side of a joined entry would meet: the open, the title, the first write.
void foretellOutput(RunTables& run, CheckedEntry& entry, EntryOutcome& outcome) {
    const OpenForecast output = forecastOpen(kOutputUnit, asText(run.names.outputName));
    entry.outputKey = output.key;
    if (outcome.kind != EntryOutcome::Kind::joined) {
        return;
    }
    outcome.outputKind = output.kind;
    if (output.failure != 0) {
        outcome.kind = EntryOutcome::Kind::failed;
        outcome.failure = {output.failure, kOutputUnit, output.osError};
        return;
    }
    try {
        const FailureCapture capture;
        fillNumberText({run.names.title, run.names.d});
    } catch (const CaughtFailure& failure) {
        outcome.kind = EntryOutcome::Kind::failed;
        outcome.failure = failure;
        // The output is open by then: a missing one stays behind, empty.
        if (output.kind == FileKind::missing) {
            entry.marks |= kLeavesEmptyFile;
        }
        return;
    }
    if (output.readOnly) {
        outcome.kind = EntryOutcome::Kind::failed;
        outcome.failure = {kWriteToReadOnlyFile, kOutputUnit, 0};
        return;
    }
    if (output.kind == FileKind::regular) {
        entry.marks |= kReplacesOutput;
    }
}

void printJoined(ConsoleLine& line, const TrackSet& tracks, const CheckedEntry& entry,
                 const EntryOutcome& outcome) {
    appendCount(line, tracks.trackCount, "track", "tracks");
    line << " (largest ";
    appendCount(line, tracks.maxPointCount, "point", "points");
    line << "), ";
    appendCount(line, outcome.chainCount, "chain", "chains");
    line << " -> " << outputFileName(entry);
}

void printEntry(const RunTables& run, int number, const CheckedEntry& entry,
                const EntryOutcome& outcome) {
    ConsoleLine line;
    appendEntryName(line, number, entry);
    line << ": ";
    switch (outcome.kind) {
        case EntryOutcome::Kind::joined:
            printJoined(line, run.tracks, entry, outcome);
            if (outcome.outputKind == FileKind::fifo || outcome.outputKind == FileKind::device) {
                line << " (" << kindText(outcome.outputKind) << ": a run would write into it)";
            }
            break;
        case EntryOutcome::Kind::failed:
            if (outcome.failure.unit == kOutputUnit || outcome.failure.unit == kTextTargetUnit) {
                printJoined(line, run.tracks, entry, outcome);
                line << "; ";
            }
            line << (outcome.createsInput
                         ? "does not exist; a run would create it empty, then fail here: "
                         : "a run would fail here: ");
            appendFailure(line, outcome.failure);
            break;
        case EntryOutcome::Kind::limit:
            appendLimit(line, outcome.limit);
            break;
        case EntryOutcome::Kind::notRead:
            line << kindText(outcome.inputKind) << ", not opened by the check";
            break;
    }
    line.end();
}

// A failure or a limit at `entry` (0: before the first entry); a run ends at the first one.
void noteRunEnd(CheckTables& check, int entry, int status) {
    ++check.failures;
    if (check.stopStatus == kNormalEndStatus) {
        check.stopEntry = entry;
        check.stopStatus = status;
    }
}

void checkEntry(RunTables& run, CheckTables& check, int number, bool cutOff) {
    CheckedEntry& entry = check.entries[number - 1];
    deriveNames(run.names);
    entry.listName = run.names.listName;
    entry.outputName = run.names.outputName;
    entry.listedName = spanOfFileName(entry.listName);
    entry.outputFileName = spanOfFileName(entry.outputName);
    entry.marks = 0;
    markListRecord(entry, cutOff);
    markUtf8(check, entry, asText(entry.listName), number == 1);
    EntryOutcome outcome = readTrackFile(run, entry);
    foretellOutput(run, entry, outcome);
    // What a run reads from a FIFO or a device is not known: it may well write the output.
    if (outcome.kind == EntryOutcome::Kind::joined || outcome.kind == EntryOutcome::Kind::notRead) {
        entry.marks |= kWritesOutput;
    }
    if (outcome.kind == EntryOutcome::Kind::failed) {
        noteRunEnd(check, number, outcome.failure.number);
    } else if (outcome.kind == EntryOutcome::Kind::limit) {
        noteRunEnd(check, number, kLimitStopStatus);
    }
    printEntry(run, number, entry, outcome);
}

// A list read that fails ends a run there; the check cannot read on either.
void printListFailure(CheckTables& check, int number, const CaughtFailure& failure) {
    noteRunEnd(check, number, failure.number);
    ConsoleLine line;
    line << "entry " << number << ": a run would fail here reading the list: ";
    appendFailure(line, failure);
    line.end();
}

// Opens the list for reading; false when there is nothing to read, which is told.
bool openList(CheckTables& check) {
    const OpenForecast list = forecastOpen(kListUnit, kListFileName);
    check.listKey = list.key;
    CaughtFailure failure{list.failure, kListUnit, list.osError};
    if (failure.number == 0) {
        if (list.kind == FileKind::missing) {
            check.listMissing = true;
            return false;
        }
        if (list.kind == FileKind::fifo || list.kind == FileKind::device) {
            check.listNotRead = true;
            return false;
        }
        try {
            const FailureCapture capture;
            openUnitForReading(kListUnit, kListFileName);
            return true;
        } catch (const CaughtFailure& caught) {
            failure = caught;
        }
    }
    noteRunEnd(check, 0, failure.number);
    ConsoleLine line;
    line << kListFileName << ": a run would fail before its first entry: ";
    appendFailure(line, failure);
    line.end();
    return false;
}

// Reads the next list record into listName; false at the end of the list or when it cannot be
// read (told as the failure a run would meet there).
bool readListRecord(RunTables& run, CheckTables& check, int number, bool& cutOff) {
    try {
        const FailureCapture capture;
        return readField(kListUnit, run.names.listName, cutOff) == ReadResult::done;
    } catch (const CaughtFailure& failure) {
        printListFailure(check, number, failure);
        return false;
    }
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
    }
}

void checkList(RunTables& run, CheckTables& check) {
    if (!openList(check)) {
        return;
    }
    bool ended = false;
    while (check.entryCount < kMaxListEntries) {
        const int number = check.entryCount + 1;
        bool cutOff = false;
        if (!readListRecord(run, check, number, cutOff)) {
            ended = true;
            break;
        }
        check.entryCount = number;
        checkEntry(run, check, number, cutOff);
    }
    if (!ended) {
        countRecordsBeyond(run, check);
    }
    closeUnit(kListUnit);
}

bool checkWorkingFolder(bool verbose) {
    RunTables& run = allocateRunTables();
    CheckTables& check = allocateCheckTables();
    checkList(run, check);
    printTraps(check);
    if (verbose) {
        printNotes(check);
    }
    printSummary(check, verbose);
    return check.traps == 0 && check.stopStatus == kNormalEndStatus;
}

}  // namespace
}  // namespace check

bool runCheck(bool verbose) {
    return check::checkWorkingFolder(verbose);
}

}  // namespace kestro
