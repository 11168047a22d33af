// The check's report as JSON Lines for scripts: one object a line, LF-ended on every system,
// pure ASCII. Its types and keys are a promise to scripts (the manual lists them); the text
// lines are for people.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "app/check_report.h"
#include "app/console_line.h"

namespace kestro::check {
namespace {

// The first object of the report: the form of the objects after it.
constexpr int kJsonFormat = 1;

// One JSON object on one console record. A string's byte outside 0x20 to 0x7E is written
// \u00xx (two lowercase hex digits), so that a reader gets the exact bytes back by taking each
// code point as a byte; a quote and a backslash are written \" and \\.
class JsonLine {
  public:
    // Starts the object at once, with "type" as its first member, so a method with nothing to tell
    // must return before it constructs a JsonLine. A caller adds members in the order they are to
    // stand, closes what it opened, and calls end().
    explicit JsonLine(std::string_view type) {
        line_ << "{";
        text("type", type);
    }
    // A copy would carry its own depth and comma state for the same unfinished object.
    JsonLine(const JsonLine&) = delete;
    JsonLine& operator=(const JsonLine&) = delete;
    // Writes no closing brace: a line is complete only once end() has been called.
    ~JsonLine() = default;

    // Ends the object and its line.
    void end() {
        // Closes the outermost object only. Each nested object or array must be closed before,
        // since nothing here looks at depth_.
        line_ << "}";
        line_.endWithLineFeed();
    }

    void number(std::string_view key, std::int64_t value) {
        member(key);
        line_ << value;
    }
    void text(std::string_view key, std::string_view value) {
        member(key);
        writeString(value);
    }
    void flag(std::string_view key, bool value) {
        // Writes the bare words true and false, so a script gets a JSON boolean and not a string.
        member(key);
        line_ << (value ? "true" : "false");
    }
    void null(std::string_view key) {
        member(key);
        line_ << "null";
    }
    // A member whose value is an object or an array, ended by endObject or endArray.
    void beginObject(std::string_view key) {
        member(key);
        open("{");
    }
    void beginArray(std::string_view key) {
        member(key);
        open("[");
    }
    // An object, a number or a string as the next element of an array.
    void beginObject() {
        // An element of an array has no key, so it takes only the comma from separate(), where the
        // keyed overload goes through member().
        separate();
        open("{");
    }
    void number(std::int64_t value) {
        // The overload without a key is for arrays only; inside an object it would leave a value
        // without a name, which is not valid JSON.
        separate();
        line_ << value;
    }
    void string(std::string_view value) {
        separate();
        writeString(value);
    }
    void endObject() { close("}"); }
    void endArray() { close("]"); }

  private:
    // The nesting that first_ has room for, below the outermost object. The deepest use is a
    // junction clause's end: the array "clauses" is level 1, the clause 2 and its "end" 3. open()
    // does not check the depth, so a report that nests deeper than 4 needs a larger value here.
    static constexpr int kDepth = 4;

    void separate() {
        // Puts a comma before every member or element except the first of its own level. For the
        // array [3,7], the 3 finds true and clears it, and the 7 finds false and gets the comma.
        if (!first_[depth_]) {
            line_ << ",";
        }
        first_[depth_] = false;
    }
    void member(std::string_view key) {
        separate();
        // The key goes out as it is, without the escaping of writeString, so it must be plain
        // ASCII with no quote, backslash or control character.
        line_ << "\"" << key << "\":";
    }
    void open(std::string_view bracket) {
        line_ << bracket;
        // Marks the new level as empty. The mark must be set at each opening, because an earlier
        // object or array at the same depth has left it false.
        first_[++depth_] = true;
    }
    void close(std::string_view bracket) {
        line_ << bracket;
        // Going back a level needs no mark: the outer level's was cleared when this value was
        // begun, so the next sibling gets its comma.
        --depth_;
    }

