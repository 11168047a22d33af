// The check's report as text lines for people, each record one line (the lines of the names
// like the list's a few), ended with CR LF like every line the tool prints.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "app/check_report.h"
#include "app/console_line.h"
#include "app/run_tables.h"
#include "records/text_field.h"

namespace kestro::check {
namespace {

// A near line lists the differing columns up to this many characters, then ", ...".
constexpr std::size_t kColumnListWidth = 80;

// "entry 3 #old.trk"; a blank record names nothing.
void appendEntryName(ConsoleLine& line, const ReportedEntry& entry) {
    // The number stands before the name, so the text still points at one record of the list when
    // two records hold the same name or the name is empty: "entry 4 (blank)".
    line << "entry " << entry.number << " " << (entry.name.empty() ? "(blank)" : entry.name);
}

// "entry 3", "entries 3 and 7", "entries 1, 3 and 7"; past ten, the first ten and how many
// more, so that a trap line stays readable however many entries share it.
void appendNumbers(ConsoleLine& line, const EntryNumbers& numbers) {
    // count() is the full number of entries, while shown() holds the numbers that are kept for
    // printing. The two part once there are more than kShown, and the wording below depends on
    // comparing them.
    const int count = numbers.count();
    line << (count == 1 ? "entry " : "entries ");
    const std::span<const int> shown = numbers.shown();
    for (std::size_t at = 0; at < shown.size(); ++at) {
        if (at > 0) {
            // The comparison is with the full count, not with shown.size(). Of 3 entries, index 2
            // is the last and gets " and ". Of 14, the shown indexes end at 9 while the last would
            // be 13, so the list keeps its commas and the " and " is left to the tail.
            line << (static_cast<int>(at) == count - 1 ? " and " : ", ");
        }
        line << shown[at];
    }
    if (count > EntryNumbers::kShown) {
        // With 14 entries this adds " and 4 more" after the tenth number.
        line << " and " << count - EntryNumbers::kShown << " more";
    }
}

// The entries, then the verb that agrees with them ("writes", "write").
void appendNumbers(ConsoleLine& line, const EntryNumbers& numbers, std::string_view verbOne,
                   std::string_view verbMany) {
    appendNumbers(line, numbers);
    // The verb follows count(), the same figure that chose "entry" or "entries" in the overload
    // above, so noun and verb agree: "entry 3 writes", "entries 3 and 7 write".
    line << " " << (numbers.count() == 1 ? verbOne : verbMany);
}

// The message line of a failure report, as a run would print it, with the system's text.
void appendFailure(ConsoleLine& line, const ReportedFailure& failure) {
    line << failure.message;
    // Without a system text the parenthesis is left out whole, so the line does not end in an
    // empty "(system: )".
    if (!failure.systemText.empty()) {
        line << " (system: " << failure.systemText << ")";
    }
}

// Gives for instance "5 tracks (largest 120 points), 2 chains -> out.txt". An entry that succeeds
// and one that fails after its tracks were joined share this wording, so both lines can be
// compared.
void appendJoined(ConsoleLine& line, const JoinedFigures& joined) {
    appendCount(line, joined.tracks, "track", "tracks");
    line << " (largest ";
    appendCount(line, joined.largestPoints, "point", "points");
    line << "), ";
    appendCount(line, joined.chains, "chain", "chains");
    line << " -> " << joined.output;
}

// Opens the line and leaves it open: the caller appends its text after the colon and must then end
// the line, through endEntryLine or line.end().
void startEntryLine(ConsoleLine& line, const ReportedEntry& entry) {
    appendEntryName(line, entry);
    line << ": ";
}

// Closes a line begun with startEntryLine. afterStop is the number of the entry at which a run
// would already have stopped, or 0 when there is none; the remark then tells that this entry would
// not be reached. Nothing may be appended afterwards.
void endEntryLine(ConsoleLine& line, int afterStop) {
    if (afterStop != 0) {
        line << " (only if a run went on after entry " << afterStop << ")";
    }
    line.end();
}

void appendName(ConsoleLine& line, ReportedEnd end) {
    // Tells an end by its side and track number alone. Clauses use this short form because the
    // ends of a junction were listed with their record lines just before.
    line << (end.last ? "last of " : "first of ") << static_cast<int>(end.track);
}

// "last of 2 (line 11)": the end, and the line of its point record in the track file, where an
// editor's "go to line" lands on the record to mend.
void appendEnd(ConsoleLine& line, ReportedEnd end) {
    appendName(line, end);
    line << " (line " << static_cast<int>(end.line) << ")";
}

// "a run joins last of 1 and first of 2", "first of 3 starts chain 2".
void appendClause(ConsoleLine& line, const JunctionClause& clause) {
    // Which fields count depends on kind: joins reads end and other, while startsChain and
    // endsChain read end and chain. The switch has no default, so a new kind would add no text
    // until it gets a case here.
    switch (clause.kind) {
        case JunctionClause::Kind::joins:
            line << "a run joins ";
            appendName(line, clause.end);
            line << " and ";
            appendName(line, clause.other);
            break;
        case JunctionClause::Kind::startsChain:
            appendName(line, clause.end);
            line << " starts chain " << clause.chain;
            break;
        case JunctionClause::Kind::endsChain:
            appendName(line, clause.end);
            line << " ends chain " << clause.chain;
            break;
    }
}

// A byte of a column as a reader can tell it apart: printable ASCII as itself, a blank and a tab
// by name, anything else in hex. Writes at most 6 characters.
std::string_view visibleByte(char byte, char (&room)[6]) {
    // Plain char can be signed, and a byte such as 0xE9 would then be negative: it would fail the
    // range test wrongly described and give a negative index into kHex. The unsigned value keeps
    // both the comparison and the shift within 0 to 255.
    const auto value = static_cast<unsigned char>(byte);
    if (value > 0x20 && value < 0x7F) {
        // The returned view points into the caller's room here and in the hex case, so room must
        // outlive the view. The two named bytes return literals and leave room untouched.
        room[0] = byte;
        return {room, 1};
    }
    if (value == ' ') {
        return "<sp>";
    }
    if (value == '\t') {
        return "<tab>";
    }
    constexpr char kHex[] = "0123456789ABCDEF";
    room[0] = '<';
    room[1] = 'x';
    // The high four bits give the first digit and the low four the second: 0xE9 has 14 and 9, so
    // it shows as "<xE9>".
    room[2] = kHex[value >> 4];
    room[3] = kHex[value & 0xF];
    room[4] = '>';
    return {room, 5};
}

// "7: <sp>/<tab>, 9: a/b": each column with a's byte, then b's; stops before the column that
// would take the list past kColumnListWidth characters, and then ends with ", ...".
void appendColumns(ConsoleLine& line, std::span<const NearColumn> columns) {
    // Counts the characters this list has added, not the whole line. It also serves as the mark of
    // the first item: every item is at least 6 characters, so width is 0 only before anything is
    // written.
    std::size_t width = 0;
    for (const NearColumn& column : columns) {
        // Each byte needs its own room, since both views are still in use when the pair is
        // printed; with one shared room the second byte could overwrite the first.
        char aRoom[6];
        char bRoom[6];
        const std::string_view aByte = visibleByte(column.a, aRoom);
        const std::string_view bByte = visibleByte(column.b, bRoom);
        const std::size_t separator = width == 0 ? 0 : 2;
        // The digits are counted without formatting the number, for column numbers up to 999.
        const std::size_t digits = column.column >= 100 ? 3 : column.column >= 10 ? 2 : 1;
        // The 2 is for ": " and the 1 for "/". "7: <sp>/<tab>" takes 1 + 2 + 4 + 1 + 5 = 13
        // characters; "9: a/b" then takes 6 and its separator 2, which brings width to 21.
        const std::size_t item = digits + 2 + aByte.size() + 1 + bByte.size();
        // An item is 16 characters at most (3 + 2 + 5 + 1 + 5), so the first one fits and the list
        // cannot open with ", ...". The ending itself is not counted in the limit, so a shortened
        // list may be up to 5 characters longer than kColumnListWidth.
        if (width + separator + item > kColumnListWidth) {
            line << ", ...";
            return;
        }
        if (separator != 0) {
            line << ", ";
        }
        line << column.column << ": " << aByte << "/" << bByte;
        width += separator + item;
    }
}

// "; every near miss within 3 columns is found (41), the search stopped in the 4-column level",
// or "; no level is complete, the search stopped in the 1-column level": how far a stopped
// near-miss search, which goes closest first, got.
void appendCompleteLevels(ConsoleLine& line, const SearchStoppedFact& fact) {
    // With no complete level there is no exact count to give, so completeCount is left out.
    if (fact.completeColumns == 0) {
        line << "; no level is complete";
    } else {
        line << "; every near miss within ";
        appendCount(line, fact.completeColumns, "column", "columns");
        line << " is found (" << fact.completeCount << ")";
    }
    // Levels are searched in rising order of columns, so the one left unfinished is the next after
    // the last complete one: 3 complete columns mean the 4-column level.
    line << ", the search stopped in the " << fact.completeColumns + 1 << "-column level";
}

// A finding's line starts with its kind and the entry: "near: entry 3 valley.trk: ".
void appendLineOf(ConsoleLine& line, int count, int firstLine) {
    // The parenthesis is left open for the caller to close: appendKind closes it at once, while
    // the line for cut records first adds that record's number of columns.
    line << (count == 1 ? "(line " : "(first at line ") << firstLine;
}

// "3 \"T  S\" (first at line 7)", "1 blank (line 12)".
void appendKind(ConsoleLine& line, const NotWrittenKind& kind) {
    // Four columns are enough to show a record like "T  S", its letter, two blanks and the letter
    // after them. For pointLike, kind.columns must hold at least that many characters; for
    // firstColumn one is enough.
    constexpr std::size_t kPointLikeColumns = 4;
    line << kind.count << " ";
    switch (kind.shape) {
        case NotWrittenShape::pointBeforeTrack:
            // This text is fixed and kind.columns is not read: the records have the right form,
            // and it is their place before the first track that keeps them out.
            line << "\"T  N\" before the first \"H\"";
            break;
        case NotWrittenShape::blank:
            line << (kind.count == 1 ? "blank" : "blanks");
            break;
        case NotWrittenShape::pointLike:
            appendQuoted(line, std::string_view(kind.columns, kPointLikeColumns));
            break;
        case NotWrittenShape::firstColumn:
            appendQuoted(line, std::string_view(kind.columns, 1));
            break;
    }
    line << " ";
    appendLineOf(line, kind.count, kind.firstLine);
    line << ")";
}

void startFindingLine(ConsoleLine& line, FindingKind kind, const ReportedEntry& entry) {
    // The label comes from the same table of kinds that supplies the nouns for the summary, so a
    // kind is renamed in one place for both.
    line << nameOf(kind).label << ": ";
    startEntryLine(line, entry);
}

// What a run would do where the check cannot go on, on the entry's line.
void appendCannotTell(ConsoleLine& line, ForecastEnd reason, std::string_view file) {
    // The text is only the first half of the sentence; cannotTell adds "; the check cannot tell
    // what follows" after it. The file name stands inside the phrase because each reason needs it
    // at another place.
    switch (reason) {
        case ForecastEnd::fifo:
            line << "a run would open the FIFO " << file << " here and wait for its other end";
            break;
        case ForecastEnd::device:
            line << "a run would open the device " << file << " here";
            break;
        case ForecastEnd::bytesNotKept:
            line << "a run would read " << file
                 << " here as an earlier entry rewrote it, whose bytes the check did not keep";
            break;
        case ForecastEnd::systemCreate:
            line << "a run would create " << file
                 << " here, on a file system of the system's own, which decides such a create "
                    "itself";
            break;
    }
}

// Where the check could not go on, in the summary: what a run would open there.
void appendForecastEnd(ConsoleLine& line, const SummaryFact& fact) {
    switch (fact.reason) {
        case ForecastEnd::fifo:
            line << "a run would wait on the FIFO " << fact.file;
            break;
        case ForecastEnd::device:
            line << "a run would open the device " << fact.file;
            break;
        case ForecastEnd::bytesNotKept:
            // The comma at the end is wanted, since " at entry 4: the check cannot tell what
            // follows" is appended to every one of these phrases.
            line << "a run would read back " << fact.file << ", rewritten by an earlier entry,";
            break;
        case ForecastEnd::systemCreate:
            line << "a run would create " << fact.file << " on a file system of the system's own";
            break;
    }
    line << " at entry " << fact.forecastEntry << ": the check cannot tell what follows";
}

// The traps of one entry: the entry's name, then this; an output's name and a failure's
// number where the trap tells them.
struct EntryTrapText {
    TrapKind kind;
    std::string_view text;
    std::string_view afterOutput = {};  // when not empty: the output's name, then this
    bool failure = false;               // the failure a run would end with, then
    std::string_view afterFailure = {};
};

// Holds the traps that concern one entry by itself; those about the list, the file system or
// several entries are worded in appendTrap. The leavesEmptyFile row uses every part: entry name,
// text, output name, afterOutput, exit status, afterFailure.
constexpr EntryTrapText kEntryTrapTexts[] = {
    {TrapKind::createsTrackFile,
     " does not exist: a run would create it empty and fail with ",
     {},
     true},
    {TrapKind::leavesEmptyFile, " would leave an empty file ",
     ": a run would create it, then fail with ", true,
     " (the base leaves no room for the title's number)"},
    {TrapKind::commentMark, " looks like a comment: a run would take it as a file name"},
    {TrapKind::tabInName, " holds a tab: a run would keep it in the name"},
    {TrapKind::cutName, " goes on after column 80: a run would cut the name there"},
    {TrapKind::headerTookData,
     " has a header item in an \"H\" or \"T  N\" record: a run would lose that track or "
     "point"},
    {TrapKind::noTrack, " holds no track: its output would hold no point"},
    {TrapKind::noPoint,
     " holds no point in any of its tracks: its output would hold only title groups"},
    {TrapKind::notRead, " is a FIFO or a device: the check cannot tell what a run would read"},
};

const EntryTrapText* entryTrapText(TrapKind kind) {
    // The rows are found by their kind, so their order in the table is free. A null result means
    // the kind has no row, and callers must test for it.
    for (const EntryTrapText& text : kEntryTrapTexts) {
        if (text.kind == kind) {
            return &text;
        }
    }
    return nullptr;
}

void appendEntryTrap(ConsoleLine& line, const EntryTrapText& text, const TrapFact& fact) {
    appendEntryName(line, fact.entry);
    line << text.text;
    // afterOutput decides whether fact.file is printed at all, so a row that needs the output's
    // name must have some text to follow it.
    if (!text.afterOutput.empty()) {
        line << fact.file << text.afterOutput;
    }
    if (text.failure) {
        line << fact.status;
    }
    if (!text.afterFailure.empty()) {
        line << text.afterFailure;
    }
}

// Which entry meets the file first decides what a run loses.
void appendOutputIsInput(ConsoleLine& line, const TrapFact& fact) {
    appendNumbers(line, fact.writers, "writes", "write");
    line << " " << fact.file << ", listed as ";
    appendNumbers(line, fact.readers);
    // fact.entry is the entry that writes the file and fact.other the one that reads it. Writer 2
    // and reader 5 means the tracks are gone before they are read; writer 5 and reader 2 means
    // they were read, but their file is lost afterwards.
    const int writer = fact.entry.number;
    const int reader = fact.other;
    if (writer < reader) {
        line << ": a run would replace it before entry " << reader
             << " reads it, which then reads the joined tracks";
    } else if (reader < writer) {
        line << ": a run would replace it after entry " << reader
             << " read it, and lose its tracks";
    } else {
        // Writer and reader are the same entry here, and the word continues the list of readers:
        // "entry 4 writes a.trk, listed as entry 4 itself".
        line << " itself: a run would replace its pieces with the joined tracks";
    }
}

void appendTrap(ConsoleLine& line, const TrapFact& fact) {
    // Cases that return have written their whole sentence. The other kinds leave through default
    // and are looked up in the table of entry traps, so a new kind needs either a case here or a
    // row there.
    switch (fact.kind) {
        case TrapKind::sameOutput:
            // writers holds all the entries that share the output, and fact.entry is the one whose
            // result would remain: "entries 3 and 7 write the same out.txt: a run would keep entry
            // 7's".
            appendNumbers(line, fact.writers);
            line << " write the same " << fact.file << ": a run would keep entry "
                 << fact.entry.number << "'s";
            return;
        case TrapKind::outputIsInput:
            appendOutputIsInput(line, fact);
            return;
        case TrapKind::outputIsList:
            appendNumbers(line, fact.writers, "writes", "write");
            line << " " << fact.file << ", which is " << kListFileName
                 << ": a run would replace the list at entry " << fact.entry.number
                 << " while reading it";
            return;
        case TrapKind::listMissing:
            line << kListFileName
                 << " does not exist: a run would create it empty and handle no "
                    "entry";
            return;
        case TrapKind::listNotRead:
            line << kListFileName
                 << " is a FIFO or a device: the check cannot tell what a run would read";
            return;
        case TrapKind::listByteOrderMark:
            line << "the list starts with a UTF-8 byte-order mark: a run would take it into the "
                    "name of entry 1";
            return;
        case TrapKind::listUtf16:
            line << "the list is UTF-16: a run would take its bytes, NUL bytes and all, as names";
            return;
        case TrapKind::listUtf8:
            line << "the list is UTF-8 (";
            // Here writers holds the entries named in the UTF-8 remark, not entries that write a
            // file; the field is reused for its list of numbers.
            appendNumbers(line, fact.writers);
            line << "): a run would take its bytes in the ANSI code page and open other names; "
                    "save it as ANSI";
            return;
        case TrapKind::recordsBeyond:
            line << "the list goes on after entry " << fact.entry.number << ": ";
            appendCount(line, fact.count, "record", "records");
            line << " that a run would never handle";
            return;
        case TrapKind::spaceShortfall:
            // The room free is a snapshot: other writers may take or give room before the run.
            line << fact.file << " may fail with " << fact.status << ": the file system has "
                 << fact.count << " bytes free now, a run adds " << fact.added;
            return;
        default:
            break;
    }
    // The pointer refers to the constant table, so it stays valid for the call that follows.
    if (const EntryTrapText* text = entryTrapText(fact.kind); text != nullptr) {
        appendEntryTrap(line, *text, fact);
    }
}

// kind is a bit of Lookalike::kinds, tested with "&", since one name can differ in several ways at
// once. The values must therefore not share bits.
struct LookalikeKindText {
    LookalikeKind kind;
    std::string_view difference;  // after "trklist.txt"
    std::string_view why;
};

// The order of the rows is the order of the output, both for the differences after a name and for
// the "why" lines.
constexpr LookalikeKindText kLookalikeTexts[] = {
    {kSecondExtension, " with a second extension",
     "Windows hides known extensions, so a list saved there as trklist.txt can be named "
     "trklist.txt.txt"},
    {kOtherLetterCase, " in other letter case",
     "names here tell letter case apart, and a run opens trklist.txt in lower case only"},
    {kTrailingDotsOrBlanks, " with trailing blanks or dots",
     "names here keep trailing blanks and dots, and a run opens trklist.txt without them"},
};

void printLookalike(const Lookalike& lookalike) {
    ConsoleLine line;
    // The quotation marks make trailing blanks in the name visible, which may be the very thing
    // that sets it apart.
    line << "  the folder holds '" << lookalike.name << "': " << kListFileName;
    // Empty for the first difference and a bare comma later, because each difference starts with
    // its own blank: "trklist.txt with a second extension, in other letter case".
    std::string_view separator;
    for (const LookalikeKindText& text : kLookalikeTexts) {
        if ((lookalike.kinds & text.kind) != 0) {
            line << separator << text.difference;
            separator = ",";
        }
    }
    line.end();
}

// Has no data members, so no call depends on an earlier one: each method words its fact from the
// argument alone. The order of lines in the report is the order in which the caller tells the
// facts.
class TextReport final : public CheckReport {
  public:
    // The text form has no heading, so nothing is printed before the first fact.
    void begin() override {}

