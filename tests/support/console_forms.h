// The console lines of a run and of a check, as the manual gives their forms ("Console output",
// "Checking a folder first", "Why two pieces were not joined"): the tests' one statement of
// them. Every test writes the lines it expects with it and reads what the tool printed with it,
// so that a change of a line's form is one change here, never in the tests that meet the line.
//
// A form is a row of pieces, each of which both writes its part of a line and reads it back:
// text as it stands, a number, a name, a count with its noun. The writers below fill a form
// with the values given; the readers match the tool's lines against the same forms.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestro::testing {

namespace form {

enum class PieceKind { literal, number, text, count, tally, hex };

struct Piece {
    PieceKind kind = PieceKind::literal;
    std::string_view field{};   // the name a field's value goes by
    std::string_view words{};   // a literal's text; the noun of a count or tally, for one
    std::string_view plural{};  // the noun of a count or tally, for any other number
    std::size_t columns = 0;    // number, text and hex: the columns it fills; 0: as it takes
};

// Text as it stands.
constexpr Piece literal(std::string_view text) {
    return {.kind = PieceKind::literal, .words = text};
}
// A whole number in decimal, right-aligned in `columns` blank-filled columns.
constexpr Piece number(std::string_view field, std::size_t columns = 0) {
    return {.kind = PieceKind::number, .field = field, .columns = columns};
}
// Bytes as they are, cut or blank-padded to `columns`; with 0 columns, as long as they are.
constexpr Piece text(std::string_view field, std::size_t columns = 0) {
    return {.kind = PieceKind::text, .field = field, .columns = columns};
}
// A number and its noun: "1 entry", "0 entries", "2 entries".
constexpr Piece count(std::string_view field, std::string_view one, std::string_view many) {
    return {.kind = PieceKind::count, .field = field, .words = one, .plural = many};
}
// The same, but "no" for none: "no failure", "1 failure", "2 failures".
constexpr Piece tally(std::string_view field, std::string_view one, std::string_view many) {
    return {.kind = PieceKind::tally, .field = field, .words = one, .plural = many};
}
// A number in lower-case hexadecimal, zero-filled to `columns`.
constexpr Piece hex(std::string_view field, std::size_t columns) {
    return {.kind = PieceKind::hex, .field = field, .columns = columns};
}

using Form = std::span<const Piece>;
// The values of a form's fields, by name; numbers in decimal.
using Fields = std::map<std::string, std::string, std::less<>>;

// The form filled with `fields`.
std::string written(Form form, const Fields& fields);
// True when `line` is the whole of a line of `form`; its fields then go to `fields`.
bool read(Form form, std::string_view line, Fields& fields);
// The length of the start of `text` that is a line of `form` (its fields to `fields`), or
// nothing. A field of text as long as it is takes as few bytes as the rest allows.
std::optional<std::size_t> readStart(Form form, std::string_view text, Fields& fields);

// The forms are laid out piece by piece, as the lines read.
// clang-format off

// ---- A run: three lines per entry, every line ended by CR LF; the first, kProgressLine below,
// is printed once more after the last entry.

// Line 2: the first 40 columns of the list record, printed before the file is read...
inline constexpr Piece kRunName[] = {text("name", 40)};
// ... and completed by the counts once it has been read (after a limit's stop, by the line end
// alone).
inline constexpr Piece kRunCounts[] = {
    number("tracks", 5), literal(" LINES DATA    MAX"), number("maxPoints", 5), literal(" POINTS")};
// Line 3: the output name in 80 columns.
inline constexpr Piece kRunOutput[] = {literal(" NOW CONNECTING TO "), text("output", 80)};

// ---- A check: one line per entry, then the findings after their entry, one line per trap,
// the notes and the files (with -v), and the summary last.

// The start of an entry's line, before what the entry tells.
inline constexpr Piece kCheckEntry[] = {
    literal("entry "), number("entry"), literal(" "), text("name"), literal(": ")};
// What an entry whose track file was read to its end tells.
inline constexpr Piece kEntryCounts[] = {
    count("tracks", "track", "tracks"),
    literal(" (largest "), count("maxPoints", "point", "points"), literal("), "),
    count("chains", "chain", "chains"),
    literal(" -> "), text("output")};
// What a run would then meet after an entry's counts (its output failing).
inline constexpr Piece kEntryCountsThen[] = {literal("; "), text("then")};
// The end of the line of an entry after the one a run stops at.
inline constexpr Piece kAfterStop[] = {
    literal(" (only if a run went on after entry "), number("stopEntry"), literal(")")};
// The start of the list's own line, where a run fails before its first entry.
inline constexpr Piece kListLine[] = {literal("trklist.txt: ")};
inline constexpr Piece kTrap[] = {literal("trap: "), text("what")};
inline constexpr Piece kNote[] = {
    literal("note: entry "), number("entry"), literal(" would replace the existing file "),
    text("name")};
// After an entry's line: the records of its track file that a run does not write, by kind...
inline constexpr Piece kIgnored[] = {
    literal("ignored: entry "), number("entry"), literal(" "), text("name"), literal(": "),
    count("records", "record", "records"), literal(" a run does not write: "), text("kinds")};
// ... one kind of them, the kinds with the most records first, at most five...
inline constexpr Piece kIgnoredKind[] = {number("count"), literal(" "), text("kind"), literal(" (")};
inline constexpr Piece kLineOfOne[] = {literal("line "), number("line"), literal(")")};
inline constexpr Piece kLineOfMany[] = {literal("first at line "), number("line"), literal(")")};
// ... and how many more kinds there are.
inline constexpr Piece kMoreKinds[] = {
    literal(" and "), count("more", "more kind", "more kinds")};
// The tracks a run writes last to first, each "T (line L)", then how many more.
inline constexpr Piece kReversed[] = {
    literal("reversed: entry "), number("entry"), literal(" "), text("name"), literal(": "),
    count("count", "track", "tracks"), literal(" a run writes last to first: "), text("tracks")};
// With --chains, a line per chain: its number of all, its points, "ring" when it is one, then
// its members.
inline constexpr Piece kChain[] = {
    literal("chain: entry "), number("entry"), literal(" "), text("name"), literal(": "),
    number("number"), literal(" of "), number("chains"), literal(", "),
    count("points", "point", "points"), text("rest")};
// Its point records that a run cuts after column 120.
inline constexpr Piece kCutOne[] = {
    literal("cut: entry "), number("entry"), literal(" "), text("name"), literal(": "),
    literal("1 point record longer than 120 columns (line "), number("line"), literal(", "),
    number("columns"), literal(" columns): a run writes its first 120")};
inline constexpr Piece kCutMany[] = {
    literal("cut: entry "), number("entry"), literal(" "), text("name"), literal(": "),
    number("records"), literal(" point records longer than 120 columns (first at line "),
    number("line"), literal(", "), number("columns"),
    literal(" columns): a run writes their first 120")};
inline constexpr Piece kFile[] = {
    literal("file "), text("name"), literal(": "), number("bytes"), literal(" bytes, CRC-32 "),
    hex("crc", 8)};

// A near miss after its entry: two chain ends and the columns they differ in...
inline constexpr Piece kNearLine[] = {
    literal("near: entry "), number("entry"), literal(" "), text("name"), literal(": "),
    text("a"), literal(" and "), text("b"), literal(" differ in "),
    count("columns", "column", "columns"), literal(": "), text("list")};
// ... and where the entry's search stopped at its bound, its last near line, in parts: the
// near misses found...
inline constexpr Piece kNearStop[] = {
    literal("near: entry "), number("entry"), literal(" "), text("name"),
    literal(": the search stopped after "), number("comparisons"),
    literal(" comparisons: at least "), count("nearMisses", "near miss", "near misses")};
// ... up to how many columns it found every one, or that it found not every one of 1 column...
inline constexpr Piece kNearStopComplete[] = {
    literal("; every near miss within "), count("completeColumns", "column", "columns"),
    literal(" is found ("), number("completeCount"), literal(")")};
inline constexpr Piece kNearStopNoneComplete[] = {literal("; no level is complete")};
// ... and the number of columns of the near misses it was looking for when it stopped.
inline constexpr Piece kNearStopLevel[] = {
    literal(", the search stopped in the "), number("stopLevel"), literal("-column level")};

// The summary, in parts: the entries, failures and traps; the notes, with -v; the findings...
inline constexpr Piece kSummaryStart[] = {
    literal("checked "), count("entries", "entry", "entries"),
    literal(": "), tally("failures", "failure", "failures"),
    literal(", "), tally("traps", "trap", "traps")};
inline constexpr Piece kSummaryNotes[] = {literal(", "), tally("notes", "note", "notes")};
inline constexpr Piece kSummaryJunctions[] = {
    literal(", "), tally("junctions", "junction", "junctions")};
// ... with --directed, the opposed pairs...
inline constexpr Piece kSummaryOpposed[] = {
    literal(", "), tally("opposed", "opposed pair", "opposed pairs")};
inline constexpr Piece kSummaryFindings[] = {
    literal(", "), tally("touches", "touch", "touches"),
    literal(", ")};
inline constexpr Piece kSummaryNearMisses[] = {tally("nearMisses", "near miss", "near misses")};
// ... where the search for near misses stopped at its bound, a lower bound of them...
inline constexpr Piece kSummaryNearBound[] = {
    literal("at least "), count("nearMisses", "near miss", "near misses")};
// ... the records of all entries that a run does not write...
inline constexpr Piece kSummaryNotWritten[] = {
    literal(", "), count("notWritten", "record not written", "records not written"),
    literal(", "), count("reversed", "reversed track", "reversed tracks"),
    literal(", "), count("rings", "ring", "rings")};
// ... and where a run would end: with 0, before its first entry, at an entry...
inline constexpr Piece kSummaryNormalEnd[] = {
    literal("; a run would end with exit status "), number("status")};
inline constexpr Piece kSummaryEndBeforeFirstEntry[] = {
    literal("; a run would end before its first entry with exit status "), number("status")};
inline constexpr Piece kSummaryStop[] = {
    literal("; a run would stop at entry "), number("entry"),
    literal(" with exit status "), number("status")};
// ... or, where the check cannot tell, what a run would do where the forecast ends, and how many
// entries after it were not foreseen.
inline constexpr Piece kSummaryCannotTell[] = {
    literal("; a run would "), text("what"), literal(" at entry "), number("entry"),
    literal(": the check cannot tell what follows")};
inline constexpr Piece kSummaryNotForeseen[] = {
    literal(" ("), count("notForeseen", "entry", "entries"), literal(" not foreseen)")};

// clang-format on

}  // namespace form