    void writeString(std::string_view value) {
        constexpr char kHex[] = "0123456789abcdef";
        char room[256];
        std::size_t used = 0;
        room[used++] = '"';
        for (const char c : value) {
            if (used > sizeof room - 6) {
                line_ << std::string_view(room, used);
                used = 0;
            }
            // Where char is signed, a byte such as 0xE9 is negative. Unsigned, it compares rightly
            // with 0x20 and 0x7E, and its two halves are valid indexes into kHex.
            const auto byte = static_cast<unsigned char>(c);
            if (byte == '"' || byte == '\\') {
                room[used++] = '\\';
                room[used++] = c;
            } else if (byte >= 0x20 && byte <= 0x7E) {
                room[used++] = c;
            } else {
                room[used++] = '\\';
                room[used++] = 'u';
                room[used++] = '0';
                room[used++] = '0';
                room[used++] = kHex[byte >> 4];
                room[used++] = kHex[byte & 0xF];
            }
        }
        room[used++] = '"';
        line_ << std::string_view(room, used);
    }

    ConsoleLine line_;
    // Only the outermost level starts out as empty here; the others are set by open() when they
    // are entered.
    bool first_[kDepth + 1] = {true};
    int depth_ = 0;
};

// The two members that say which entry a record belongs to, written right after "type" by the
// records that carry a ReportedEntry. A blank list record has the name "".
void entryMembers(JsonLine& json, const ReportedEntry& entry) {
    json.number("entry", entry.number);
    json.text("name", entry.name);
}

// Adds its members to whichever object is open: the line itself for an entry, the nested "joined"
// object for a failure.
void joinedMembers(JsonLine& json, const JoinedFigures& joined) {
    json.number("tracks", joined.tracks);
    json.number("largest", joined.largestPoints);
    json.number("chains", joined.chains);
    json.text("output", joined.output);
}

void failureMembers(JsonLine& json, const ReportedFailure& failure) {
    json.number("status", failure.status);
    json.number("unit", failure.unit);
    json.text("message", failure.message);
    // No text from the system is told as null, so that a script need not take an empty string for
    // a message.
    if (failure.systemText.empty()) {
        json.null("system");
    } else {
        json.text("system", failure.systemText);
    }
}

// {"track":3,"end":"last"}
void endMembers(JsonLine& json, ReportedEnd end) {
    json.number("track", end.track);
    json.text("end", end.last ? "last" : "first");
    // With the line, an end reads {"track":3,"end":"last","line":12}. It is the line of the end's
    // point record, not of the track's "H" record.
    json.number("line", end.line);
}

// Writes an end as a nested object under its own key, which lets one record hold two ends, such as
// "a" and "b", without their members clashing.
void endObject(JsonLine& json, std::string_view key, ReportedEnd end) {
    json.beginObject(key);
    endMembers(json, end);
    json.endObject();
}

// "entries":[3,7],"entry_count":2, under the names given: the first ten entries and how many.
void numbersMembers(JsonLine& json, std::string_view key, std::string_view countKey,
                    const EntryNumbers& numbers) {
    json.beginArray(key);
    for (const int number : numbers.shown()) {
        json.number(number);
    }
    json.endArray();
    // The count is of all entries, not of those listed: for 12 writers the array holds 10 numbers
    // and the count says 12.
    json.number(countKey, numbers.count());
}

// The names are values scripts compare with, used both in a "cannot_tell" record and in the
// summary, so the two always agree.
std::string_view reasonName(ForecastEnd reason) {
    switch (reason) {
        case ForecastEnd::fifo:
            return "fifo";
        case ForecastEnd::device:
            return "device";
        case ForecastEnd::bytesNotKept:
            return "bytes_not_kept";
        // The last kind leaves the switch for the return below it, so the function returns a name
        // on every path.
        case ForecastEnd::systemCreate:
            break;
    }
    return "system_create";
}

// Takes its values from the track reader's limits; as in reasonName, the last one is returned
// after the switch.
std::string_view limitName(TrackLimit limit) {
    switch (limit) {
        case TrackLimit::tracksPerFile:
            return "tracks_per_file";
        case TrackLimit::pointsPerTrack:
            return "points_per_track";
        case TrackLimit::recordsPerFile:
            break;
    }
    return "records_per_file";
}

// The value of "trap", in the order of TrapKind.
constexpr std::string_view kTrapNames[] = {
    "same_output", "output_is_input", "output_is_list", "list_missing",       "list_not_read",
    "list_bom",    "list_utf16",      "list_utf8",      "creates_track_file", "leaves_empty_file",
    "comment",     "tab_in_name",     "cut_name",       "header_took_data",   "no_track",
    "no_point",    "not_read",        "records_beyond", "space_shortfall",
};
// Compares the lengths only, so the order must be kept by hand: a kind put in the middle of
// TrapKind needs its name at the same index, or the later traps are told under a neighbour's name.
// A kind added after spaceShortfall must also replace it in this condition.
static_assert(std::size(kTrapNames) == static_cast<std::size_t>(TrapKind::spaceShortfall) + 1,
              "kTrapNames must name every TrapKind in its place");

// Writes the members that belong to the kind of trap. TrapFact is shared by all kinds, and the
// same field means different things in them, so each case picks the key that fits.
void trapMembers(JsonLine& json, const TrapFact& fact) {
    switch (fact.kind) {
        case TrapKind::sameOutput:
            numbersMembers(json, "writers", "writer_count", fact.writers);
            json.text("file", fact.file);
            // Here `entry` is the writer whose output is left after the run, not the first one.
            json.number("kept", fact.entry.number);
            return;
        case TrapKind::outputIsInput:
            numbersMembers(json, "writers", "writer_count", fact.writers);
            json.text("file", fact.file);
            numbersMembers(json, "readers", "reader_count", fact.readers);
            // The two numbers show which comes first: a first_writer of 2 and a first_reader of 5
            // mean that the file is written before it is read.
            json.number("first_writer", fact.entry.number);
            json.number("first_reader", fact.other);
            return;
        case TrapKind::outputIsList:
            numbersMembers(json, "writers", "writer_count", fact.writers);
            json.text("file", fact.file);
            json.number("first_writer", fact.entry.number);
            return;
        case TrapKind::listMissing:
        case TrapKind::listNotRead:
        case TrapKind::listByteOrderMark:
        case TrapKind::listUtf16:
            // These concern the list as a whole, so the name in "trap" tells everything and no
            // member follows.
            return;
        case TrapKind::listUtf8:
            // The entries concerned stand in `writers`, though what matters here is their names
            // and not what they write; hence the key "entries".
            numbersMembers(json, "entries", "entry_count", fact.writers);
            return;
        case TrapKind::createsTrackFile:
            entryMembers(json, fact.entry);
            json.number("status", fact.status);
            return;
        case TrapKind::leavesEmptyFile:
            entryMembers(json, fact.entry);
            json.text("output", fact.file);
            json.number("status", fact.status);
            return;
        case TrapKind::commentMark:
        case TrapKind::tabInName:
        case TrapKind::cutName:
        case TrapKind::headerTookData:
        case TrapKind::noTrack:
        case TrapKind::noPoint:
        case TrapKind::notRead:
            entryMembers(json, fact.entry);
            return;
        case TrapKind::recordsBeyond:
            // Only the number is told, under a key of its own: the trap is about the records after
            // this entry, not about the entry.
            json.number("after_entry", fact.entry.number);
            json.number("records", fact.count);
            return;
        case TrapKind::spaceShortfall:
            json.text("file", fact.file);
            json.number("status", fact.status);
            // For this kind `count` holds bytes free, whereas for recordsBeyond it holds a number
            // of records.
            json.number("free", fact.count);
            json.number("added", fact.added);
            return;
    }
}

class JsonReport final : public CheckReport {
  public:
    // Must be called before the other methods, so that a script can read the format number before
    // any other object.
    void begin() override {
        JsonLine json("check");
        json.number("format", kJsonFormat);
        json.end();
    }