    void entry(const EntryFact& fact) override {
        ConsoleLine line;
        startEntryLine(line, fact.entry);
        appendJoined(line, fact.joined);
        endEntryLine(line, fact.afterStop);
    }

    void failure(const FailureFact& fact) override {
        ConsoleLine line;
        startEntryLine(line, fact.entry);
        // The entry got as far as joining before it failed, so its figures come first, then "; "
        // and the failure on the same line.
        if (fact.joinedFirst) {
            appendJoined(line, fact.joined);
            line << "; ";
        }
        line << (fact.createsInput ? "does not exist; a run would create it empty, then fail here: "
                                   : "a run would fail here: ");
        appendFailure(line, fact.failure);
        endEntryLine(line, fact.afterStop);
    }

    void limit(const LimitFact& fact) override {
        ConsoleLine line;
        startEntryLine(line, fact.entry);
        line << "a run would stop here at the limit of " << fact.count;
        // fact.count is the limit's value, and this choice only adds what it counts.
        switch (fact.limit) {
            case TrackLimit::tracksPerFile:
                line << " tracks per file";
                break;
            case TrackLimit::pointsPerTrack:
                line << " points per track";
                break;
            case TrackLimit::recordsPerFile:
                line << " data records per file";
                break;
        }
        line << " (exit status " << fact.status << ")";
        endEntryLine(line, fact.afterStop);
    }

