#include "app/check_traps.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <span>
#include <string_view>

#include "records/failure_report.h"
#include "records/units.h"
#include "records/viewed_files.h"

namespace kestro::check {
namespace {

int countRole(std::span<const KeyRef> group, KeyRole role) {
    return static_cast<int>(std::count_if(group.begin(), group.end(),
                                          [role](const KeyRef& ref) { return ref.role == role; }));
}

// The entries of `refs` in `role`, then the verb that agrees with them ("writes", "write").
void appendEntries(ConsoleLine& line, std::span<const KeyRef> refs, KeyRole role,
                   std::string_view verbOne = {}, std::string_view verbMany = {}) {
    EntryNumbers numbers;
    for (const KeyRef& ref : refs) {
        if (ref.role == role) {
            numbers.add(ref.entry);
        }
    }
    numbers.appendTo(line);
    if (!verbOne.empty()) {
        line << " " << (numbers.count() == 1 ? verbOne : verbMany);
    }
}

ConsoleLine& startTrap(CheckTables& check, ConsoleLine& line) {
    ++check.traps;
    return line << "trap: ";
}

KeyRef keyRef(std::uint32_t entry, KeyRole role) {
    KeyRef ref{};
    ref.entry = entry & 0x3FFFFFFFU;
    ref.role = role;
    return ref;
}

FileNumber fileOf(const CheckTables& check, const KeyRef& ref) {
    switch (ref.role) {
        case KeyRole::output:
            return check.entries[ref.entry - 1].outputFile;
        case KeyRole::input:
            return check.entries[ref.entry - 1].inputFile;
        case KeyRole::listFile:
            break;
    }
    return check.listFile;
}

int compareKeys(const CheckTables& check, const KeyRef& a, const KeyRef& b) {
    const FileNumber fileA = fileOf(check, a);
    const FileNumber fileB = fileOf(check, b);
    return fileA < fileB ? -1 : (fileA > fileB ? 1 : 0);
}

// Every name of the list, the outputs that entries would write and the list file itself, sorted
// so that the names of one file stand together, in entry order. The output of an entry that
// fails or stops before it writes replaces nothing.
std::span<KeyRef> sortedKeys(CheckTables& check) {
    KeyRef* const table = check.keys.get();
    std::size_t next = 0;
    table[next++] = keyRef(0, KeyRole::listFile);
    // The entries after the forecast's end are named only: what they would open is not known.
    const auto foreseen = static_cast<std::uint32_t>(check.entryCount - check.notForeseen);
    for (std::uint32_t number = 1; number <= foreseen; ++number) {
        if ((check.entries[number - 1].marks & kWritesOutput) != 0) {
            table[next++] = keyRef(number, KeyRole::output);
        }
        table[next++] = keyRef(number, KeyRole::input);
    }
    const std::span<KeyRef> keys(table, next);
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
    line << " write the same " << name << ": a run would keep entry "
         << lastOf(group, KeyRole::output) << "'s";
    line.end();
}

// Which entry meets the file first decides what a run loses.
void printOutputIsInput(CheckTables& check, std::span<const KeyRef> group, std::string_view name) {
    const int writer = firstOf(group, KeyRole::output);
    const int reader = firstOf(group, KeyRole::input);
    ConsoleLine line;
    startTrap(check, line);
    appendEntries(line, group, KeyRole::output, "writes", "write");
    line << " " << name << ", listed as ";
    appendEntries(line, group, KeyRole::input);
    if (writer < reader) {
        line << ": a run would replace it before entry " << reader
             << " reads it, which then reads the joined tracks";
    } else if (reader < writer) {
        line << ": a run would replace it after entry " << reader
             << " read it, and lose its tracks";
    } else {
        line << " itself: a run would replace its pieces with the joined tracks";
    }
    line.end();
}

void printOutputIsList(CheckTables& check, std::span<const KeyRef> group, std::string_view name) {
    ConsoleLine line;
    startTrap(check, line);
    appendEntries(line, group, KeyRole::output, "writes", "write");
    line << " " << name << ", which is " << kListFileName
         << ": a run would replace the list at entry " << firstOf(group, KeyRole::output)
         << " while reading it";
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
            NameField room;
            print(group, outputFileName(check, check.entries[writer - 1], room));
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

// Without a byte-order mark, UTF-16 shows as NUL bytes in one half of the pairs of bytes: in
// every pair for ASCII text, never in the other half. A name with a NUL byte of its own (a
// record "a", NUL, "b.trk") is no such list.
bool looksLikeUtf16(std::string_view record) {
    const std::size_t end = record.find_last_not_of(' ');
    if (end == std::string_view::npos || end == 0 || (record[0] == '\0') == (record[1] == '\0')) {
        return false;
    }
    const std::size_t nulHalf = record[0] == '\0' ? 0 : 1;
    std::size_t nuls = 0;
    std::size_t places = 0;
    for (std::size_t at = 0; at <= end; ++at) {
        if (at % 2 != nulHalf) {
            if (record[at] == '\0') {
                return false;
            }
        } else {
            ++places;
            nuls += record[at] == '\0' ? 1 : 0;
        }
    }
    return 2 * nuls >= places;
}

// A list that starts with a byte-order mark or is UTF-16: a run takes those bytes as names.
std::string_view listEncodingTrap(const CheckTables& check) {
    if (check.entryCount == 0) {
        return {};
    }
    const std::string_view first = asText(check.firstRecord);
    if (first.starts_with("\xEF\xBB\xBF")) {
        return "the list starts with a UTF-8 byte-order mark: a run would take it into the "
               "name of entry 1";
    }
    if (first.starts_with("\xFF\xFE") || first.starts_with("\xFE\xFF") || looksLikeUtf16(first)) {
        return "the list is UTF-16: a run would take its bytes, NUL bytes and all, as names";
    }
    return {};
}

// Where the system takes names in an ANSI code page, a list saved as UTF-8 names other files
// than the user sees: each character beyond ASCII stands as two to four characters of the page.
void printUtf8Trap(CheckTables& check) {
    if (!namesInAnsiCodePage() || check.listNotUtf8) {
        return;
    }
    EntryNumbers numbers;
    for (int number = 1; number <= check.entryCount; ++number) {
        if ((check.entries[number - 1].marks & kUtf8Text) != 0) {
            numbers.add(number);
        }
    }
    if (numbers.count() == 0) {
        return;
    }
    ConsoleLine line;
    startTrap(check, line) << "the list is UTF-8 (";
    numbers.appendTo(line);
    line << "): a run would take its bytes in the ANSI code page and open other names; save it "
            "as ANSI";
    line.end();
}

void printListTraps(CheckTables& check) {
    if (check.listMissing) {
        ConsoleLine line;
        startTrap(check, line)
            << kListFileName << " does not exist: a run would create it empty and handle no entry";
        line.end();
        printListLookalikes();
    }
    if (check.listNotRead) {
        ConsoleLine line;
        startTrap(check, line)
            << kListFileName
            << " is a FIFO or a device: the check cannot tell what a run would read";
        line.end();
    }
    if (const std::string_view encoding = listEncodingTrap(check); !encoding.empty()) {
        ConsoleLine line;
        startTrap(check, line) << encoding;
        line.end();
    }
    printUtf8Trap(check);
}

struct MarkTrap {
    EntryMark mark;
    std::string_view text;
    std::string_view afterOutput = {};  // when not empty: the output's name, then this
    int failure = 0;                    // when not 0: the failure a run would end with, then
    std::string_view afterFailure = {};
};

// In the order the traps are told; each line names the entry and its listed name.
constexpr MarkTrap kMarkTraps[] = {
    {kCreatesTrackFile,
     " does not exist: a run would create it empty and fail with ",
     {},
     kEndOfFileDuringRead},
    {kLeavesEmptyFile, " would leave an empty file ", ": a run would create it, then fail with ",
     kOutputOverflowsRecord, " (the base leaves no room for the title's number)"},
    {kCommentMark, " looks like a comment: a run would take it as a file name"},
    {kTabInName, " holds a tab: a run would keep it in the name"},
    {kCutName, " goes on after column 80: a run would cut the name there"},
    {kHeaderTookData,
     " has a header item in an \"H\" or \"T  N\" record: a run would lose that track or "
     "point"},
    {kNoTrack, " holds no track: its output would hold no point"},
    {kNoPoint, " holds no point in any of its tracks: its output would hold only title groups"},
    {kNotRead, " is a FIFO or a device: the check cannot tell what a run would read"},
};

void printMarkTrap(CheckTables& check, const MarkTrap& trap, int number) {
    ConsoleLine line;
    startTrap(check, line);
    appendEntryName(line, check, number);
    line << trap.text;
    if (!trap.afterOutput.empty()) {
        NameField room;
        line << outputFileName(check, check.entries[number - 1], room) << trap.afterOutput;
    }
    if (trap.failure != 0) {
        line << trap.failure;
    }
    if (!trap.afterFailure.empty()) {
        line << trap.afterFailure;
    }
    line.end();
}

void printEntryTraps(CheckTables& check) {
    for (const MarkTrap& trap : kMarkTraps) {
        for (int number = 1; number <= check.entryCount; ++number) {
            if ((check.entries[number - 1].marks & trap.mark) != 0) {
                printMarkTrap(check, trap, number);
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
    line << " that a run would never handle";
    line.end();
}

// The room free is a snapshot: other writers may take or give room before the run.
void printSpaceShortfalls(CheckTables& check) {
    for (std::size_t at = 0; at < check.shortfallCount; ++at) {
        const SpaceShortfall& shortfall = check.shortfalls[at];
        ConsoleLine line;
        startTrap(check, line) << shortfall.name << " may fail with " << kErrorDuringWrite
                               << ": the file system has " << shortfall.freeBytes
                               << " bytes free now, a run adds " << shortfall.addedBytes;
        line.end();
    }
}

void printChangedFile(const ChangedFile& changed) {
    static constexpr char kHexDigits[] = "0123456789abcdef";
    char crc[8];
    for (int digit = 0; digit < 8; ++digit) {
        crc[digit] = kHexDigits[(changed.crc32 >> (28 - 4 * digit)) & 0xFU];
    }
    char length[24];
    const std::to_chars_result end = std::to_chars(length, length + sizeof length, changed.length);
    ConsoleLine line;
    line << "file " << changed.name << ": "
         << std::string_view(length, static_cast<std::size_t>(end.ptr - length))
         << " bytes, CRC-32 " << std::string_view(crc, sizeof crc);
    line.end();
}

// Where the check could not go on: what a run would open there.
void appendForecastEnd(ConsoleLine& line, const CheckTables& check) {
    const std::string_view name(check.forecastEndName, check.forecastEndNameLength);
    switch (check.forecastEndReason) {
        case ForecastEnd::fifo:
            line << "a run would wait on the FIFO " << name;
            break;
        case ForecastEnd::device:
            line << "a run would open the device " << name;
            break;
        case ForecastEnd::bytesNotKept:
            line << "a run would read back " << name << ", rewritten by an earlier entry,";
            break;
        case ForecastEnd::systemCreate:
            line << "a run would create " << name << " on a file system of the system's own";
            break;
    }
    line << " at entry " << check.forecastEndEntry << ": the check cannot tell what follows";
}

}  // namespace

void printTraps(CheckTables& check) {
    printFileTraps(check);
    printListTraps(check);
    printEntryTraps(check);
    printRecordsBeyond(check);
    printSpaceShortfalls(check);
}

void printNotes(CheckTables& check) {
    for (int number = 1; number <= check.entryCount; ++number) {
        const CheckedEntry& entry = check.entries[number - 1];
        if ((entry.marks & kReplacesOutput) != 0) {
            ++check.notes;
            NameField room;
            ConsoleLine line;
            line << "note: entry " << number << " would replace the existing file "
                 << outputFileName(check, entry, room);
            line.end();
        }
    }
}

void printChangedFiles(const CheckTables& check) {
    if (check.stopStatus != kNormalEndStatus) {
        for (const ChangedFile& changed : check.filesAtStop) {
            printChangedFile(changed);
        }
        return;
    }
    for (std::size_t index = 0; index < changedFileCount(); ++index) {
        printChangedFile(changedFile(index));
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
    for (const FindingKindName& kind : kFindingKinds) {
        const FindingTally& tally = check.findings[kind.kind];
        line << ", ";
        // Where a search stopped, the count is a lower bound: "at least 0 near misses", never
        // "no".
        if (tally.searchStopped) {
            line << "at least ";
            appendCount(line, tally.count, kind.one, kind.many);
        } else {
            appendTally(line, tally.count, kind.one, kind.many);
        }
    }
    line << ", ";
    appendCount(line, check.recordsNotWritten, "record not written", "records not written");
    line << ", ";
    appendCount(line, check.reversedTracks, "reversed track", "reversed tracks");
    line << ", ";
    appendCount(line, check.rings, "ring", "rings");
    if (forecastEnded(check)) {
        line << "; ";
        appendForecastEnd(line, check);
        if (check.notForeseen > 0) {
            line << " (";
            appendCount(line, check.notForeseen, "entry", "entries");
            line << " not foreseen)";
        }
    } else if (check.stopEntry == 0 && check.stopStatus == kNormalEndStatus) {
        line << "; a run would end with exit status " << kNormalEndStatus;
    } else if (check.stopEntry == 0) {
        line << "; a run would end before its first entry with exit status " << check.stopStatus;
    } else {
        line << "; a run would stop at entry " << check.stopEntry << " with exit status "
             << check.stopStatus;
    }
    line.end();
}

}  // namespace kestro::check