    void entry(const EntryFact& fact) override {
        JsonLine json("entry");
        entryMembers(json, fact.entry);
        joinedMembers(json, fact.joined);
        // Written even when 0, so the key is there in every entry record. Above 0, a run would
        // already have stopped at that earlier entry.
        json.number("after_stop", fact.afterStop);
        json.end();
    }

    void failure(const FailureFact& fact) override {
        JsonLine json("failure");
        entryMembers(json, fact.entry);
        failureMembers(json, fact.failure);
        json.flag("creates", fact.createsInput);
        // The figures mean something only when the tracks were loaded and joined before the
        // failure. Otherwise "joined" is null, which keeps a script from reading the zeros as a
        // file without tracks.
        if (fact.joinedFirst) {
            json.beginObject("joined");
            joinedMembers(json, fact.joined);
            json.endObject();
        } else {
            json.null("joined");
        }
        json.number("after_stop", fact.afterStop);
        json.end();
    }

    void limit(const LimitFact& fact) override {
        JsonLine json("limit");
        entryMembers(json, fact.entry);
        json.text("limit", limitName(fact.limit));
        json.number("count", fact.count);
        json.number("status", fact.status);
        json.number("after_stop", fact.afterStop);
        json.end();
    }

    void cannotTell(const CannotTellFact& fact) override {
        JsonLine json("cannot_tell");
        entryMembers(json, fact.entry);
        json.text("reason", reasonName(fact.reason));
        json.text("file", fact.file);
        json.number("after_stop", fact.afterStop);
        json.end();
    }