    void cannotTell(const CannotTellFact& fact) override {
        ConsoleLine line;
        startEntryLine(line, fact.entry);
        appendCannotTell(line, fact.reason, fact.file);
        line << "; the check cannot tell what follows";
        endEntryLine(line, fact.afterStop);
    }

    void notForeseen(const NotForeseenFact& fact) override {
        ConsoleLine line;
        startEntryLine(line, fact.entry);
        // This fact tells no earlier stop, so the line is ended directly and not through
        // endEntryLine. The summary gives the number of such entries where the check could not go
        // on.
        line << "not foreseen";
        line.end();
    }

    void listFailure(const ListFailureFact& fact) override {
        ConsoleLine line;
        // 0 stands for a failure before the first entry; a real entry has a number from 1. The
        // line gives the number without a name, since it was reading the list that failed.
        if (fact.entry == 0) {
            line << kListFileName << ": a run would fail before its first entry: ";
        } else {
            line << "entry " << fact.entry << ": a run would fail here reading the list: ";
        }
        appendFailure(line, fact.failure);
        line.end();
    }

    void junction(const JunctionFact& fact) override {
        ConsoleLine line;
        startFindingLine(line, FindingKind::junction, fact.entry);
        line << static_cast<int>(fact.ends.size()) << " track ends meet at one point: ";
        for (std::size_t index = 0; index < fact.ends.size(); ++index) {
            if (index != 0) {
                line << ", ";
            }
            appendEnd(line, fact.ends[index]);
        }
        line << "; ";
        // First come all the ends that meet, with their lines, then what a run makes of them; the
        // clauses can therefore name an end briefly.
        for (std::size_t index = 0; index < fact.clauses.size(); ++index) {
            if (index != 0) {
                line << ", ";
            }
            appendClause(line, fact.clauses[index]);
        }
        line.end();
    }

