#include "app/check_driver.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <span>
#include <string_view>

#include "app/run_tables.h"
#include "platform/file_facts.h"
#include "records/bounded_text.h"
#include "records/large_table.h"
#include "records/record_input.h"
#include "records/record_output.h"
#include "records/run_end.h"
#include "records/text_field.h"
#include "records/units.h"
#include "tracks/chaining.h"
#include "tracks/track_reader.h"
#include "tracks/track_writer.h"

namespace kestro {
namespace {

using platform::FileKey;
using platform::FileKind;

// Traps and notes that concern one list entry, one bit each.
enum EntryMark : std::uint16_t {
    kCommentMark = 1U << 0,     // the name starts with "#" or ";"
    kTabInName = 1U << 1,       // the 80 columns hold a tab
    kCutName = 1U << 2,         // the record goes on after column 80
    kMissingName = 1U << 3,     // the track file does not exist: a run creates it
    kHeaderTookData = 1U << 4,  // a header item took an "H" or "T  N" record
    kNoTrack = 1U << 5,         // the file holds no track
    kNotRead = 1U << 6,         // a FIFO or a device: named, not opened
    kReplacesOutput = 1U << 7,  // a note: a run replaces an existing output file
};

// A file name within its 80-column field, found once: the traps compare names many times.
struct NameSpan {
    std::uint8_t start;
    std::uint8_t length;
};

// What the check keeps of every entry until the traps are told.
struct CheckedEntry {
    NameField listName;
    NameField outputName;
    NameSpan listedName;  // the names a run opens
    NameSpan outputFileName;
    FileKey inputKey;
    FileKey outputKey;
    std::uint16_t marks;
};

// A name of the list in the table of keys: an entry's track file or output, or the list file.
enum class KeyRole : std::uint8_t { output, input, listFile };

struct KeyRef {
    std::int32_t entry;  // 0 for the list file
    KeyRole role;
};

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

// The check's own tables, sized once for the longest list and filled only as far as the list
// goes.
struct CheckTables {
    LargeTable<CheckedEntry> entries = makeLargeTable<CheckedEntry>(kMaxListEntries);
    LargeTable<KeyRef> keys = makeLargeTable<KeyRef>(2 * kMaxListEntries + 1);
    int entryCount = 0;
    FileKey listKey{};
    bool listMissing = false;
    bool listNotRead = false;
    int recordsBeyond = 0;  // list records after the last entry a run handles
    int failures = 0;
    int traps = 0;
    int notes = 0;
    int stopEntry = 0;  // the entry at which a run ends early, 0 when none
    int stopStatus = kNormalEndStatus;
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

// One console record of any length, handed over in pieces of a fixed size: a trap line may
// name many entries.
class ConsoleLine {
  public:
    ConsoleLine& operator<<(std::string_view text) {
        while (!text.empty()) {
            if (text_.length() == sizeof storage_) {
                flush();
            }
            const std::size_t room = sizeof storage_ - text_.length();
            text_.append(text.substr(0, room));
            text.remove_prefix(std::min(room, text.size()));
        }
        return *this;
    }
    ConsoleLine& operator<<(int number) { return *this << DecimalText(number, 1).text(); }

    // Ends the record.
    void end() {
        if (text_.length() == 0) {
            writeRecord(kConsoleUnit, {});
            return;
        }
        const FormatItem format[] = {literal(text_.view())};
        writeRecord(kConsoleUnit, format);
        text_.setLength(0);
    }

  private:
    void flush() {
        const FormatItem format[] = {literal(text_.view()), noAdvance()};
        writeRecord(kConsoleUnit, format);
        text_.setLength(0);
    }

