/*
 * Rebuilds the text report of a check from its JSON Lines report and tells where the two part.
 * jsonDisagreement parses the JSON side with readCheckJson, has textOfCheckJson turn the objects
 * into lines, and compares those with the console's lines one by one. Objects are read through a
 * Fact, which remembers the keys asked for and rejects the rest in done(), so a reader must ask
 * even for keys that its text does not show. A missing key or an unknown word throws;
 * textOfCheckJson adds the object's number and jsonDisagreement returns the message as its result.
 * Only the group of names like the list's carries state from one object to the next.
 */
#include "support/check_json.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <stdexcept>

#include "support/console_forms.h"

namespace kestro::testing {
namespace {

using nlohmann::json;

// A control byte (below 0x20, and 0x7F) as a check's text shows it: "<tab>", "<xHH>".
std::string shown(std::string_view line) {
    // Bytes from 0x80 up pass unchanged; byte 0x1B becomes "<x1B>", its high half first.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : line) {
        // Where char is signed, a byte such as 0xE9 is negative and would count as below 0x20
        // without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\t') {
            text += "<tab>";
        } else if (byte < 0x20 || byte == 0x7F) {
            text += std::string("<x") + kHex[byte >> 4] + kHex[byte & 0xF] + ">";
        } else {
            text += c;
        }
    }
    return text;
}

// One object, read key by key: a key it holds that no reader asked for is an error, so that
// every key the report writes is one this statement knows.
class Fact {
  public:
    // Keeps a reference, not a copy: the object must outlive its Fact.
    explicit Fact(const json& object) : object_(object) {}

    // The one place where a key is marked as read; the typed readers below all go through it. A
    // missing key throws from the JSON library, so a reader need not test for it.
    const json& at(const char* key) {
        read_.insert(key);
        return object_.at(key);
    }
    // Asks without marking: a key that is only tested here still counts as unknown in done().
    bool has(const char* key) const { return object_.contains(key); }
    long long number(const char* key) { return at(key).get<long long>(); }
    std::string num(const char* key) { return std::to_string(number(key)); }
    std::string bytes(const char* key) { return bytesOf(at(key)); }
    bool flag(const char* key) { return at(key).get<bool>(); }
    // Marks the key, so a null that leads to no text is still accounted for.
    bool isNull(const char* key) { return at(key).is_null(); }
    std::string type() { return at("type").get<std::string>(); }

    // Call it after the last read. It sees the keys of this object only; a nested object needs a
    // Fact and a done() of its own.
    void done() const {
        for (const auto& [key, value] : object_.items()) {
            if (read_.count(key) == 0) {
                throw std::invalid_argument("a key the statement does not know: " + key);
            }
        }
    }

  private:
    const json& object_;
    std::set<std::string, std::less<>> read_;
};

// A blank list record has an empty name, which the text report shows as "(blank)".
std::string entryName(Fact& fact) {
    const std::string name = fact.bytes("name");
    return name.empty() ? "(blank)" : name;
}

// With an empty text the entry line is only its start, "entry 3 a.trk: ", to which the callers add
// their own words.
std::string entryStart(Fact& fact) {
    return checkEntryLine(static_cast<int>(fact.number("entry")), entryName(fact), "");
}

std::string afterStopOf(Fact& fact) {
    const long long stop = fact.number("after_stop");
    // 0 means that no earlier entry stopped the run, and adds nothing to the line.
    return stop == 0 ? "" : afterStop(static_cast<int>(stop));
}