    void notForeseen(const NotForeseenFact& fact) override {
        JsonLine json("not_foreseen");
        // Carries no more than the number and the name, because the forecast had ended before this
        // entry.
        entryMembers(json, fact.entry);
        json.end();
    }

    void listFailure(const ListFailureFact& fact) override {
        JsonLine json("list_failure");
        // Only a number, without a name, since the record of the list could not be read; 0 stands
        // for a failure before the first entry.
        json.number("entry", fact.entry);
        failureMembers(json, fact.failure);
        json.end();
    }

    void junction(const JunctionFact& fact) override {
        JsonLine json("junction");
        entryMembers(json, fact.entry);
        json.beginArray("ends");
        // Lists all ends that meet at the point, in the order the search gave them; what a run
        // does with them follows in "clauses".
        for (const ReportedEnd end : fact.ends) {
            json.beginObject();
            endMembers(json, end);
            json.endObject();
        }
        json.endArray();
        json.beginArray("clauses");
        for (const JunctionClause& clause : fact.clauses) {
            json.beginObject();
            switch (clause.kind) {
                // A joint is told once, at the end where the chain leaves the earlier member, so a
                // script must not expect a second clause from the other end.
                case JunctionClause::Kind::joins:
                    json.text("kind", "joins");
                    endObject(json, "end", clause.end);
                    endObject(json, "other", clause.other);
                    break;
                case JunctionClause::Kind::startsChain:
                case JunctionClause::Kind::endsChain:
                    // Both kinds have the same members, with "chain" in place of "other": for them
                    // the reporter fills `other` with the end itself, which would tell nothing.
                    json.text("kind", clause.kind == JunctionClause::Kind::startsChain
                                          ? "starts_chain"
                                          : "ends_chain");
                    endObject(json, "end", clause.end);
                    json.number("chain", clause.chain);
                    break;
            }
            json.endObject();
        }
        json.endArray();
        json.end();
    }

    void opposed(const OpposedFact& fact) override {
        JsonLine json("opposed");
        entryMembers(json, fact.entry);
        endObject(json, "a", fact.a);
        endObject(json, "b", fact.b);
        // Tracks count from 1, so 0 is free to mean that a run without --directed does not join
        // the two ends either; it is told as null.
        if (fact.turned != 0) {
            json.number("turned", fact.turned);
        } else {
            json.null("turned");
        }
        json.end();
    }

    void touch(const TouchFact& fact) override {
        JsonLine json("touch");
        entryMembers(json, fact.entry);
        endObject(json, "end", fact.end);
        // This is the track that the end touches, while the track the end belongs to stands inside
        // "end".
        json.number("track", fact.track);
        json.number("point", fact.point);
        json.number("point_line", fact.pointLine);
        json.end();
    }

    void nearMiss(const NearFact& fact) override {
        JsonLine json("near");
        entryMembers(json, fact.entry);
        endObject(json, "a", fact.a);
        endObject(json, "b", fact.b);
        // Every differing column is listed, so this equals the length of the array and lets a
        // script filter by closeness without counting.
        json.number("count", static_cast<std::int64_t>(fact.columns.size()));
        json.beginArray("columns");
        for (const NearColumn& column : fact.columns) {
            json.beginObject();
            json.number("column", column.column);
            // The byte goes out as a string of length 1 through writeString, so a byte beyond
            // ASCII is escaped and comes back exact.
            json.text("a", std::string_view(&column.a, 1));
            json.text("b", std::string_view(&column.b, 1));
            json.endObject();
        }
        json.endArray();
        json.end();
    }

    void more(const MoreFact& fact) override {
        JsonLine json("more");
        entryMembers(json, fact.entry);
        // The same label is the kind's key under "findings" in the summary, so a script can match
        // the two.
        json.text("kind", nameOf(fact.kind).label);
        json.number("count", fact.count);
        json.end();
    }

