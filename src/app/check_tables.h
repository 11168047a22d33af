// The tables of a check: what it keeps of every list entry until the traps are told, and
// its tallies. Shared by the check's driver and its trap report; not for use elsewhere.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "app/check_report.h"
#include "app/record_account.h"
#include "app/run_tables.h"
#include "app/written_chains.h"
#include "records/run_end.h"
#include "records/text_field.h"
#include "records/viewed_files.h"
#include "tracks/chaining.h"
#include "tracks/findings.h"

namespace kestro::check {

// What the traps and notes need to know of one list entry, one bit each: of its record, of
// what its run found, and of what its run did to its files as the view tells it.
enum EntryMark : std::uint16_t {
    kCommentMark = 1U << 0,       // the name starts with "#" or ";"
    kTabInName = 1U << 1,         // the 80 columns hold a tab
    kCutName = 1U << 2,           // the record goes on after column 80
    kCreatesTrackFile = 1U << 3,  // a run creates the track file, then fails with 24
    kHeaderTookData = 1U << 4,    // a header item took an "H" or "T  N" record
    kNoTrack = 1U << 5,           // the file holds no track
    kNotRead = 1U << 6,           // a FIFO or a device: named, not opened
    kReplacesOutput = 1U << 7,    // a note: a run replaces an output file that is on the disk
    kWritesOutput = 1U << 8,      // a run would write the output (unless a FIFO's data fail)
    kLeavesEmptyFile = 1U << 9,   // a run creates the output empty, then fails with 66
    kUtf8Text = 1U << 10,         // the 80 columns hold UTF-8 sequences of non-ASCII bytes
    kNoPoint = 1U << 11,          // the file holds tracks, but no point in any of them
};

// What the check keeps of every entry until the traps are told: small, since a list may have
// 100,000 entries. The names lie in the check's name store; the files are the view's numbers
// of them, one number for all the names of one file.
struct CheckedEntry {
    std::uint32_t nameStart;    // the listed name, then what the output's name adds to it
    std::uint8_t listedLength;  // the name a run opens for the track file
    std::uint8_t outputShared;  // the output's name starts with this much of the listed name,
    std::uint8_t outputAdded;   // then holds this many bytes of its own
    FileNumber inputFile;
    FileNumber outputFile;
    std::uint16_t marks;
};

// A name of the list in the table of keys: an entry's track file or output, or the list file.
enum class KeyRole : std::uint8_t { output, input, listFile };

// Four bytes: a full list holds twice 100,000 of them.
struct KeyRef {
    std::uint32_t entry : 30;  // 0 for the list file
    KeyRole role : 2;
};

// The chains a run without --directed makes of an entry, for a directed check to compare.
struct TurningChains {
    ChainTables tables;
    ChainEnds ends;
    WrittenChains written{ends};
};

// The check's own tables, sized once for the longest list and filled only as far as the list
// goes. Left uninitialised, in small pages: a short list touches only the little it fills.
struct CheckTables {
    std::unique_ptr<CheckedEntry[]> entries =
        std::make_unique_for_overwrite<CheckedEntry[]>(kMaxListEntries);
    // The entries' names, one after the other: room for two full names per entry, of which a
    // list touches what its names take.
    std::unique_ptr<char[]> names = std::make_unique_for_overwrite<char[]>(
        std::size_t{2} * kNameColumns * (kMaxListEntries + 1));
    std::uint32_t namesUsed = 0;
    NameField firstRecord{};  // entry 1's 80 columns, for the traps of the list's encoding
    FileNumber listFile = 0;
    std::unique_ptr<KeyRef[]> keys =
        std::make_unique_for_overwrite<KeyRef[]>(2 * kMaxListEntries + 1);
    int entryCount = 0;
    bool listMissing = false;
    bool listNotRead = false;
    bool listNotUtf8 = false;  // an entry holds non-ASCII bytes that are no UTF-8 sequence
    int recordsBeyond = 0;     // list records after the last entry a run handles
    int failures = 0;
    int traps = 0;
    int notes = 0;
    int stopEntry = 0;  // the entry at which a run ends early, 0 when none
    int stopStatus = kNormalEndStatus;
    // Where the check could not go on as a run would (a FIFO, a device, bytes not kept): the
    // entry (1 also for the list itself), 0 when it went to the end.
    int forecastEndEntry = 0;
    ForecastEnd forecastEndReason = ForecastEnd::fifo;
    bool forecastEndAfterStop = false;  // a run would have stopped before that entry
    char forecastEndName[4096 + 1 + 80] = {};
    std::size_t forecastEndNameLength = 0;
    int notForeseen = 0;  // entries listed after the forecast ended
    // The files a run would have created or changed when it stops, as they would stand then.
    std::vector<ChangedFile> filesAtStop;
    // The file systems those files would fill beyond the room they have free now.
    std::array<SpaceShortfall, 4> shortfalls{};
    std::size_t shortfallCount = 0;
    // Why pieces were not joined: the ends of the chains of the entry at hand, the search's
    // tables, and the findings of all entries.
    ChainEnds chainEnds;
    WrittenChains writtenChains{chainEnds};  // the chains themselves, member by member
    // For the opposed pairs of a directed check only: the chains of a run without --directed,
    // made for an entry when it has such a pair.
    std::unique_ptr<TurningChains> turning;
    FindingTables findingTables;
    // The ends of the junction at hand, as the report names them: as many as a file has.
    std::unique_ptr<ReportedEnd[]> junctionEnds =
        std::make_unique_for_overwrite<ReportedEnd[]>(std::size_t{2} * kTrackCapacity);
    // What a run does at those ends: at most two clauses an end (a one-point track's end both
    // enters and leaves its member).
    std::unique_ptr<JunctionClause[]> junctionClauses =
        std::make_unique_for_overwrite<JunctionClause[]>(std::size_t{4} * kTrackCapacity);
    int nearColumns = kDefaultNearColumns;
    ChainJoins joins = ChainJoins::turning;  // --directed: the run foretold is directed
    bool chainLines = false;                 // --chains: a line per chain a run writes
    std::unique_ptr<ChainMember[]> chainMembers =
        std::make_unique_for_overwrite<ChainMember[]>(kTrackCapacity);
    PerFindingKind<FindingTally> findings;
    // The printer every record of the report goes to, as the check makes it.
    CheckReport* report = nullptr;
    // Every record of the entry at hand accounted for, and the records no run writes in all.
    RecordAccount account;
    std::int64_t recordsNotWritten = 0;
    std::int64_t reversedTracks = 0;  // tracks a run writes last to first, in all entries
    std::int64_t rings = 0;           // chains whose first and last written points are equal
};

// True when the check cannot tell how a run would end.
inline bool forecastEnded(const CheckTables& check) {
    return check.forecastEndEntry != 0 && !check.forecastEndAfterStop;
}

// Allocates the check's tables, once; they live until the process ends. Ends the check with
// failure 41 when there is no memory for them.
CheckTables& allocateCheckTables();

// Keeps the entry's names, a run's trimmed file names of its list record and of its output.
void keepNames(CheckTables& check, CheckedEntry& entry, const EntryNames& names);

// The name a run opens for the entry's track file.
std::string_view listedName(const CheckTables& check, const CheckedEntry& entry);

// The name a run opens for the entry's output, put together in `room`.
std::string_view outputFileName(const CheckTables& check, const CheckedEntry& entry,
                                NameField& room);

// Entry `number` as the report names it.
ReportedEntry reportedEntry(const CheckTables& check, int number);

}  // namespace kestro::check