    char storage_[4096];
    BoundedText text_{storage_, 0, sizeof storage_};
};

// "1 chain", "2 chains".
void appendCount(ConsoleLine& line, int count, std::string_view one, std::string_view many) {
    line << count << " " << (count == 1 ? one : many);
}

// "no trap", "1 trap", "2 traps".
void appendTally(ConsoleLine& line, int count, std::string_view one, std::string_view many) {
    if (count == 0) {
        line << "no " << one;
    } else {
        appendCount(line, count, one, many);
    }
}

int countRole(std::span<const KeyRef> group, KeyRole role) {
    return static_cast<int>(std::count_if(group.begin(), group.end(),
                                          [role](const KeyRef& ref) { return ref.role == role; }));
}

// "entry 3", "entries 3 and 7", "entries 1, 3 and 7": the entries of `refs` in `role`, then
// the verb that agrees with them ("writes", "write").
void appendEntries(ConsoleLine& line, std::span<const KeyRef> refs, KeyRole role,
                   std::string_view verbOne = {}, std::string_view verbMany = {}) {
    const int count = countRole(refs, role);
    line << (count == 1 ? "entry " : "entries ");
    int shown = 0;
    for (const KeyRef& ref : refs) {
        if (ref.role != role) {
            continue;
        }
        if (shown > 0) {
            line << (shown == count - 1 ? " and " : ", ");
        }
        line << ref.entry;
        ++shown;
    }
    if (!verbOne.empty()) {
        line << " " << (count == 1 ? verbOne : verbMany);
    }
}

NameSpan spanOfFileName(const NameField& field) {
    const std::string_view name = fileNameOf(asText(field));
    if (name.empty()) {
        return {0, 0};
    }
    return {static_cast<std::uint8_t>(name.data() - field.data()),
            static_cast<std::uint8_t>(name.size())};
}

std::string_view nameIn(const NameField& field, NameSpan span) {
    return asText(field).substr(span.start, span.length);
}

std::string_view listedName(const CheckedEntry& entry) {
    return nameIn(entry.listName, entry.listedName);
}

std::string_view outputFileName(const CheckedEntry& entry) {
    return nameIn(entry.outputName, entry.outputFileName);
}

// "entry 3 #old.trk"; a blank record names nothing.
void appendEntryName(ConsoleLine& line, int number, const CheckedEntry& entry) {
    const std::string_view name = listedName(entry);
    line << "entry " << number << " " << (name.empty() ? "(blank)" : name);
}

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
    line << "a run stops here at the limit of ";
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
                line << " (" << kindText(outcome.outputKind) << ": a run writes into it)";
            }
            break;
        case EntryOutcome::Kind::failed:
            if (outcome.failure.unit == kOutputUnit || outcome.failure.unit == kTextTargetUnit) {
                printJoined(line, run.tracks, entry, outcome);
                line << "; ";
            }
            line << (outcome.createsInput
                         ? "does not exist; a run creates it empty, then fails here: "
                         : "a run fails here: ");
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

void noteRunEnd(CheckTables& check, int entry, int status) {
    ++check.failures;
    if (check.stopEntry == 0) {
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
    EntryOutcome outcome = readTrackFile(run, entry);
    foretellOutput(run, entry, outcome);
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
    line << "entry " << number << ": a run fails here reading the list: ";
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
    line << kListFileName << ": a run fails before its first entry: ";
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

// The traps.

ConsoleLine& startTrap(CheckTables& check, ConsoleLine& line) {
    ++check.traps;
    return line << "trap: ";
}

const FileKey& keyOf(const CheckTables& check, const KeyRef& ref) {
    switch (ref.role) {
        case KeyRole::output:
            return check.entries[ref.entry - 1].outputKey;
        case KeyRole::input:
            return check.entries[ref.entry - 1].inputKey;
        case KeyRole::listFile:
            break;
    }
    return check.listKey;
}

std::string_view nameOf(const CheckTables& check, const KeyRef& ref) {
    switch (ref.role) {
        case KeyRole::output:
            return outputFileName(check.entries[ref.entry - 1]);
        case KeyRole::input:
            return listedName(check.entries[ref.entry - 1]);
        case KeyRole::listFile:
            break;
    }
    return kListFileName;
}

int compareKeys(const CheckTables& check, const KeyRef& a, const KeyRef& b) {
    return platform::compareFileKeys(keyOf(check, a), nameOf(check, a), keyOf(check, b),
                                     nameOf(check, b));
}

// Every name of the list, its outputs and the list file itself, sorted so that the names of one
// file stand together, in entry order.
std::span<KeyRef> sortedKeys(CheckTables& check) {
    const std::span<KeyRef> keys(check.keys.get(),
                                 2 * static_cast<std::size_t>(check.entryCount) + 1);
    std::size_t next = 0;
    keys[next++] = {0, KeyRole::listFile};
    for (int number = 1; number <= check.entryCount; ++number) {
        keys[next++] = {number, KeyRole::output};
        keys[next++] = {number, KeyRole::input};
    }
    std::sort(keys.begin(), keys.end(), [&check](const KeyRef& a, const KeyRef& b) {
        const int order = compareKeys(check, a, b);
        if (order != 0) {
            return order < 0;
        }
        return a.entry != b.entry ? a.entry < b.entry : a.role < b.role;
    });
    return keys;
}

int firstOf(std::span<const KeyRef> group, KeyRole role) {
    for (const KeyRef& ref : group) {
        if (ref.role == role) {
            return ref.entry;
        }
    }
    return 0;
}

int lastOf(std::span<const KeyRef> group, KeyRole role) {
    int last = 0;
    for (const KeyRef& ref : group) {
        last = ref.role == role ? ref.entry : last;
    }
    return last;
}

void printSameOutput(CheckTables& check, std::span<const KeyRef> group, std::string_view name) {
    ConsoleLine line;
    startTrap(check, line);
    appendEntries(line, group, KeyRole::output);
    line << " write the same file " << name << ": a run keeps only what entry "
         << lastOf(group, KeyRole::output) << " writes";
    line.end();
}

// Which entry meets the file first decides what a run loses.
void printOutputIsInput(CheckTables& check, std::span<const KeyRef> group, std::string_view name) {
    const int writer = firstOf(group, KeyRole::output);
    const int reader = firstOf(group, KeyRole::input);
    ConsoleLine line;
    startTrap(check, line);
    appendEntries(line, group, KeyRole::output, "writes", "write");
    line << " " << name << ", the track file of ";
    appendEntries(line, group, KeyRole::input);
    line << ": ";
    if (writer < reader) {
        line << "a run replaces it at entry " << writer << ", before entry " << reader
             << " reads it; this check read it as it is now";
    } else if (reader < writer) {
        line << "entry " << reader << " reads it first, then a run replaces it at entry " << writer
             << ": its tracks are lost";
    } else {
        line << "entry " << reader
             << " reads it, then a run replaces it with the joined tracks: its pieces are lost";
    }
    line.end();
}

void printOutputIsList(CheckTables& check, std::span<const KeyRef> group, std::string_view name) {
    ConsoleLine line;
    startTrap(check, line);
    appendEntries(line, group, KeyRole::output, "writes", "write");
    line << " " << name << ", which is the list file " << kListFileName
         << ": a run replaces the list at entry " << firstOf(group, KeyRole::output)
         << " while it reads it";
    line.end();
}

// Calls `print` for every group of names that stand for one file and hold an output.
template <typename Print>
void forEachOutputGroup(CheckTables& check, std::span<const KeyRef> keys, Print print) {
    for (std::size_t begin = 0; begin < keys.size();) {
        std::size_t end = begin + 1;
        while (end < keys.size() && compareKeys(check, keys[begin], keys[end]) == 0) {
            ++end;
        }
        const std::span<const KeyRef> group = keys.subspan(begin, end - begin);
        if (const int writer = firstOf(group, KeyRole::output); writer != 0) {
            print(group, outputFileName(check.entries[writer - 1]));
        }
        begin = end;
    }
}

void printFileTraps(CheckTables& check) {
    const std::span<const KeyRef> keys = sortedKeys(check);
    forEachOutputGroup(check, keys, [&check](std::span<const KeyRef> group, std::string_view name) {
        if (countRole(group, KeyRole::output) > 1) {
            printSameOutput(check, group, name);
        }
    });
    forEachOutputGroup(check, keys, [&check](std::span<const KeyRef> group, std::string_view name) {
        if (countRole(group, KeyRole::input) > 0) {
            printOutputIsInput(check, group, name);
        }
        if (countRole(group, KeyRole::listFile) > 0) {
            printOutputIsList(check, group, name);
        }
    });
}

// A list that starts with a byte-order mark or is UTF-16: a run takes those bytes as names.
std::string_view listEncodingTrap(const CheckTables& check) {
    if (check.entryCount == 0) {
        return {};
    }
    const std::string_view first = asText(check.entries[0].listName);
    if (first.starts_with("\xEF\xBB\xBF")) {
        return "the list starts with a UTF-8 byte-order mark: a run takes it as the first "
               "columns of the name of entry 1";
    }
    // Without a byte-order mark, UTF-16 shows as a NUL byte beside each ASCII one.
    if (first.starts_with("\xFF\xFE") || first.starts_with("\xFE\xFF") ||
        (first[0] == '\0') != (first[1] == '\0')) {
        return "the list is UTF-16: a run takes its bytes as they are, NUL bytes and all, as "
               "names";
    }
    return {};
}

void printListTraps(CheckTables& check) {
    if (check.listMissing) {
        ConsoleLine line;
        startTrap(check, line) << kListFileName
                               << " does not exist: a run creates it empty and handles no entry";
        line.end();
    }
    if (check.listNotRead) {
        ConsoleLine line;
        startTrap(check, line) << kListFileName
                               << " is a FIFO or a device, not opened by the check";
        line.end();
    }
    if (const std::string_view encoding = listEncodingTrap(check); !encoding.empty()) {
        ConsoleLine line;
        startTrap(check, line) << encoding;
        line.end();
    }
}

struct MarkTrap {
    EntryMark mark;
    std::string_view text;
};

// In the order the traps are told; each line names the entry and its listed name.
constexpr MarkTrap kMarkTraps[] = {
    {kMissingName, ": does not exist; a run creates it empty and fails with 24"},
    {kCommentMark, ": a comment to a person, a file name to a run"},
    {kTabInName, ": holds a tab, which a run keeps in the name"},
    {kCutName, ": the record goes on after column 80; a run cuts the name there"},
    {kHeaderTookData,
     ": a header item takes an \"H\" or \"T  N\" record; a run loses that track or point"},
    {kNoTrack, ": holds no track; a run writes an output with no point"},
    {kNotRead, ": a FIFO or a device; the check cannot tell what a run would read"},
};

void printEntryTraps(CheckTables& check) {
    for (const MarkTrap& trap : kMarkTraps) {
        for (int number = 1; number <= check.entryCount; ++number) {
            const CheckedEntry& entry = check.entries[number - 1];
            if ((entry.marks & trap.mark) != 0) {
                ConsoleLine line;
                startTrap(check, line);
                appendEntryName(line, number, entry);
                line << trap.text;
                line.end();
            }
        }
    }
}

void printRecordsBeyond(CheckTables& check) {
    if (check.recordsBeyond == 0) {
        return;
    }
    ConsoleLine line;
    startTrap(check, line) << "the list goes on after entry " << kMaxListEntries << ": ";
    appendCount(line, check.recordsBeyond, "record", "records");
    line << " that a run never handles";
    line.end();
}

void printNotes(CheckTables& check) {
    for (int number = 1; number <= check.entryCount; ++number) {
        const CheckedEntry& entry = check.entries[number - 1];
        if ((entry.marks & kReplacesOutput) != 0) {
            ++check.notes;
            ConsoleLine line;
            line << "note: entry " << number << " replaces the existing file "
                 << outputFileName(entry);
            line.end();
        }
    }
}

void printSummary(const CheckTables& check, bool verbose) {
    ConsoleLine line;
    line << "checked ";
    appendCount(line, check.entryCount, "entry", "entries");
    line << ": ";
    appendTally(line, check.failures, "failure", "failures");
    line << ", ";
    appendTally(line, check.traps, "trap", "traps");
    if (verbose) {
        line << ", ";
        appendTally(line, check.notes, "note", "notes");
    }
    if (check.stopEntry == 0 && check.stopStatus == kNormalEndStatus) {
        line << "; a run handles every entry and ends with exit status " << kNormalEndStatus;
    } else if (check.stopEntry == 0) {
        line << "; a run ends before its first entry with exit status " << check.stopStatus;
    } else {
        line << "; a run stops at entry " << check.stopEntry << " with exit status "
             << check.stopStatus;
    }
    line.end();
}

// Allocated once, never given back: the check ends by exiting.
CheckTables& allocateCheckTables() {
    try {
        return *new CheckTables;
    } catch (const std::bad_alloc&) {
        reportFailure(kInsufficientMemory, 0, 0);
    }
}

}  // namespace

bool runCheck(bool verbose) {
    RunTables& run = allocateRunTables();
    CheckTables& check = allocateCheckTables();
    checkList(run, check);
    printFileTraps(check);
    printListTraps(check);
    printEntryTraps(check);
    printRecordsBeyond(check);
    if (verbose) {
        printNotes(check);
    }
    printSummary(check, verbose);
    return check.traps == 0 && check.stopStatus == kNormalEndStatus;
}

}  // namespace kestro