    void searchStopped(const SearchStoppedFact& fact) override {
        JsonLine json("search_stopped");
        entryMembers(json, fact.entry);
        json.text("kind", nameOf(fact.kind).label);
        json.number("comparisons", fact.comparisons);
        // Includes the near misses already told one by one for the entry. The reporter sends no
        // "more" record when the search has stopped, so this figure takes its place.
        json.number("at_least", fact.count);
        json.number("complete_columns", fact.completeColumns);
        json.number("complete_count", fact.completeCount);
        // Derived for the reader: with 2 complete levels the search stopped among the pairs that
        // differ in 3 columns, and with 0 among those that differ in 1.
        json.number("stopped_in_columns", fact.completeColumns + 1);
        json.end();
    }

    void ignored(const IgnoredFact& fact) override {
        // Tested before the JsonLine is made, because its constructor already begins the object.
        if (fact.records == 0) {
            return;
        }
        JsonLine json("ignored");
        entryMembers(json, fact.entry);
        json.number("records", fact.records);
        json.beginArray("kinds");
        for (int at = 0; at < fact.shownCount; ++at) {
            const NotWrittenKind& kind = fact.shown[at];
            json.beginObject();
            switch (kind.shape) {
                case NotWrittenShape::pointBeforeTrack:
                    json.text("kind", "before_first_track");
                    break;
                case NotWrittenShape::blank:
                    json.text("kind", "blank");
                    break;
                case NotWrittenShape::pointLike:
                    json.text("kind", "columns");
                    // `columns` has four bytes and no terminating zero, so the length is given.
                    // All four are told, padding blanks included.
                    json.text("columns", std::string_view(kind.columns, 4));
                    break;
                case NotWrittenShape::firstColumn:
                    json.text("kind", "column_1");
                    // Only the first byte is set for this shape by the rule of NotWrittenKind, so
                    // the other three are left out.
                    json.text("columns", std::string_view(kind.columns, 1));
                    break;
            }
            json.number("count", kind.count);
            json.number("first_line", kind.firstLine);
            json.endObject();
        }
        json.endArray();
        // More than the length of "kinds" when some were not shown: 7 kinds give 5 objects and a
        // kind_count of 7.
        json.number("kind_count", fact.kindCount);
        json.end();
    }

    void cut(const CutFact& fact) override {
        if (fact.records == 0) {
            return;
        }
        JsonLine json("cut");
        entryMembers(json, fact.entry);
        json.number("records", fact.records);
        json.number("first_line", fact.firstLine);
        json.number("first_columns", fact.firstColumns);
        json.end();
    }

    void reversed(const ReversedFact& fact) override {
        if (fact.count == 0) {
            return;
        }
        JsonLine json("reversed");
        entryMembers(json, fact.entry);
        // Counts all reversed tracks, while the array ends at kShownReversed: 25 tracks give a
        // count of 25 and 20 objects.
        json.number("count", fact.count);
        json.beginArray("tracks");
        for (int at = 0; at < fact.shownCount; ++at) {
            json.beginObject();
            json.number("track", fact.shown[at].track);
            json.number("line", fact.shown[at].line);
            json.endObject();
        }
        json.endArray();
        json.end();
    }

    // Every member, however many.
    void chain(const ChainFact& fact) override {
        JsonLine json("chain");
        entryMembers(json, fact.entry);
        json.number("number", fact.number);
        json.number("chains", fact.chainCount);
        json.number("points", fact.points);
        json.flag("ring", fact.ring);
        json.beginArray("members");
        for (const ChainMember& member : fact.members) {
            json.beginObject();
            // The sign of the member is its direction, so it is split in two: -3 becomes track 3
            // with "reversed" true, and 3 becomes track 3 with false.
            json.number("track", member.member > 0 ? member.member : -member.member);
            json.flag("reversed", member.member < 0);
            json.number("line", member.line);
            json.text("title", member.title);
            json.endObject();
        }
        json.endArray();
        json.end();
    }

    void trap(const TrapFact& fact) override {
        JsonLine json("trap");
        // The kind is the index into kTrapNames, which is why the table must follow the order of
        // TrapKind.
        json.text("trap", kTrapNames[static_cast<std::size_t>(fact.kind)]);
        trapMembers(json, fact);
        json.end();
    }