// ---- Writing a run's lines.

inline constexpr std::string_view kLineEnd = "\r\n";
// Line 1 of an entry, with its line end.
inline constexpr std::string_view kProgressLine = "READING DATA...\r\n";

// Line 2 of an entry as far as a run prints it before it reads the file.
std::string runNameField(std::string_view listName);
// What completes line 2 once the file is read.
std::string runCounts(int tracks, int maxPoints);
// Line 3, without its line end.
std::string runOutputLine(std::string_view outputName);
// The three lines of one list entry handled to its end, each with its line end.
std::string entryLines(std::string_view listName, int tracks, int maxPoints,
                       std::string_view outputName);

// `lines` as a console holds them, each with its line end.
std::string consoleText(const std::vector<std::string>& lines);

// ---- Reading a console.

// The lines of a console output, without their CR LF; bytes after the last CR LF (a line the
// output ends inside) come last, as they are.
std::vector<std::string> consoleLines(std::string_view out);

struct RunEntry {
    std::string nameField;      // line 2's name, as far as it was printed
    std::optional<int> tracks;  // the counts, once the file was read
    std::optional<int> maxPoints;
    std::optional<std::string> outputField;  // line 3's 80 columns, once printed
};

// One entry per progress line, with what followed it; a run that handled its whole list ends
// with the progress line printed once more, which begins an empty entry.
std::vector<RunEntry> readRunConsole(std::string_view out);

