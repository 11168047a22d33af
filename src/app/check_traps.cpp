#include "app/check_traps.h"

#include <algorithm>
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

// The entries of `refs` in `role`.
EntryNumbers entriesIn(std::span<const KeyRef> refs, KeyRole role) {
    EntryNumbers numbers;
    for (const KeyRef& ref : refs) {
        if (ref.role == role) {
            numbers.add(ref.entry);
        }
    }
    return numbers;
}

void reportTrap(CheckTables& check, const TrapFact& trap) {
    ++check.traps;
    check.report->trap(trap);
}

void reportTrap(CheckTables& check, TrapKind kind) {
    reportTrap(check, TrapFact{.kind = kind});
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

void reportSameOutput(CheckTables& check, std::span<const KeyRef> group, std::string_view name) {
    reportTrap(check, {.kind = TrapKind::sameOutput,
                       .writers = entriesIn(group, KeyRole::output),
                       .entry = {.number = lastOf(group, KeyRole::output)},
                       .file = name});
}

// Which entry meets the file first decides what a run loses.
void reportOutputIsInput(CheckTables& check, std::span<const KeyRef> group, std::string_view name) {
    reportTrap(check, {.kind = TrapKind::outputIsInput,
                       .writers = entriesIn(group, KeyRole::output),
                       .readers = entriesIn(group, KeyRole::input),
                       .entry = {.number = firstOf(group, KeyRole::output)},
                       .other = firstOf(group, KeyRole::input),
                       .file = name});
}

void reportOutputIsList(CheckTables& check, std::span<const KeyRef> group, std::string_view name) {
    reportTrap(check, {.kind = TrapKind::outputIsList,
                       .writers = entriesIn(group, KeyRole::output),
                       .entry = {.number = firstOf(group, KeyRole::output)},
                       .file = name});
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

void reportFileTraps(CheckTables& check) {
    const std::span<const KeyRef> keys = sortedKeys(check);
    forEachOutputGroup(check, keys, [&check](std::span<const KeyRef> group, std::string_view name) {
        if (countRole(group, KeyRole::output) > 1) {
            reportSameOutput(check, group, name);
        }
    });
    forEachOutputGroup(check, keys, [&check](std::span<const KeyRef> group, std::string_view name) {
        if (countRole(group, KeyRole::input) > 0) {
            reportOutputIsInput(check, group, name);
        }
        if (countRole(group, KeyRole::listFile) > 0) {
            reportOutputIsList(check, group, name);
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
void reportListEncodingTrap(CheckTables& check) {
    if (check.entryCount == 0) {
        return;
    }
    const std::string_view first = asText(check.firstRecord);
    if (first.starts_with("\xEF\xBB\xBF")) {
        reportTrap(check, TrapKind::listByteOrderMark);
    } else if (first.starts_with("\xFF\xFE") || first.starts_with("\xFE\xFF") ||
               looksLikeUtf16(first)) {
        reportTrap(check, TrapKind::listUtf16);
    }
}

// Where the system takes names in an ANSI code page, a list saved as UTF-8 names other files
// than the user sees: each character beyond ASCII stands as two to four characters of the page.
void reportUtf8Trap(CheckTables& check) {
    if (!namesInAnsiCodePage() || check.listNotUtf8) {
        return;
    }
    EntryNumbers numbers;
    for (int number = 1; number <= check.entryCount; ++number) {
        if ((check.entries[number - 1].marks & kUtf8Text) != 0) {
            numbers.add(number);
        }
    }
    if (numbers.count() != 0) {
        reportTrap(check, {.kind = TrapKind::listUtf8, .writers = numbers});
    }
}

void reportListTraps(CheckTables& check) {
    if (check.listMissing) {
        reportTrap(check, TrapKind::listMissing);
        reportListLookalikes(check);
    }
    if (check.listNotRead) {
        reportTrap(check, TrapKind::listNotRead);
    }
    reportListEncodingTrap(check);
    reportUtf8Trap(check);
}

struct MarkTrap {
    EntryMark mark;
    TrapKind kind;
    bool output = false;  // the trap names the entry's output
    int failure = 0;      // when not 0: the failure a run would end with
};

// In the order the traps are told.
constexpr MarkTrap kMarkTraps[] = {
    {kCreatesTrackFile, TrapKind::createsTrackFile, false, kEndOfFileDuringRead},
    {kLeavesEmptyFile, TrapKind::leavesEmptyFile, true, kOutputOverflowsRecord},
    {kCommentMark, TrapKind::commentMark},
    {kTabInName, TrapKind::tabInName},
    {kCutName, TrapKind::cutName},
    {kHeaderTookData, TrapKind::headerTookData},
    {kNoTrack, TrapKind::noTrack},
    {kNoPoint, TrapKind::noPoint},
    {kNotRead, TrapKind::notRead},
};

void reportMarkTrap(CheckTables& check, const MarkTrap& trap, int number) {
    NameField room;
    reportTrap(check, {.kind = trap.kind,
                       .entry = reportedEntry(check, number),
                       .file = trap.output ? outputFileName(check, check.entries[number - 1], room)
                                           : std::string_view(),
                       .status = trap.failure});
}

void reportEntryTraps(CheckTables& check) {
    for (const MarkTrap& trap : kMarkTraps) {
        for (int number = 1; number <= check.entryCount; ++number) {
            if ((check.entries[number - 1].marks & trap.mark) != 0) {
                reportMarkTrap(check, trap, number);
            }
        }
    }
}

void reportRecordsBeyond(CheckTables& check) {
    if (check.recordsBeyond != 0) {
        reportTrap(check, {.kind = TrapKind::recordsBeyond,
                           .entry = {.number = kMaxListEntries},
                           .count = check.recordsBeyond});
    }
}

// The room free is a snapshot: other writers may take or give room before the run.
void reportSpaceShortfalls(CheckTables& check) {
    for (std::size_t at = 0; at < check.shortfallCount; ++at) {
        const SpaceShortfall& shortfall = check.shortfalls[at];
        reportTrap(check, {.kind = TrapKind::spaceShortfall,
                           .file = shortfall.name,
                           .status = kErrorDuringWrite,
                           .count = shortfall.freeBytes,
                           .added = shortfall.addedBytes});
    }
}

void reportChangedFile(const CheckTables& check, const ChangedFile& changed) {
    check.report->file({.name = changed.name, .length = changed.length, .crc32 = changed.crc32});
}

}  // namespace

void reportTraps(CheckTables& check) {
    reportFileTraps(check);
    reportListTraps(check);
    reportEntryTraps(check);
    reportRecordsBeyond(check);
    reportSpaceShortfalls(check);
}

void reportNotes(CheckTables& check) {
    for (int number = 1; number <= check.entryCount; ++number) {
        const CheckedEntry& entry = check.entries[number - 1];
        if ((entry.marks & kReplacesOutput) != 0) {
            ++check.notes;
            NameField room;
            check.report->note({.entry = number, .file = outputFileName(check, entry, room)});
        }
    }
}

void reportChangedFiles(const CheckTables& check) {
    if (check.stopStatus != kNormalEndStatus) {
        for (const ChangedFile& changed : check.filesAtStop) {
            reportChangedFile(check, changed);
        }
        return;
    }
    for (std::size_t index = 0; index < changedFileCount(); ++index) {
        reportChangedFile(check, changedFile(index));
    }
}

void reportSummary(const CheckTables& check, bool notesTold) {
    SummaryFact summary{.entries = check.entryCount,
                        .failures = check.failures,
                        .traps = check.traps,
                        .notesTold = notesTold,
                        .notes = check.notes,
                        .findings = check.findings,
                        .recordsNotWritten = check.recordsNotWritten,
                        .reversedTracks = check.reversedTracks,
                        .rings = check.rings,
                        .directed = check.joins == ChainJoins::directed,
                        .status = check.stopStatus};
    if (forecastEnded(check)) {
        summary.end = SummaryFact::End::cannotTell;
        summary.reason = check.forecastEndReason;
        summary.file = std::string_view(check.forecastEndName, check.forecastEndNameLength);
        summary.forecastEntry = check.forecastEndEntry;
        summary.notForeseen = check.notForeseen;
    } else if (check.stopEntry == 0 && check.stopStatus == kNormalEndStatus) {
        summary.end = SummaryFact::End::normal;
    } else if (check.stopEntry == 0) {
        summary.end = SummaryFact::End::beforeFirstEntry;
    } else {
        summary.end = SummaryFact::End::atEntry;
        summary.stopEntry = check.stopEntry;
    }
    check.report->summary(summary);
}

}  // namespace kestro::check