// Only 1 takes the singular; 0 gives "0 points".
std::string counted(long long count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// Serves two shapes: the keys of an "entry" object itself and those of the "joined" object inside
// a failure.
std::string countsOf(Fact& fact) {
    return entryCounts({static_cast<int>(fact.number("tracks")),
                        static_cast<int>(fact.number("largest")),
                        static_cast<int>(fact.number("chains")), fact.bytes("output")});
}

std::string failureOf(Fact& fact) {
    std::string text = fact.bytes("message");
    // The text shows neither number here, but both are read so that done() knows the keys and a
    // value that is not a number throws.
    static_cast<void>(fact.number("status"));
    static_cast<void>(fact.number("unit"));
    // The system's own words are null where there are none, and then the brackets are left out
    // too.
    if (!fact.isNull("system")) {
        text += " (system: " + fact.bytes("system") + ")";
    }
    return text;
}

std::string endOf(const json& end) {
    Fact fact(end);
    const std::string which = fact.at("end").get<std::string>();
    if (which != "first" && which != "last") {
        throw std::invalid_argument("an end that is neither first nor last");
    }
    std::string text = which + " of " + fact.num("track") + " (line " + fact.num("line") + ")";
    fact.done();
    return text;
}

// An end as a junction's clauses name it, without its line.
std::string nameOf(const json& end) {
    const std::string text = endOf(end);
    return text.substr(0, text.find(" (line "));
}

// "a run joins last of 1 and first of 2", "first of 3 starts chain 2".
std::string clauseOf(const json& clause) {
    // The keys differ by kind: "other" belongs to a join, "chain" to the start or end of a chain.
    // As only the branch taken reads its keys, done() rejects a clause that mixes them.
    Fact fact(clause);
    const std::string kind = fact.at("kind").get<std::string>();
    std::string text;
    if (kind == "joins") {
        text = "a run joins " + nameOf(fact.at("end")) + " and " + nameOf(fact.at("other"));
    } else if (kind == "starts_chain" || kind == "ends_chain") {
        text = nameOf(fact.at("end")) +
               (kind == "starts_chain" ? " starts chain " : " ends chain ") + fact.num("chain");
    } else {
        throw std::invalid_argument("an unknown clause: " + kind);
    }
    fact.done();
    return text;
}

// The columns of a record as the ignored and chain lines quote them.
std::string quoted(const std::string& bytes) {
    // Stricter than shown(): a double quote becomes "<x22>", so that it cannot be taken for the
    // closing one, and bytes from 0x7F up are written in hex too. What comes out is plain ASCII,
    // so shown() changes nothing in it later.
    std::string text = "\"";
    for (const char c : bytes) {
        const auto value = static_cast<unsigned char>(c);
        if (value >= 0x20 && value < 0x7F && c != '"') {
            text += c;
        } else if (c == '\t') {
            text += "<tab>";
        } else {
            constexpr char kHex[] = "0123456789ABCDEF";
            text += std::string("<x") + kHex[value >> 4] + kHex[value & 0xF] + ">";
        }
    }
    return text + "\"";
}

std::string lineOf(long long count, long long line) {
    return (count == 1 ? "(line " : "(first at line ") + std::to_string(line) + ")";
}

std::string ignoredOf(Fact& fact) {
    std::string text = "ignored: " + entryStart(fact) +
                       counted(fact.number("records"), "record", "records") +
                       " a run does not write: ";
    const json& kinds = fact.at("kinds");
    for (std::size_t at = 0; at < kinds.size(); ++at) {
        Fact kind(kinds[at]);
        const std::string shape = kind.at("kind").get<std::string>();
        const long long count = kind.number("count");
        text += (at == 0 ? "" : ", ") + std::to_string(count) + " ";
        if (shape == "before_first_track") {
            // This kind has fixed words and reads no "columns" key, as does "blank" below; a
            // "columns" key on either would be rejected by done().
            text += "\"T  N\" before the first \"H\"";
        } else if (shape == "blank") {
            text += count == 1 ? "blank" : "blanks";
        } else if (shape == "columns" || shape == "column_1") {
            text += quoted(kind.bytes("columns"));
        } else {
            throw std::invalid_argument("an unknown kind of record: " + shape);
        }
        text += " " + lineOf(count, kind.number("first_line"));
        kind.done();
    }
    // "kind_count" counts the kinds found, the array only those listed: 12 found and 10 listed end
    // in " and 2 more kinds".
    const long long more = fact.number("kind_count") - static_cast<long long>(kinds.size());
    if (more > 0) {
        text += " and " + std::to_string(more) + (more == 1 ? " more kind" : " more kinds");
    }
    return text;
}

// The JSON names every member of a chain, the text line the first 20 and how many more: each
// member is read whole, every key of it known, and the line shortened from the full list.
std::string chainOf(Fact& fact) {
    constexpr std::size_t kShownMembers = 20;
    constexpr std::size_t kTitleColumns = 40;
    std::string text =
        "chain: " + entryStart(fact) + fact.num("number") + " of " + fact.num("chains") + ", " +
        counted(fact.number("points"), "point", "points") + (fact.flag("ring") ? ", ring: " : ": ");
    // A chain without members still gets a line, with "no track" after the colon.
    const json& members = fact.at("members");
    if (members.empty()) {
        text += "no track";
    }
    for (std::size_t at = 0; at < members.size(); ++at) {
        Fact member(members[at]);
        const long long track = member.number("track");
        const bool reversed = member.flag("reversed");
        const std::string line = member.num("line");
        const std::string title = member.bytes("title");
        member.done();
        // The title's size is counted after bytes() has turned code points back into bytes, so one
        // byte is one column.
        if (track < 1 || title.size() > kTitleColumns) {
            throw std::invalid_argument("a member is a track from 1, its title 40 columns at most");
        }
        // The test stands after the member's reads and its done(), so members past the 20th are
        // checked although they are not shown.
        if (at < kShownMembers) {
            text += std::string(at == 0 ? "" : ", ") + (reversed ? "-" : "+") +
                    std::to_string(track) + " (line " + line + " " + quoted(title) + ")";
        }
    }
    // Of 23 members, 20 are shown and the line ends in " and 3 more".
    if (members.size() > kShownMembers) {
        text += " and " + std::to_string(members.size() - kShownMembers) + " more";
    }
    return text;
}

// A byte of a near line's column: printable ASCII as itself, a blank and a tab by name, any
// other byte in hex.
std::string visibleByte(const std::string& byte) {
    if (byte.size() != 1) {
        throw std::invalid_argument("a column's byte is one byte");
    }
    const auto value = static_cast<unsigned char>(byte[0]);
    // The bound is above 0x20, not at it: a blank would be invisible between the slashes, so it
    // gets a name. A double quote stays as it is, unlike in quoted(), since no quotes surround the
    // byte here.
    if (value > 0x20 && value < 0x7F) {
        return byte;
    }
    if (value == ' ') {
        return "<sp>";
    }
    if (value == '\t') {
        return "<tab>";
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    return std::string("<x") + kHex[value >> 4] + kHex[value & 0xF] + ">";
}

// The near line's columns, up to 80 characters, then ", ...".
std::string columnsOf(const json& columns) {
    std::string list;
    for (const json& item : columns) {
        Fact column(item);
        const std::string text = column.num("column") + ": " + visibleByte(column.bytes("a")) +
                                 "/" + visibleByte(column.bytes("b"));
        column.done();
        // The width is tried before the item is added, with 2 for the ", " in front of it. After
        // 74 characters, "5: A/B" would make 74 + 2 + 6 = 82, so the list ends there. The ", ..."
        // is not counted and may run past 80.
        const std::size_t width = list.size() + (list.empty() ? 0 : 2) + text.size();
        if (width > 80) {
            return list + ", ...";
        }
        list += (list.empty() ? "" : ", ") + text;
    }
    return list;
}

// "entry 3", "entries 3 and 7", "entries 1, 3 and 7", past ten "entries 1, ..., 10 and 2 more".
std::string numbersOf(Fact& fact, const char* key, const char* countKey) {
    // The array, not the function shown(), which this name hides until the end of numbersOf.
    const json& shown = fact.at(key);
    const long long count = fact.number(countKey);
    // Ties the array to the count: 3 entries must all be listed, 12 must list exactly 10.
    if (static_cast<long long>(shown.size()) != std::min(count, 10LL)) {
        throw std::invalid_argument("a trap's entries are its first ten");
    }
    std::string text = count == 1 ? "entry " : "entries ";
    for (std::size_t at = 0; at < shown.size(); ++at) {
        if (at > 0) {
            // Compares with the full count, not with the array's size. Of 3 entries the last is
            // joined by " and "; of 12 the tenth still gets a comma, because " and 2 more" follows
            // it.
            text += static_cast<long long>(at) == count - 1 ? " and " : ", ";
        }
        text += std::to_string(shown[at].get<long long>());
    }
    if (count > 10) {
        text += " and " + std::to_string(count - 10) + " more";
    }
    return text;
}

// Reads the count again after numbersOf; reading a key twice does no harm.
std::string verbOf(Fact& fact, const char* countKey) {
    return fact.number(countKey) == 1 ? " writes " : " write ";
}

std::string entryTrap(Fact& fact, const std::string& trap) {
    const std::string entry = entryStart(fact);
    // The two characters cut are the ": " at the end of the entry's start.
    const std::string named = entry.substr(0, entry.size() - 2);  // "entry 3 a.trk"
    if (trap == "creates_track_file") {
        return named + " does not exist: a run would create it empty and fail with " +
               fact.num("status");
    }
    if (trap == "leaves_empty_file") {
        return named + " would leave an empty file " + fact.bytes("output") +
               ": a run would create it, then fail with " + fact.num("status") +
               " (the base leaves no room for the title's number)";
    }
    if (trap == "comment") {
        return named + " looks like a comment: a run would take it as a file name";
    }
    if (trap == "tab_in_name") {
        return named + " holds a tab: a run would keep it in the name";
    }
    if (trap == "cut_name") {
        return named + " goes on after column 80: a run would cut the name there";
    }
    if (trap == "header_took_data") {
        return named +
               " has a header item in an \"H\" or \"T  N\" record: a run would lose that track "
               "or point";
    }
    if (trap == "no_track") {
        return named + " holds no track: its output would hold no point";
    }
    if (trap == "no_point") {
        return named +
               " holds no point in any of its tracks: its output would hold only title groups";
    }
    if (trap == "not_read") {
        return named + " is a FIFO or a device: the check cannot tell what a run would read";
    }
    // The last stop for an unknown name: trapOf hands over whatever it does not handle itself.
    throw std::invalid_argument("an unknown trap: " + trap);
}

std::string outputIsInput(Fact& fact) {
    std::string text = numbersOf(fact, "writers", "writer_count") + verbOf(fact, "writer_count") +
                       fact.bytes("file") + ", listed as " +
                       numbersOf(fact, "readers", "reader_count");
    const long long writer = fact.number("first_writer");
    const long long reader = fact.number("first_reader");
    // The order of entries decides what is lost. Writer 2 and reader 5: entry 5 reads the joined
    // tracks. Reader 2 and writer 5: entry 2 has read the old tracks before they are replaced.
    if (writer < reader) {
        return text + ": a run would replace it before entry " + std::to_string(reader) +
               " reads it, which then reads the joined tracks";
    }
    if (reader < writer) {
        return text + ": a run would replace it after entry " + std::to_string(reader) +
               " read it, and lose its tracks";
    }
    // Equal numbers mean that one entry writes the very file it reads.
    return text + " itself: a run would replace its pieces with the joined tracks";
}

// Handles the traps that concern the list, several entries or the free space. They have no "entry"
// and "name" to start with, so they must be tried before entryTrap, which reads both at once.
std::string trapOf(Fact& fact) {
    const std::string trap = fact.at("trap").get<std::string>();
    if (trap == "same_output") {
        return numbersOf(fact, "writers", "writer_count") + " write the same " +
               fact.bytes("file") + ": a run would keep entry " + fact.num("kept") + "'s";
    }
    if (trap == "output_is_input") {
        return outputIsInput(fact);
    }
    if (trap == "output_is_list") {
        return numbersOf(fact, "writers", "writer_count") + verbOf(fact, "writer_count") +
               fact.bytes("file") +
               ", which is trklist.txt: a run would replace the list at entry " +
               fact.num("first_writer") + " while reading it";
    }
    if (trap == "list_missing") {
        return "trklist.txt does not exist: a run would create it empty and handle no entry";
    }
    if (trap == "list_not_read") {
        return "trklist.txt is a FIFO or a device: the check cannot tell what a run would read";
    }
    if (trap == "list_bom") {
        return "the list starts with a UTF-8 byte-order mark: a run would take it into the name "
               "of entry 1";
    }
    if (trap == "list_utf16") {
        return "the list is UTF-16: a run would take its bytes, NUL bytes and all, as names";
    }
    if (trap == "list_utf8") {
        return "the list is UTF-8 (" + numbersOf(fact, "entries", "entry_count") +
               "): a run would take its bytes in the ANSI code page and open other names; save "
               "it as ANSI";
    }
    if (trap == "records_beyond") {
        return "the list goes on after entry " + fact.num("after_entry") + ": " +
               counted(fact.number("records"), "record", "records") +
               " that a run would never handle";
    }
    if (trap == "space_shortfall") {
        return fact.bytes("file") + " may fail with " + fact.num("status") +
               ": the file system has " + fact.num("free") + " bytes free now, a run adds " +
               fact.num("added");
    }
    return entryTrap(fact, trap);
}

std::string cannotTellOf(Fact& fact) {
    // The four reasons here are also those of forecastEndOf, which words them for the summary; a
    // new reason needs a branch in both.
    const std::string reason = fact.at("reason").get<std::string>();
    const std::string file = fact.bytes("file");
    if (reason == "fifo") {
        return "a run would open the FIFO " + file + " here and wait for its other end";
    }
    if (reason == "device") {
        return "a run would open the device " + file + " here";
    }
    if (reason == "bytes_not_kept") {
        return "a run would read " + file +
               " here as an earlier entry rewrote it, whose bytes the check did not keep";
    }
    if (reason == "system_create") {
        return "a run would create " + file +
               " here, on a file system of the system's own, which decides such a create itself";
    }
    throw std::invalid_argument("an unknown reason: " + reason);
}

// What the summary says a run would do where the forecast ends.
std::string forecastEndOf(const std::string& reason, const std::string& file) {
    if (reason == "fifo") {
        return "wait on the FIFO " + file;
    }
    if (reason == "device") {
        return "open the device " + file;
    }
    if (reason == "bytes_not_kept") {
        return "read back " + file + ", rewritten by an earlier entry,";
    }
    if (reason == "system_create") {
        return "create " + file + " on a file system of the system's own";
    }
    throw std::invalid_argument("an unknown reason: " + reason);
}

std::string limitOf(Fact& fact) {
    const std::string limit = fact.at("limit").get<std::string>();
    std::string words;
    if (limit == "tracks_per_file") {
        words = " tracks per file";
    } else if (limit == "points_per_track") {
        words = " points per track";
    } else if (limit == "records_per_file") {
        words = " data records per file";
    } else {
        throw std::invalid_argument("an unknown limit: " + limit);
    }
    // The words start with a blank, so the number can stand directly before them.
    return "a run would stop here at the limit of " + fact.num("count") + words + " (exit status " +
           fact.num("status") + ")";
}

// The label is both the key in the JSON and the first word of the text line; the other two are the
// singular and plural after a count.
struct KindWords {
    const char* label;
    const char* one;
    const char* many;
};

// summaryOf requires one tally for each row here, leaving out "opposed" if the check was not
// directed. A new row also needs its own branch there, since the last else takes any other label
// for near misses.
constexpr KindWords kKinds[] = {
    {"junction", "junction", "junctions"},
    {"opposed", "opposed pair", "opposed pairs"},
    {"touch", "touch", "touches"},
    {"near", "near miss", "near misses"},
};

const KindWords& kindOf(const std::string& label) {
    for (const KindWords& kind : kKinds) {
        if (label == kind.label) {
            return kind;
        }
    }
    throw std::invalid_argument("an unknown kind of findings: " + label);
}

std::string summaryOf(Fact& fact) {
    CheckSummary summary;
    summary.entries = static_cast<int>(fact.number("entries"));
    summary.failures = static_cast<int>(fact.number("failures"));
    summary.traps = static_cast<int>(fact.number("traps"));
    // Null leaves the field as CheckSummary sets it up, which keeps "no number given" apart from a
    // number read.
    if (!fact.isNull("notes")) {
        summary.notes = static_cast<int>(fact.number("notes"));
    }
    // Opposed pairs are counted by a directed check only.
    const json& findings = fact.at("findings");
    // No key says outright that the check was directed; the presence of this tally does.
    const bool directed = findings.contains("opposed");
    // 4 tallies if directed, 3 if not. Together with the at() for each label below, the size
    // proves that there is no tally of another name.
    if (findings.size() != std::size(kKinds) - (directed ? 0 : 1)) {
        throw std::invalid_argument("the summary counts every kind of findings");
    }
    for (const KindWords& kind : kKinds) {
        if (!directed && std::string_view(kind.label) == "opposed") {
            continue;
        }
        Fact tally(findings.at(kind.label));
        const long long count = tally.number("count");
        const bool atLeast = tally.flag("at_least");
        tally.done();
        if (std::string_view(kind.label) == "junction") {
            summary.junctions = static_cast<int>(count);
        } else if (std::string_view(kind.label) == "opposed") {
            summary.opposed = static_cast<int>(count);
        } else if (std::string_view(kind.label) == "touch") {
            summary.touches = static_cast<int>(count);
        } else {
            summary.nearMisses = count;
            summary.nearSearchStopped = atLeast;
        }
        // Checked after the tally is stored, but the throw discards the whole summary.
        if (atLeast && std::string_view(kind.label) != "near") {
            throw std::invalid_argument("only the near-miss search has a bound");
        }
    }
    summary.recordsNotWritten = fact.number("records_not_written");
    summary.reversedTracks = fact.number("reversed_tracks");
    summary.rings = fact.number("rings");
    const std::string end = fact.at("end").get<std::string>();
    // This end has keys of its own and returns before "status" and "stop_entry" are read, so a
    // summary that holds those as well is rejected by the caller's done().
    if (end == "cannot_tell") {
        summary.end =
            cannotTell(forecastEndOf(fact.at("reason").get<std::string>(), fact.bytes("file")),
                       static_cast<int>(fact.number("forecast_entry")),
                       static_cast<int>(fact.number("not_foreseen")));
        return checkSummary(summary);
    }
    // Both are read before the branches because all three remaining ends carry them, although only
    // "at_entry" uses the entry's number.
    const int status = static_cast<int>(fact.number("status"));
    const int stopEntry = static_cast<int>(fact.number("stop_entry"));
    if (end == "normal") {
        summary.end = {.kind = ForetoldEnd::Kind::normalEnd, .status = status};
    } else if (end == "before_first_entry") {
        summary.end = endsBeforeFirstEntry(status);
    } else if (end == "at_entry") {
        summary.end = stopsAt(stopEntry, status);
    } else {
        throw std::invalid_argument("an unknown end: " + end);
    }
    return checkSummary(summary);
}

struct LookalikeWords {
    const char* kind;
    const char* difference;
    const char* why;
};

// The order of the rows is the order of the differences within a line and of the reasons after the
// group, whatever order the JSON gives.
constexpr LookalikeWords kLookalikes[] = {
    {"second_extension", " with a second extension",
     "Windows hides known extensions, so a list saved there as trklist.txt can be named "
     "trklist.txt.txt"},
    {"letter_case", " in other letter case",
     "names here tell letter case apart, and a run opens trklist.txt in lower case only"},
    {"trailing_dots_or_blanks", " with trailing blanks or dots",
     "names here keep trailing blanks and dots, and a run opens trklist.txt without them"},
};

// The lines after the names like the list's: why each kind of them comes about, and what to do.
void endLookalikes(std::set<std::string>& kinds, std::vector<std::string>& lines) {
    // The set holds the kinds of the whole group, so a reason is told once however many names
    // share it.
    for (const LookalikeWords& words : kLookalikes) {
        if (kinds.count(words.kind) != 0) {
            lines.push_back(std::string("  why: ") + words.why);
        }
    }
    lines.push_back("  rename the list to trklist.txt for a run to read it");
    // Emptied so that a later group would not repeat the reasons of this one.
    kinds.clear();
}

std::string lookalikeOf(Fact& fact, std::set<std::string>& kinds) {
    std::string line = "  the folder holds '" + fact.bytes("name") + "': trklist.txt";
    std::set<std::string> own;
    for (const json& kind : fact.at("kinds")) {
        own.insert(kind.get<std::string>());
    }
    if (own.empty()) {
        throw std::invalid_argument("a name like the list's differs in some way");
    }
    std::string separator;
    // Kinds are taken out of the set as they are worded. "letter_case" and "second_extension" give
    // " with a second extension, in other letter case": the differences begin with a blank, so the
    // separator is a bare comma.
    for (const LookalikeWords& words : kLookalikes) {
        if (own.count(words.kind) != 0) {
            line += separator + words.difference;
            separator = ",";
            own.erase(words.kind);
            // Remembered beyond this line, for the reasons that endLookalikes adds.
            kinds.insert(words.kind);
        }
    }
    // What the table did not take out is a kind it has no words for.
    if (!own.empty()) {
        throw std::invalid_argument("an unknown kind of name: " + *own.begin());
    }
    return line;
}

// The text line (or lines) of one object; the names like the list's end with the lines of
// `lookalikeKinds` once the next object is of another kind.
void linesOf(Fact& fact, std::set<std::string>& lookalikeKinds, bool& inLookalikes,
             std::vector<std::string>& lines) {
    const std::string type = fact.type();
    // "more" is used both for these names and for findings, and only its "kind" tells which. has()
    // comes first, because at() would throw on an object without that key.
    const bool lookalike = type == "lookalike" ||
                           (type == "more" && fact.has("kind") && fact.at("kind") == "lookalike");
    // The closing lines must be added before this object's own line, since they belong to the
    // group that has just ended.
    if (inLookalikes && !lookalike) {
        endLookalikes(lookalikeKinds, lines);
    }
    inLookalikes = lookalike;
    std::string line;
    if (type == "entry") {
        line = entryStart(fact) + countsOf(fact) + afterStopOf(fact);
    } else if (type == "failure") {
        line = entryStart(fact);
        // Null if the failure has no counts of joined tracks to tell. Otherwise they come first,
        // as in an entry's line, then "; " and the failure.
        if (!fact.isNull("joined")) {
            Fact joined(fact.at("joined"));
            line += countsOf(joined) + "; ";
            joined.done();
        }
        line += fact.flag("creates")
                    ? "does not exist; a run would create it empty, then fail here: "
                    : "a run would fail here: ";
        line += failureOf(fact) + afterStopOf(fact);
    } else if (type == "limit") {
        line = entryStart(fact) + limitOf(fact) + afterStopOf(fact);
    } else if (type == "cannot_tell") {
        line = entryStart(fact) + cannotTellOf(fact) + "; the check cannot tell what follows" +
               afterStopOf(fact);
    } else if (type == "not_foreseen") {
        line = entryStart(fact) + std::string(kNotForeseen);
    } else if (type == "list_failure") {
        // 0 stands for a failure before the first entry. The object has no name, so the line is
        // put together here and not by entryStart.
        const long long entry = fact.number("entry");
        line = entry == 0 ? listLine("a run would fail before its first entry: " + failureOf(fact))
                          : "entry " + std::to_string(entry) +
                                ": a run would fail here reading the list: " + failureOf(fact);
    } else if (type == "junction") {
        line = "junction: " + entryStart(fact);
        const json& ends = fact.at("ends");
        // The number of ends is not a key of its own; it is the length of the array.
        line += std::to_string(ends.size()) + " track ends meet at one point: ";
        for (std::size_t at = 0; at < ends.size(); ++at) {
            line += (at == 0 ? "" : ", ") + endOf(ends[at]);
        }
        const json& clauses = fact.at("clauses");
        line += "; ";
        for (std::size_t at = 0; at < clauses.size(); ++at) {
            line += (at == 0 ? "" : ", ") + clauseOf(clauses[at]);
        }
    } else if (type == "opposed") {
        line = "opposed: " + entryStart(fact) + endOf(fact.at("a")) + " meets " +
               endOf(fact.at("b")) + ": a run without --directed would " +
               (fact.at("turned").is_null() ? "not join them either"
                                            : "turn " + fact.num("turned") + " around");
    } else if (type == "touch") {
        line = "touch: " + entryStart(fact) + endOf(fact.at("end")) + " is point " +
               fact.num("point") + " of track " + fact.num("track") + " (line " +
               fact.num("point_line") + "), inside it";
    } else if (type == "near") {
        const json& columns = fact.at("columns");
        // The array must be complete: columnsOf may shorten the line, but the JSON may not shorten
        // the list.
        if (static_cast<long long>(columns.size()) != fact.number("count")) {
            throw std::invalid_argument("a near pair tells every column it differs in");
        }
        line = "near: " + entryStart(fact) + endOf(fact.at("a")) + " and " + endOf(fact.at("b")) +
               " differ in " + counted(fact.number("count"), "column", "columns") + ": " +
               columnsOf(columns);
    } else if (type == "more" && lookalike) {
        // Must stand before the general "more", where kindOf would throw on "lookalike". The key
        // "kind" was already marked when the group was tested above.
        const long long more = fact.number("count");
        line =
            "  and " + std::to_string(more) + (more == 1 ? " more such name" : " more such names");
    } else if (type == "more") {
        const KindWords& kind = kindOf(fact.at("kind").get<std::string>());
        const long long more = fact.number("count");
        line = std::string(kind.label) + ": " + entryStart(fact) + std::to_string(more) + " more " +
               (more == 1 ? kind.one : kind.many);
    } else if (type == "search_stopped") {
        const KindWords& kind = kindOf(fact.at("kind").get<std::string>());
        line = std::string(kind.label) + ": " + entryStart(fact) + "the search stopped after " +
               fact.num("comparisons") + " comparisons: at least " +
               counted(fact.number("at_least"), kind.one, kind.many);
        const long long complete = fact.number("complete_columns");
        // Read before the choice below, so that the key is known even if no level is complete and
        // the number goes unused. With 2 complete columns and a count of 5 the text is "; every
        // near miss within 2 columns is found (5)".
        const std::string completeCount = fact.num("complete_count");
        line += complete == 0
                    ? std::string("; no level is complete")
                    : "; every near miss within " + counted(complete, "column", "columns") +
                          " is found (" + completeCount + ")";
        line += ", the search stopped in the " + fact.num("stopped_in_columns") + "-column level";
    } else if (type == "ignored") {
        line = ignoredOf(fact);
    } else if (type == "cut") {
        const long long records = fact.number("records");
        line = cutLine({.entry = static_cast<int>(fact.number("entry")),
                        .name = fact.bytes("name"),
                        .records = static_cast<int>(records),
                        .firstLine = static_cast<int>(fact.number("first_line")),
                        .firstColumns = static_cast<int>(fact.number("first_columns"))});
    } else if (type == "reversed") {
        ReversedLine reversed{.entry = static_cast<int>(fact.number("entry")),
                              .name = fact.bytes("name"),
                              .count = static_cast<int>(fact.number("count")),
                              .tracks = {},
                              .more = 0};
        for (const json& track : fact.at("tracks")) {
            // Hides the function shown() inside this loop only; the call at the end of linesOf
            // still means the function.
            Fact shown(track);
            reversed.tracks.emplace_back(static_cast<int>(shown.number("track")),
                                         static_cast<int>(shown.number("line")));
            shown.done();
        }
        // Worked out, not read: a count of 14 with 10 tracks listed leaves 4 more.
        reversed.more = reversed.count - static_cast<int>(reversed.tracks.size());
        line = reversedLine(reversed);
    } else if (type == "chain") {
        line = chainOf(fact);
    } else if (type == "trap") {
        line = trapLine(trapOf(fact));
    } else if (type == "lookalike") {
        line = lookalikeOf(fact, lookalikeKinds);
    } else if (type == "note") {
        line = noteLine(static_cast<int>(fact.number("entry")), fact.bytes("file"));
    } else if (type == "file") {
        const std::string crc = fact.at("crc32").get<std::string>();
        // Checked before the conversion because stoul is more lenient: it would also take a sign,
        // a "0x" prefix, upper-case digits or a shorter number.
        if (crc.size() != 8 || crc.find_first_not_of("0123456789abcdef") != std::string::npos) {
            throw std::invalid_argument("a CRC-32 is eight lower-case hex digits");
        }
        line = fileLine(fact.bytes("name"), static_cast<std::uintmax_t>(fact.number("bytes")),
                        static_cast<std::uint32_t>(std::stoul(crc, nullptr, 16)));
    } else if (type == "summary") {
        line = summaryOf(fact);
    } else {
        throw std::invalid_argument("an unknown type: " + type);
    }
    // Comes after the whole line is built, when the branch has read all it knows; a key left over
    // here is one the text cannot account for.
    fact.done();
    // Names may hold control bytes, so the finished line is made visible here in one place,
    // whatever its type.
    lines.push_back(shown(line));
}

}  // namespace

// Reports a bad line through `error` and does not throw. The objects read before that line stay in
// the result, so look at `error` before using them.
CheckJson readCheckJson(std::string_view out) {
    CheckJson read;
    std::size_t number = 0;
    for (std::size_t start = 0; start < out.size();) {
        ++number;
        const std::size_t end = out.find('\n', start);
        const std::string where = "line " + std::to_string(number) + ": ";
        // The last line needs its LF too, so output that was cut off in the middle of a line is an
        // error.
        if (end == std::string_view::npos) {
            read.error = where + "no LF at its end";
            return read;
        }
        const std::string_view line = out.substr(start, end - start);
        start = end + 1;
        for (const char c : line) {
            // Bytes outside printable ASCII must be written as JSON escapes. A CR is refused as
            // well, so lines that end in CR LF do not pass.
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
                read.error = where + "a byte outside 0x20 to 0x7E";
                return read;
            }
        }
        // The false turns off the parser's exceptions; bad JSON comes back as a discarded value,
        // tested first below.
        json object = json::parse(line, nullptr, false);
        if (object.is_discarded() || !object.is_object() || !object.contains("type") ||
            !object.at("type").is_string()) {
            read.error = where + "not a JSON object with a type: " + std::string(line);
            return read;
        }
        // Compares the whole object: another format number or one more key is enough to fail.
        if (number == 1 && object != json{{"type", "check"}, {"format", 1}}) {
            read.error = where + "not the object of the format";
            return read;
        }
        read.objects.push_back(std::move(object));
    }
    // Reached with nothing read only if the output was empty, as any line at all either gives an
    // object or returns early.
    if (read.objects.empty()) {
        read.error = "no line";
    }
    return read;
}