    // "last of 3 (line 9) meets last of 5 (line 17): a run without --directed would turn 5
    // around", or "...: a run without --directed would not join them either"
    void opposed(const OpposedFact& fact) override {
        ConsoleLine line;
        startFindingLine(line, FindingKind::opposed, fact.entry);
        appendEnd(line, fact.a);
        line << " meets ";
        appendEnd(line, fact.b);
        // turned is the number of the track that would be turned around, with 0 for no such track.
        if (fact.turned != 0) {
            line << ": a run without --directed would turn " << fact.turned << " around";
        } else {
            line << ": a run without --directed would not join them either";
        }
        line.end();
    }

    void touch(const TouchFact& fact) override {
        ConsoleLine line;
        startFindingLine(line, FindingKind::touch, fact.entry);
        appendEnd(line, fact.end);
        // Two record lines are told: the one in appendEnd belongs to the end, and pointLine to the
        // point it meets within the track.
        line << " is point " << fact.point << " of track " << fact.track << " (line "
             << fact.pointLine << "), inside it";
        line.end();
    }

    void nearMiss(const NearFact& fact) override {
        ConsoleLine line;
        startFindingLine(line, FindingKind::nearMiss, fact.entry);
        appendEnd(line, fact.a);
        line << " and ";
        appendEnd(line, fact.b);
        line << " differ in ";
        appendCount(line, static_cast<int>(fact.columns.size()), "column", "columns");
        line << ": ";
        appendColumns(line, fact.columns);
        line.end();
    }