// ---- Writing a check's lines, each without its line end.

// What a check tells of an entry whose track file was read to its end.
struct EntryCounts {
    int tracks = 0;
    int maxPoints = 0;
    int chains = 0;
    std::string output{};

    bool operator==(const EntryCounts&) const = default;
};
std::ostream& operator<<(std::ostream& out, const EntryCounts& counts);

// "T tracks (largest P points), C chains -> OUTPUT": what an entry tells after its name.
std::string entryCounts(const EntryCounts& counts);
std::string checkEntryLine(int entry, std::string_view name, std::string_view what);
std::string checkEntryLine(int entry, std::string_view name, const EntryCounts& counts);
// What ends the line of an entry after the one a run stops at.
std::string afterStop(int stopEntry);
// What an entry after the end of a forecast tells.
inline constexpr std::string_view kNotForeseen = "not foreseen";
std::string listLine(std::string_view what);
std::string trapLine(std::string_view what);
std::string noteLine(int entry, std::string_view outputName);
std::string fileLine(std::string_view name, std::uintmax_t bytes, std::uint32_t crc);

// One kind of records a run does not write, as an ignored line tells it: `kind` is "blank",
// "blanks", "\"T  N\" before the first \"H\"" or the quoted columns, "\"T  S\"", "\"W\"".
struct IgnoredKind {
    int count = 0;
    std::string kind;
    int firstLine = 0;

    bool operator==(const IgnoredKind&) const = default;
};
std::ostream& operator<<(std::ostream& out, const IgnoredKind& kind);

struct IgnoredLine {
    int entry = 0;
    std::string name;
    int records = 0;
    std::vector<IgnoredKind> kinds;  // as shown
    int moreKinds = 0;

    bool operator==(const IgnoredLine&) const = default;
};
std::ostream& operator<<(std::ostream& out, const IgnoredLine& ignored);
std::string ignoredLine(const IgnoredLine& ignored);

struct ReversedLine {
    int entry = 0;
    std::string name;
    int count = 0;
    std::vector<std::pair<int, int>> tracks;  // as shown: the track and the line of its "H"
    int more = 0;