// The report writes a byte as the code point of the same number, and the parser hands that over as
// UTF-8. For U+00E9 the bytes are C3 A9: 0x03 shifted left by 6 is 0xC0, and with the 0x29 from A9
// that gives 0xE9 again.
std::string bytesOf(const json& string) {
    const std::string utf8 = string.get<std::string>();
    std::string bytes;
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        if (lead < 0x80) {
            bytes += static_cast<char>(lead);
        } else if ((lead & 0xE0) == 0xC0 && at + 1 < utf8.size() && lead <= 0xC3) {
            bytes += static_cast<char>(((lead & 0x1F) << 6) |
                                       (static_cast<unsigned char>(utf8[++at]) & 0x3F));
        } else {
            throw std::invalid_argument("a code point past 0xFF in a string");
        }
    }
    return bytes;
}

std::vector<std::string> textOfCheckJson(const std::vector<json>& objects) {
    std::vector<std::string> lines;
    std::set<std::string> lookalikeKinds;
    bool inLookalikes = false;
    // Starts after the first object, which names the format and has no line in the text.
    for (std::size_t at = 1; at < objects.size(); ++at) {
        try {
            Fact fact(objects[at]);
            linesOf(fact, lookalikeKinds, inLookalikes, lines);
        } catch (const std::exception& e) {
            // Numbers objects from 1, which is also their line in the JSON output, and quotes the
            // object, since the inner message alone does not say where it arose.
            throw std::invalid_argument("object " + std::to_string(at + 1) + " " +
                                        objects[at].dump() + ": " + e.what());
        }
    }
    // A group that ends the report has no next object to close it in linesOf, so it is closed
    // here.
    if (inLookalikes) {
        endLookalikes(lookalikeKinds, lines);
    }
    return lines;
}

}  // namespace kestro::testing

namespace kestro::testing {

// An empty result means that the two agree; otherwise it describes the first difference or the
// error in the JSON.
std::string jsonDisagreement(std::string_view textOut, std::string_view jsonOut) {
    const CheckJson read = readCheckJson(jsonOut);
    if (!read.error.empty()) {
        return "the JSON Lines: " + read.error;
    }
    std::vector<std::string> told;
    try {
        told = textOfCheckJson(read.objects);
    } catch (const std::exception& e) {
        return std::string("the JSON Lines: ") + e.what();
    }
    const std::vector<std::string> lines = consoleLines(textOut);
    // Runs to the longer of the two, so surplus lines on either side are compared with "(no line)"
    // and reported.
    for (std::size_t at = 0; at < std::max(lines.size(), told.size()); ++at) {
        const std::string text = at < lines.size() ? lines[at] : "(no line)";
        const std::string json = at < told.size() ? told[at] : "(no line)";
        if (text != json) {
            return "line " + std::to_string(at + 1) + " of the text: " + text +
                   "\n  the JSON tells: " + json;
        }
    }
    return {};
}

}  // namespace kestro::testing