    void more(const MoreFact& fact) override {
        const FindingKindName& name = nameOf(fact.kind);
        ConsoleLine line;
        startFindingLine(line, fact.kind, fact.entry);
        // Keeps the label and entry of the lines that were told one by one, so that the count of
        // the rest is found under the same start of line.
        line << fact.count << " more " << (fact.count == 1 ? name.one : name.many);
        line.end();
    }

    void searchStopped(const SearchStoppedFact& fact) override {
        const FindingKindName& name = nameOf(fact.kind);
        ConsoleLine line;
        startFindingLine(line, fact.kind, fact.entry);
        // The figure after "at least" is a lower bound, as comparisons were left undone.
        // appendCompleteLevels then adds what is certain: the count for the levels searched to
        // their end.
        line << "the search stopped after " << fact.comparisons << " comparisons: at least ";
        appendCount(line, fact.count, name.one, name.many);
        appendCompleteLevels(line, fact);
        line.end();
    }

    void ignored(const IgnoredFact& fact) override {
        // An entry with nothing to tell prints no line, so the caller can hand over the fact
        // without testing it first; cut and reversed do the same.
        if (fact.records == 0) {
            return;
        }
        ConsoleLine line;
        line << "ignored: ";
        startEntryLine(line, fact.entry);
        appendCount(line, fact.records, "record", "records");
        line << " a run does not write: ";
        for (int at = 0; at < fact.shownCount; ++at) {
            if (at != 0) {
                line << ", ";
            }
            appendKind(line, fact.shown[at]);
        }
        // The remainder counts kinds, not records: with 7 kinds and 4 shown it reads " and 3 more
        // kinds". The total of records stands at the start of the line.
        if (const int more = fact.kindCount - fact.shownCount; more > 0) {
            line << " and " << more << (more == 1 ? " more kind" : " more kinds");
        }
        line.end();
    }

