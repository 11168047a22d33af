// The check's report as records: one small record per fact the check tells, made as the check
// goes and handed at once to a printer, which renders it as the text lines for people or as
// JSON Lines for scripts. A printer sees these records only, never the check's tables, the
// view or the loaded tracks, so that the two forms cannot tell different things; every name and
// figure a line tells stands in its record.
//
// The records live only while the printer's method runs: they point into the check's tables
// and its rooms, and nothing is stored, so a check of a full list allocates nothing per entry.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "records/viewed_files.h"
#include "tracks/findings.h"
#include "tracks/track_reader.h"

namespace kestro::check {

// An entry as the report names it: its number and the name a run opens for its track file
// (empty for a blank record).
struct ReportedEntry {
    int number = 0;
    std::string_view name{};
};

// The entries a trap names, in order: the first kShown of them and how many there are, so that
// a trap of any number of entries is a record of a fixed size.
class EntryNumbers {
  public:
    static constexpr int kShown = 10;
    void add(int number) {
        if (count_ < kShown) {
            shown_[count_] = number;
        }
        ++count_;
    }
    int count() const { return count_; }
    std::span<const int> shown() const { return {shown_, static_cast<std::size_t>(shownCount())}; }

  private:
    int shownCount() const { return count_ < kShown ? count_ : kShown; }
    int shown_[kShown] = {};
    int count_ = 0;
};

// What a run's chaining of an entry's loaded track file gives.
struct JoinedFigures {
    int tracks = 0;
    int largestPoints = 0;  // of one track
    int chains = 0;
    std::string_view output{};  // the file a run writes them to
};

// A failure report a run would print: its number (the exit status), the unit, the message line
// as a run prints it, and the system's text, empty when there is none.
struct ReportedFailure {
    int status = 0;
    int unit = 0;
    std::string_view message{};
    std::string_view systemText{};
};

// An entry a run joins and writes ("entry 1 a.trk: 5 tracks (largest 4 points), ...").
// `afterStop`, in the entry records: the entry a run stops at before this one, 0 when none.
struct EntryFact {
    ReportedEntry entry{};
    JoinedFigures joined{};
    int afterStop = 0;
};

// An entry at which a run would fail. Where its output fails, the tracks were loaded and
// joined first (`joinedFirst`); `createsInput`: the track file does not exist and a run
// creates it empty, then fails.
struct FailureFact {
    ReportedEntry entry{};
    bool joinedFirst = false;
    JoinedFigures joined{};  // with joinedFirst
    bool createsInput = false;
    ReportedFailure failure{};
    int afterStop = 0;
};

// An entry at which a run would stop at one of its limits, `count` of the kind of `limit`.
struct LimitFact {
    ReportedEntry entry{};
    TrackLimit limit = TrackLimit::tracksPerFile;
    int count = 0;
    int status = 0;
    int afterStop = 0;
};

// An entry at which the check cannot tell what a run does: it would open `file`, a FIFO or a
// device, read back bytes the check did not keep, or create on a file system of the system's own.
struct CannotTellFact {
    ReportedEntry entry{};
    ForecastEnd reason = ForecastEnd::fifo;
    std::string_view file{};
    int afterStop = 0;
};

// An entry listed after the one where the forecast ended: named, not foreseen.
struct NotForeseenFact {
    ReportedEntry entry{};
};

// A read of the list that would fail: at entry `entry`, or before the first one (0).
struct ListFailureFact {
    int entry = 0;
    ReportedFailure failure{};
};

// An end of a track as the findings name it: the track's number in the file and which end.
// No member initialisers: the check's table of a junction's ends is made uninitialised, so
// that a check touches only the ends it reports.
struct ReportedEnd {
    std::int32_t track;
    bool last;
    std::int32_t line;  // of the end's point record in the track file, from 1
};

// What a run does with one end of a junction, as its chains show it: joins it to `other`
// (told once per joint, at the end that leaves the member before it), or starts or ends
// `chain` (from 1) there.
struct JunctionClause {
    enum class Kind : std::uint8_t { joins, startsChain, endsChain };
    Kind kind;
    ReportedEnd end;
    ReportedEnd other;  // joins
    int chain;          // startsChain, endsChain
};

// The findings of one entry, as kFindingKinds describes them.
struct JunctionFact {
    ReportedEntry entry{};
    std::span<const ReportedEnd> ends{};        // every end that meets at the point
    std::span<const JunctionClause> clauses{};  // the joins first, then the chains' ends
};

// Two ends of directed chains on one point record, both last points or both first points
// (`a` before `b` in the order the chains are written), that only a piece turned around would
// join: a run without --directed joins them by turning track `turned` around, or, 0, does not
// join them either (it took another piece at that point, or made a ring there).
struct OpposedFact {
    ReportedEntry entry{};
    ReportedEnd a{};
    ReportedEnd b{};
    int turned = 0;
};

struct TouchFact {
    ReportedEntry entry{};
    ReportedEnd end{};
    int track = 0;  // the track inside which the end lies, at point `point`
    int point = 0;
    int pointLine = 0;  // of that point's record
};

// A column in which two records differ, with the byte of each. No member initialisers: the
// reporter's room for them is filled only as far as a near miss goes.
struct NearColumn {
    int column;  // 1 to 120
    char a;
    char b;
};

struct NearFact {
    ReportedEntry entry{};
    ReportedEnd a{};
    ReportedEnd b{};
    std::span<const NearColumn> columns{};  // every differing column, ascending
};

// The findings of `kind` past the ones told for the entry.
struct MoreFact {
    ReportedEntry entry{};
    FindingKind kind = FindingKind::junction;
    std::int64_t count = 0;
};

// The near-miss search of the entry stopped at its bound of `comparisons`, having found at
// least `count`. It goes closest first, so every near miss within `completeColumns` columns (0
// when it stopped among those of 1 column) is found, `completeCount` of them; it stopped in the
// level of completeColumns + 1.
struct SearchStoppedFact {
    ReportedEntry entry{};
    FindingKind kind = FindingKind::nearMiss;
    std::int64_t comparisons = 0;
    std::int64_t count = 0;
    std::int32_t completeColumns = 0;
    std::int64_t completeCount = 0;
};

// How a record a run does not write is told apart.
enum class NotWrittenShape : std::uint8_t {
    pointBeforeTrack,  // "T  N" ahead of the file's first "H"
    blank,             // nothing but blanks, or empty
    pointLike,         // begins with "T" or "t": told by its first four columns, blank-padded
    firstColumn,       // any other: told by its column 1
};

// One kind of records a run does not write, with how many of the file's records are of it.
struct NotWrittenKind {
    NotWrittenShape shape{};
    char columns[4] = {};  // pointLike: columns 1 to 4; firstColumn: column 1
    int count = 0;
    int firstLine = 0;
};

// Kinds told on an ignored line; past them, how many more kinds there are.
inline constexpr int kShownKinds = 5;

// What the "ignored" line of one entry tells.
struct IgnoredFact {
    ReportedEntry entry{};
    int records = 0;    // records a run does not write
    int kindCount = 0;  // kinds among them
    int shownCount = 0;
    NotWrittenKind shown[kShownKinds]{};  // the kinds with the most records first
};

// What the "cut" line of one entry tells: points longer than 120 columns beyond blanks.
struct CutFact {
    ReportedEntry entry{};
    int records = 0;
    int firstLine = 0;
    int firstColumns = 0;  // the first one's length
};

// Tracks a reversed line names; past them, how many more there are.
inline constexpr int kShownReversed = 20;

// What the "reversed" line of one entry tells: the tracks a run writes last to first, by
// track number, each with the line of its "H" record.
struct ReversedFact {
    struct Track {
        int track = 0;
        int line = 0;
    };
    ReportedEntry entry{};
    int count = 0;
    int shownCount = 0;
    Track shown[kShownReversed]{};
};

// Members a chain line names; past them, how many more there are. JSON Lines name them all.
inline constexpr int kShownMembers = 20;

// A member of a chain, with its "H" record's line and text. No member initialisers: the
// check's room for a chain's members is filled only as far as a chain goes.
struct ChainMember {
    std::int32_t member;  // +t forward, -t turned around
    std::int32_t line;
    std::string_view title;  // after column 1, trimmed, at most 40 columns
};

// What the "chain" line of one chain tells: its number, the points a run writes for it,
// whether it is a ring, and its members in order.
struct ChainFact {
    ReportedEntry entry{};
    int number = 0;
    int chainCount = 0;
    int points = 0;
    bool ring = false;
    std::span<const ChainMember> members{};
};

// The traps, in the order they are told.
enum class TrapKind : std::uint8_t {
    sameOutput,         // writers write `file`; a run keeps `entry`'s
    outputIsInput,      // writers write `file`, listed as readers; `entry` writes first, `other`
                        // reads first
    outputIsList,       // writers write `file`, the list; `entry` replaces it first
    listMissing,        // the list does not exist
    listNotRead,        // the list is a FIFO or a device
    listByteOrderMark,  // the list starts with a UTF-8 byte-order mark
    listUtf16,          // the list is UTF-16
    listUtf8,           // the list is UTF-8 where names are taken in the ANSI code page (writers)
    createsTrackFile,   // `entry`'s track file does not exist; a run fails with `status`
    leavesEmptyFile,    // `entry` leaves `file` empty; a run fails with `status`
    commentMark,        // `entry`'s name looks like a comment
    tabInName,          // `entry`'s name holds a tab
    cutName,            // `entry`'s record goes on after column 80
    headerTookData,     // `entry`'s file has a header item in an "H" or "T  N" record
    noTrack,            // `entry`'s file holds no track
    noPoint,            // `entry`'s file holds tracks, but no point in any of them
    notRead,            // `entry`'s track file is a FIFO or a device
    recordsBeyond,      // `count` records after the last entry a run handles, `entry`
    spaceShortfall,     // `file` may fail with `status`: `count` bytes free, a run adds `added`
};

struct TrapFact {
    TrapKind kind = TrapKind::listMissing;
    EntryNumbers writers{};
    EntryNumbers readers{};
    ReportedEntry entry{};
    int other = 0;
    std::string_view file{};
    int status = 0;
    std::int64_t count = 0;
    std::int64_t added = 0;
};

// How a name of the folder differs from the list file's name, one bit each.
enum LookalikeKind : unsigned {
    kSecondExtension = 1U << 0,       // "trklist.txt.txt", "trklist.txt.bak"
    kOtherLetterCase = 1U << 1,       // "Trklist.TXT", where names tell case apart
    kTrailingDotsOrBlanks = 1U << 2,  // "trklist.txt ", where names keep them
};

struct Lookalike {
    std::string_view name{};
    unsigned kinds = 0;
};

// After the trap of the missing list: the first names of the folder like the list's, in byte
// order, and how many more there are.
struct LookalikesFact {
    std::span<const Lookalike> shown{};
    int more = 0;
};

// `entry` would replace the existing file `file`.
struct NoteFact {
    int entry = 0;
    std::string_view file{};
};

// A file a run would create or change, as it would leave it.
struct FileFact {
    std::string_view name{};
    std::int64_t length = 0;
    std::uint32_t crc32 = 0;
};

// The findings of one kind in all entries.
struct FindingTally {
    std::int64_t count = 0;
    bool searchStopped = false;  // at some entry: count is a lower bound
};

// The last line: the counts of the whole check and how a run would end.
struct SummaryFact {
    enum class End { normal, beforeFirstEntry, atEntry, cannotTell };
    int entries = 0;
    int failures = 0;
    int traps = 0;
    bool notesTold = false;
    int notes = 0;
    PerFindingKind<FindingTally> findings{};
    std::int64_t recordsNotWritten = 0;  // of all track files
    std::int64_t reversedTracks = 0;     // tracks a run writes last to first
    std::int64_t rings = 0;              // chains whose first and last written points are one
    bool directed = false;               // tallies the kinds only a directed check looks for
    End end = End::normal;
    int status = 0;                          // normal, beforeFirstEntry, atEntry
    int stopEntry = 0;                       // atEntry
    ForecastEnd reason = ForecastEnd::fifo;  // cannotTell: what a run would open at `entry`
    std::string_view file{};
    int forecastEntry = 0;
    int notForeseen = 0;
};

// Receives each record as the check makes it, in the order of the report, and renders it. One
// method per kind of fact: a kind added here fails to compile in every printer until it renders
// the kind.
class CheckReport {
  public:
    virtual void begin() = 0;
    virtual void entry(const EntryFact& fact) = 0;
    virtual void failure(const FailureFact& fact) = 0;
    virtual void limit(const LimitFact& fact) = 0;
    virtual void cannotTell(const CannotTellFact& fact) = 0;
    virtual void notForeseen(const NotForeseenFact& fact) = 0;
    virtual void listFailure(const ListFailureFact& fact) = 0;
    virtual void junction(const JunctionFact& fact) = 0;
    virtual void opposed(const OpposedFact& fact) = 0;
    virtual void touch(const TouchFact& fact) = 0;
    virtual void nearMiss(const NearFact& fact) = 0;
    virtual void more(const MoreFact& fact) = 0;
    virtual void searchStopped(const SearchStoppedFact& fact) = 0;
    virtual void ignored(const IgnoredFact& fact) = 0;
    virtual void cut(const CutFact& fact) = 0;
    virtual void reversed(const ReversedFact& fact) = 0;
    virtual void chain(const ChainFact& fact) = 0;
    virtual void trap(const TrapFact& fact) = 0;
    virtual void lookalikes(const LookalikesFact& fact) = 0;
    virtual void note(const NoteFact& fact) = 0;
    virtual void file(const FileFact& fact) = 0;
    virtual void summary(const SummaryFact& fact) = 0;

  protected:
    ~CheckReport() = default;
};

// The two printers, each one object for the process: the text lines ("entry 1 a.trk: ...",
// CR LF), and JSON Lines (one object a line, LF, pure ASCII).
CheckReport& textReport();
CheckReport& jsonReport();

}  // namespace kestro::check