    void lookalikes(const LookalikesFact& fact) override {
        // Each name becomes a line of its own, so a script needs no nested list; when nothing was
        // shown and `more` is 0, nothing is written.
        for (const Lookalike& lookalike : fact.shown) {
            JsonLine json("lookalike");
            json.text("name", lookalike.name);
            json.beginArray("kinds");
            // The bits are independent, so a name can have several kinds: a value of 5 gives
            // "second_extension" and "trailing_dots_or_blanks".
            if ((lookalike.kinds & kSecondExtension) != 0) {
                json.string("second_extension");
            }
            if ((lookalike.kinds & kOtherLetterCase) != 0) {
                json.string("letter_case");
            }
            if ((lookalike.kinds & kTrailingDotsOrBlanks) != 0) {
                json.string("trailing_dots_or_blanks");
            }
            json.endArray();
            json.end();
        }
        if (fact.more > 0) {
            // Shares its type with the record for further findings but has no entry; a script
            // tells the two apart by the kind "lookalike".
            JsonLine json("more");
            json.text("kind", "lookalike");
            json.number("count", fact.more);
            json.end();
        }
    }

    void note(const NoteFact& fact) override {
        JsonLine json("note");
        json.number("entry", fact.entry);
        json.text("file", fact.file);
        json.end();
    }

    void file(const FileFact& fact) override {
        static constexpr char kHexDigits[] = "0123456789abcdef";
        char crc[8];
        for (int digit = 0; digit < 8; ++digit) {
            // Takes four bits at a time from the top: the shift is 28 for the first digit and 0
            // for the eighth. Leading zeros stay, so 0xBEEF is told as "0000beef".
            crc[digit] = kHexDigits[(fact.crc32 >> (28 - 4 * digit)) & 0xFU];
        }
        JsonLine json("file");
        json.text("name", fact.name);
        json.number("bytes", fact.length);
        // A string and not a number, so that its eight digits stay as they are; the array has no
        // terminating zero, hence the length.
        json.text("crc32", std::string_view(crc, sizeof crc));
        json.end();
    }

    void summary(const SummaryFact& fact) override {
        JsonLine json("summary");
        json.number("entries", fact.entries);
        json.number("failures", fact.failures);
        json.number("traps", fact.traps);
        // Null means that notes were not asked for, which differs from 0, told when they were and
        // there were none.
        if (fact.notesTold) {
            json.number("notes", fact.notes);
        } else {
            json.null("notes");
        }
        json.beginObject("findings");
        for (const FindingKindName& kind : kFindingKinds) {
            // The key is absent, not 0, when the kind was not looked for; a count of 0 would claim
            // that a search had found nothing.
            if (kind.directedOnly && !fact.directed) {
                continue;
            }
            const FindingTally& tally = fact.findings[kind.kind];
            json.beginObject(kind.label);
            json.number("count", tally.count);
            // True when the search stopped at its bound in at least one entry, so that the real
            // number may be higher than "count".
            json.flag("at_least", tally.searchStopped);
            json.endObject();
        }
        json.endObject();
        json.number("records_not_written", fact.recordsNotWritten);
        json.number("reversed_tracks", fact.reversedTracks);
        json.number("rings", fact.rings);
        summaryEnd(json, fact);
        json.end();
    }

  private:
    // Tells how a run would end, with members that depend on the end, so a script must read "end"
    // first.
    static void summaryEnd(JsonLine& json, const SummaryFact& fact) {
        switch (fact.end) {
            case SummaryFact::End::normal:
                json.text("end", "normal");
                break;
            case SummaryFact::End::beforeFirstEntry:
                json.text("end", "before_first_entry");
                break;
            case SummaryFact::End::atEntry:
                json.text("end", "at_entry");
                break;
            case SummaryFact::End::cannotTell:
                json.text("end", "cannot_tell");
                json.text("reason", reasonName(fact.reason));
                json.text("file", fact.file);
                json.number("forecast_entry", fact.forecastEntry);
                json.number("not_foreseen", fact.notForeseen);
                // Returns before "status" and "stop_entry": where the end of a run cannot be told,
                // neither is known, and the keys are left out.
                return;
        }
        json.number("status", fact.status);
        // Has a meaning only with "at_entry"; for the other two ends it is written all the same,
        // so that these three share one set of keys.
        json.number("stop_entry", fact.stopEntry);
    }
};

}  // namespace

CheckReport& jsonReport() {
    // Made on the first call and kept until the process ends. It holds no state between records,
    // since each method builds its own JsonLine.
    static JsonReport report;
    return report;
}

}  // namespace kestro::check