    void cut(const CutFact& fact) override {
        if (fact.records == 0) {
            return;
        }
        ConsoleLine line;
        line << "cut: ";
        startEntryLine(line, fact.entry);
        appendCount(line, fact.records, "point record", "point records");
        line << " longer than " << kRecordColumns << " columns ";
        appendLineOf(line, fact.records, fact.firstLine);
        line << ", " << fact.firstColumns << " columns): a run writes "
             << (fact.records == 1 ? "its" : "their") << " first " << kRecordColumns;
        line.end();
    }

    void reversed(const ReversedFact& fact) override {
        if (fact.count == 0) {
            return;
        }
        ConsoleLine line;
        line << "reversed: ";
        startEntryLine(line, fact.entry);
        appendCount(line, fact.count, "track", "tracks");
        line << " a run writes last to first: ";
        for (int at = 0; at < fact.shownCount; ++at) {
            line << (at == 0 ? "" : ", ") << fact.shown[at].track << " (line "
                 << fact.shown[at].line << ")";
        }
        if (fact.count > fact.shownCount) {
            line << " and " << fact.count - fact.shownCount << " more";
        }
        line.end();
    }

    // The line names kShownMembers members at most.
    void chain(const ChainFact& fact) override {
        ConsoleLine line;
        line << "chain: ";
        startEntryLine(line, fact.entry);
        line << fact.number << " of " << fact.chainCount << ", ";
        appendCount(line, fact.points, "point", "points");
        line << (fact.ring ? ", ring: " : ": ");
        // A chain without members says so in words, so that the line does not break off after its
        // colon.
        if (fact.members.empty()) {
            line << "no track";
        }
        // The template argument is written out because std::min needs both values in one type, and
        // kShownMembers need not be a std::size_t.
        const std::size_t shown = std::min<std::size_t>(fact.members.size(), kShownMembers);
        for (std::size_t at = 0; at < shown; ++at) {
            const ChainMember& member = fact.members[at];
            // member carries a track number and a sign. The sign is printed apart from the number
            // so that a plus shows too: 3 becomes "+3" and -5 becomes "-5".
            line << (at == 0 ? "" : ", ") << (member.member > 0 ? "+" : "-")
                 << (member.member > 0 ? member.member : -member.member) << " (line " << member.line
                 << " ";
            appendQuoted(line, member.title);
            line << ")";
        }
        if (fact.members.size() > shown) {
            line << " and " << static_cast<int>(fact.members.size() - shown) << " more";
        }
        line.end();
    }