    bool operator==(const ReversedLine&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ReversedLine& reversed);
std::string reversedLine(const ReversedLine& reversed);

// One member of a chain line: "+3 (line 13 \"APPROACH\")", the title as the line quotes it.
struct ChainMember {
    int member = 0;  // +t forward, -t turned around
    int line = 0;
    std::string title;

    bool operator==(const ChainMember&) const = default;
};

struct ChainLine {
    int entry = 0;
    std::string name;
    int number = 0;
    int chains = 0;
    int points = 0;
    bool ring = false;
    std::vector<ChainMember> members;  // as shown
    int more = 0;

    bool operator==(const ChainLine&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ChainLine& chain);
std::string chainLine(const ChainLine& chain);

struct CutLine {
    int entry = 0;
    std::string name;
    int records = 0;
    int firstLine = 0;
    int firstColumns = 0;

    bool operator==(const CutLine&) const = default;
};
std::ostream& operator<<(std::ostream& out, const CutLine& cut);
std::string cutLine(const CutLine& cut);

// Where the summary says a run would end.
struct ForetoldEnd {
    enum class Kind { normalEnd, beforeFirstEntry, stopAtEntry, cannotTell };
    Kind kind = Kind::normalEnd;
    int entry = 0;        // where a run stops, or where the forecast ends
    int status = 0;       // the exit status, but where the check cannot tell
    std::string what{};   // where the check cannot tell: what a run would do there
    int notForeseen = 0;  // where the check cannot tell: the entries after that one

    bool operator==(const ForetoldEnd&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ForetoldEnd& end);

ForetoldEnd endsBeforeFirstEntry(int status);
ForetoldEnd stopsAt(int entry, int status);
// `what` as the summary words it: "wait on the FIFO f.trk", "open the device /dev/zero".
ForetoldEnd cannotTell(std::string what, int entry, int notForeseen = 0);

struct CheckSummary {
    int entries = 0;
    int failures = 0;
    int traps = 0;
    std::optional<int> notes{};  // told with -v
    int junctions = 0;
    std::optional<int> opposed{};  // told with --directed
    int touches = 0;
    long long nearMisses = 0;
    bool nearSearchStopped = false;  // a search stopped at its bound: a lower bound
    long long recordsNotWritten = 0;
    long long reversedTracks = 0;
    long long rings = 0;
    ForetoldEnd end{};

    bool operator==(const CheckSummary&) const = default;
};

std::string checkSummary(const CheckSummary& summary);

// A near line, as read.
struct NearLine {
    int entry = 0;
    std::string name;
    std::string a;  // "last of 12"
    std::string b;
    int columns = 0;
    std::string list;  // "52: 6/7, ..."
};

// Where an entry's near-miss search stopped at its bound: the near misses it found, and every
// near miss within `completeColumns` columns (0: not every one of 1 column), `completeCount`
// of them.
struct NearSearchStop {
    long long comparisons = 0;
    long long nearMisses = 0;
    int completeColumns = 0;
    long long completeCount = 0;

    bool operator==(const NearSearchStop&) const = default;
};
std::ostream& operator<<(std::ostream& out, const NearSearchStop& stop);

std::string nearStopLine(int entry, std::string_view name, const NearSearchStop& stop);

// ---- Reading a check's console.

// A near line of two chain ends, or nothing.
std::optional<NearLine> readNearLine(std::string_view line);
// A near line of a search that stopped at its bound, or nothing.
std::optional<NearSearchStop> readNearStop(std::string_view line);

struct CheckEntryLine {
    std::string line;  // whole, without its line end
    int entry = 0;
    std::string name;  // up to the first ": " that leaves a line of the forms
    std::string what;  // what follows the name, less the end of an entry after a run's stop
    std::optional<EntryCounts> counts;
    int afterStopOf = 0;  // the entry a run stops at, for an entry after it
};

struct FileLine {
    std::string line;
    std::string name;
    std::uintmax_t bytes = 0;
    std::uint32_t crc = 0;
};

struct CheckConsole {
    std::vector<std::string> lines;  // every line, without its line end
    std::vector<CheckEntryLine> entries;
    std::optional<std::string> list;  // what the list's own line tells
    std::vector<std::string> traps;   // whole lines
    std::vector<std::string> notes;   // whole lines
    std::vector<FileLine> files;
    std::vector<IgnoredLine> ignored;
    std::vector<CutLine> cuts;
    std::vector<ReversedLine> reversed;
    std::vector<ChainLine> chains;
    std::optional<CheckSummary> summary;  // the last line, when it is one

    // The lines of entry `entry`, whole.
    std::vector<std::string> linesOfEntry(int entry) const;
    std::vector<std::string> fileLines() const;
};

CheckConsole readCheckConsole(std::string_view out);

}  // namespace kestro::testing