    void trap(const TrapFact& fact) override {
        ConsoleLine line;
        line << "trap: ";
        appendTrap(line, fact);
        line.end();
    }

    void lookalikes(const LookalikesFact& fact) override {
        // Gathers the bits of all the names shown, so that each reason is printed once below,
        // however many names share it. Names counted only in fact.more add no bits, and so no
        // reason.
        unsigned kinds = 0;
        for (const Lookalike& lookalike : fact.shown) {
            printLookalike(lookalike);
            kinds |= lookalike.kinds;
        }
        if (fact.more > 0) {
            ConsoleLine line;
            line << "  and " << fact.more
                 << (fact.more == 1 ? " more such name" : " more such names");
            line.end();
        }
        for (const LookalikeKindText& text : kLookalikeTexts) {
            if ((kinds & text.kind) != 0) {
                ConsoleLine line;
                line << "  why: " << text.why;
                line.end();
            }
        }
        // The advice stands last and once, as it is the same for every name above it.
        ConsoleLine line;
        line << "  rename the list to " << kListFileName << " for a run to read it";
        line.end();
    }

    void note(const NoteFact& fact) override {
        ConsoleLine line;
        line << "note: entry " << fact.entry << " would replace the existing file " << fact.file;
        line.end();
    }

    void file(const FileFact& fact) override {
        static constexpr char kHexDigits[] = "0123456789abcdef";
        // Has no terminating zero, so it is printed through a view with its exact size.
        char crc[8];
        for (int digit = 0; digit < 8; ++digit) {
            // Takes four bits at a time from the top, with shifts 28, 24 and so on down to 0. All
            // eight digits are written, so leading zeros stay: 0x00A1B2C3 gives "00a1b2c3".
            crc[digit] = kHexDigits[(fact.crc32 >> (28 - 4 * digit)) & 0xFU];
        }
        // A 64-bit number needs at most 20 characters, so the conversion has room enough and its
        // error code need not be tested. to_chars writes no terminating zero, hence the view built
        // from end.ptr.
        char length[24];
        const std::to_chars_result end = std::to_chars(length, length + sizeof length, fact.length);
        ConsoleLine line;
        line << "file " << fact.name << ": "
             << std::string_view(length, static_cast<std::size_t>(end.ptr - length))
             << " bytes, CRC-32 " << std::string_view(crc, sizeof crc);
        line.end();
    }

    void summary(const SummaryFact& fact) override {
        ConsoleLine line;
        line << "checked ";
        appendCount(line, fact.entries, "entry", "entries");
        line << ": ";
        appendTally(line, fact.failures, "failure", "failures");
        line << ", ";
        appendTally(line, fact.traps, "trap", "traps");
        // Leaving notes out differs from having none: when they are not told, the summary does not
        // mention them at all.
        if (fact.notesTold) {
            line << ", ";
            appendTally(line, fact.notes, "note", "notes");
        }
        for (const FindingKindName& kind : kFindingKinds) {
            // A kind that is looked for only in a directed check is skipped otherwise, since a
            // "no" would read as if the search had been made and found nothing.
            if (kind.directedOnly && !fact.directed) {
                continue;
            }
            const FindingTally& tally = fact.findings[kind.kind];
            line << ", ";
            // Where a search stopped, the count is a lower bound: "at least 0 near misses",
            // never "no".
            if (tally.searchStopped) {
                line << "at least ";
                appendCount(line, tally.count, kind.one, kind.many);
            } else {
                appendTally(line, tally.count, kind.one, kind.many);
            }
        }
        line << ", ";
        appendCount(line, fact.recordsNotWritten, "record not written", "records not written");
        line << ", ";
        appendCount(line, fact.reversedTracks, "reversed track", "reversed tracks");
        line << ", ";
        appendCount(line, fact.rings, "ring", "rings");
        // The ways to end exclude one another. Where the check cannot tell what follows, no exit
        // status is given; the other three give one and differ in where the run would end.
        switch (fact.end) {
            case SummaryFact::End::cannotTell:
                line << "; ";
                appendForecastEnd(line, fact);
                if (fact.notForeseen > 0) {
                    line << " (";
                    appendCount(line, fact.notForeseen, "entry", "entries");
                    line << " not foreseen)";
                }
                break;
            case SummaryFact::End::normal:
                line << "; a run would end with exit status " << fact.status;
                break;
            case SummaryFact::End::beforeFirstEntry:
                line << "; a run would end before its first entry with exit status " << fact.status;
                break;
            case SummaryFact::End::atEntry:
                line << "; a run would stop at entry " << fact.stopEntry << " with exit status "
                     << fact.status;
                break;
        }
        line.end();
    }
};

}  // namespace

CheckReport& textReport() {
    // Built at the first call and kept until the program ends, so the reference stays valid and
    // the caller must not delete it. All callers can share the one object because it keeps nothing
    // between calls.
    static TextReport report;
    return report;
}

}  // namespace kestro::check
