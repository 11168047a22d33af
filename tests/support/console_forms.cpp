/*
 * Turns the lines of the tool's console into values and back, using one description per line: a
 * form, which is a row of literal and field pieces. `written` fills a form from a map of field
 * names to text, while `read` and `readStart` match a form against text and fill such a map. The
 * functions after them convert between these maps and the line structs, picking among several
 * forms where a line has optional parts. `readCheckConsole` and `readRunConsole` sit on top: they
 * cut a whole output up and hand the parts to these readers. Numbers travel through the maps as
 * decimal text, so a field name must be spelled the same in a form and in the code that fills or
 * reads it.
 */
#include "support/console_forms.h"

#include <cstdlib>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace kestro::testing {

namespace form {
namespace {

// Compares with the ASCII digits alone, so the locale plays no part and a negative char is simply
// no digit.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Serves `written` only. A form that asks for a field the caller did not give is a mistake in the
// calling code, not in the text under test, hence logic_error. The reference points into `fields`
// and lives no longer than that entry.
const std::string& valueOf(const Fields& fields, std::string_view field) {
    const auto found = fields.find(field);
    if (found == fields.end()) {
        throw std::logic_error("no value for the field " + std::string(field));
    }
    return found->second;
}

// Only the exact text "1" takes the singular; "0" takes the plural as 2 does. `readCount` decides
// by the same rule, and the two must stay alike for a written count to read back.
std::string counted(const std::string& number, const Piece& piece) {
    return number + " " + std::string(number == "1" ? piece.words : piece.plural);
}

// The length of the digits at the start of `text`.
std::size_t digitsAt(std::string_view text) {
    std::size_t length = 0;
    while (length < text.size() && isDigit(text[length])) {
        ++length;
    }
    return length;
}

// A number and its noun at the start of `text`: the number's digits to `number` and the length
// taken, or 0.
std::size_t readCount(std::string_view text, const Piece& piece, std::string& number) {
    const std::size_t digits = digitsAt(text);
    if (digits == 0) {
        return 0;
    }
    // `number` is set before the noun is checked, so it may be changed even when the result is 0;
    // callers go by the length alone.
    number = std::string(text.substr(0, digits));
    const std::string noun = " " + std::string(number == "1" ? piece.words : piece.plural);
    // Only the start is compared. With the nouns "track" and "tracks", "2 track" gives 0, but "1
    // tracks" gives 7 and leaves the "s" for the next piece, or the end of the line, to refuse.
    return text.substr(digits).starts_with(noun) ? digits + noun.size() : 0;
}

// The length a piece other than free text takes at the start of `text`, its value to `value`;
// nothing where `text` does not start with such a piece.
std::optional<std::size_t> readPiece(const Piece& piece, std::string_view text,
                                     std::string& value) {
    switch (piece.kind) {
        case PieceKind::literal:
            // A literal leaves `value` alone. An empty literal would match with length 0, which is
            // not the same as nothing, so callers test the optional and not the length.
            return text.starts_with(piece.words) ? std::optional(piece.words.size()) : std::nullopt;
        case PieceKind::number: {
            // Without a width, the number is the whole run of digits and has no sign. With a
            // width, it is right-aligned in exactly that many columns and may be negative.
            if (piece.columns == 0) {
                const std::size_t digits = digitsAt(text);
                value = text.substr(0, digits);
                return digits > 0 ? std::optional(digits) : std::nullopt;
            }
            if (text.size() < piece.columns) {
                return std::nullopt;
            }
            // Spaces, an optional minus and then digits up to the field's last column. In a width
            // of 5, "  -12" has first = 2 and sign = 1, and its 2 digits fill the 5 - 2 - 1
            // columns left, so the value is "-12". "  1 2" is refused because the digits stop
            // early.
            const std::string_view field = text.substr(0, piece.columns);
            const std::size_t first = field.find_first_not_of(' ');
            const std::size_t sign = first != std::string_view::npos && field[first] == '-' ? 1 : 0;
            // The order matters: an all-blank field has to be caught before `first` is used as a
            // position. The last test refuses a lone minus in the final column, where 0 digits
            // would otherwise equal the 0 columns left.
            if (first == std::string_view::npos ||
                digitsAt(field.substr(first + sign)) != field.size() - first - sign ||
                first + sign == field.size()) {
                return std::nullopt;
            }
            value = field.substr(first);
            return piece.columns;
        }
        // Fixed-width text is taken as it stands, with its padding blanks kept in the value. Free
        // text (width 0) is handled in `readFrom` and does not come here.
        case PieceKind::text:
            if (text.size() < piece.columns) {
                return std::nullopt;
            }
            value = text.substr(0, piece.columns);
            return piece.columns;
        case PieceKind::count: {
            const std::size_t length = readCount(text, piece, value);
            return length > 0 ? std::optional(length) : std::nullopt;
        }
        // Zero has one spelling here, "no" and the singular words, and gives the value "0".
        case PieceKind::tally: {
            const std::string none = "no " + std::string(piece.words);
            if (text.starts_with(none)) {
                value = "0";
                return none.size();
            }
            const std::size_t length = readCount(text, piece, value);
            // A count made of zeros alone is refused, because `written` never puts a tally of "0"
            // in digits. Accepting it would hide a tool that prints "0" in place of "no".
            return length > 0 && value.find_first_not_of('0') != std::string::npos
                       ? std::optional(length)
                       : std::nullopt;
        }
        // Takes exactly `columns` lowercase digits and stores the value in decimal, like other
        // numbers in the map: with 8 columns, "000000ff" becomes "255". The width has to be 1 to
        // 16, as std::stoull throws on empty text and on a value past 64 bits.
        case PieceKind::hex: {
            if (text.size() < piece.columns ||
                text.substr(0, piece.columns).find_first_not_of("0123456789abcdef") !=
                    std::string_view::npos) {
                return std::nullopt;
            }
            value = std::to_string(
                std::stoull(std::string(text.substr(0, piece.columns)), nullptr, 16));
            return piece.columns;
        }
    }
    return std::nullopt;
}

// Reads pieces `at` on of `form` from `text` at `pos`: the position where they end, or nothing.
// A free text field takes the shortest length with which the rest still reads; as the last
// piece of a whole line, the rest of the line.
std::optional<std::size_t> readFrom(Form form, std::size_t at, std::string_view text,
                                    std::size_t pos, Fields& fields, bool wholeLine) {
    // The form is used up. A whole-line read also needs the text used up; this test is what sends
    // an earlier free text field on to a longer length when something is left over.
    if (at == form.size()) {
        return !wholeLine || pos == text.size() ? std::optional(pos) : std::nullopt;
    }
    const Piece& piece = form[at];
    if (piece.kind == PieceKind::text && piece.columns == 0) {
        // Free text at the end of a form has nothing to stop it and takes the remaining text, line
        // ends included. This goes for `readStart` as well as for `read`.
        if (at + 1 == form.size()) {
            fields[std::string(piece.field)] = text.substr(pos);
            return text.size();
        }
        const Piece& next = form[at + 1];
        // Tries ends from the shortest on, the empty text first, and goes back for a longer one
        // whenever the rest of the form fails. The bound includes text.size(), so that a following
        // piece able to match nothing still gets its chance at the end.
        for (std::size_t end = pos; end <= text.size(); ++end) {
            if (next.kind == PieceKind::literal) {
                // Before a literal, only the places where that literal occurs can work, so the
                // search jumps to the next one. With ": " as the next literal and "a: b: 5" as the
                // text, the field is tried as "a" and then, if the rest fails, as "a: b".
                end = text.find(next.words, end);
                if (end == std::string_view::npos) {
                    break;
                }
            }
            // Stored before the rest is known to fit. A failed try leaves its values behind, and a
            // later try overwrites them; after a failure of the whole read the map may hold
            // leftovers.
            fields[std::string(piece.field)] = text.substr(pos, end - pos);
            if (const auto done = readFrom(form, at + 1, text, end, fields, wholeLine)) {
                return done;
            }
        }
        return std::nullopt;
    }
    // Other pieces have just one possible length and are not tried again shorter. A number without
    // a width takes all the digits it finds, so a form must not put a piece that starts with a
    // digit right after it.
    std::string value;
    const std::optional<std::size_t> length = readPiece(piece, text.substr(pos), value);
    if (!length) {
        return std::nullopt;
    }
    if (piece.kind != PieceKind::literal) {
        fields[std::string(piece.field)] = value;
    }
    return readFrom(form, at + 1, text, pos + *length, fields, wholeLine);
}

}  // namespace

// The counterpart of `readFrom`. Fields that the form does not name are ignored, which lets
// callers pass one full map to forms of different size; a field that it names but the map lacks
// throws from `valueOf`.
std::string written(Form form, const Fields& fields) {
    std::string line;
    for (const Piece& piece : form) {
        switch (piece.kind) {
            case PieceKind::literal:
                line += piece.words;
                break;
            case PieceKind::number: {
                const std::string& value = valueOf(fields, piece.field);
                // Pads on the left: "42" in 5 columns becomes three blanks and "42". A longer
                // number is written whole and widens the field, since the subtraction is done only
                // when the result is positive.
                line += std::string(piece.columns > value.size() ? piece.columns - value.size() : 0,
                                    ' ') +
                        value;
                break;
            }
            case PieceKind::text: {
                std::string value = valueOf(fields, piece.field);
                if (piece.columns > 0) {
                    // Pads on the right or cuts to the width: in 4 columns "ab" becomes "ab" and
                    // two blanks, and "abcdef" becomes "abcd". A cut name therefore reads back
                    // shorter than it was given.
                    value.resize(piece.columns, ' ');
                }
                line += value;
                break;
            }
            case PieceKind::count:
                line += counted(valueOf(fields, piece.field), piece);
                break;
            case PieceKind::tally: {
                const std::string& value = valueOf(fields, piece.field);
                // Must test for the same "0" that `readPiece` stores for the "no" wording.
                line += value == "0" ? "no " + std::string(piece.words) : counted(value, piece);
                break;
            }
            case PieceKind::hex: {
                char digits[32];
                // The map holds decimal text, so "255" in 8 columns gives "000000ff". The width is
                // a minimum: a larger value gets more digits, at most 16 for 64 bits, which the
                // buffer holds.
                std::snprintf(digits, sizeof digits, "%0*llx", static_cast<int>(piece.columns),
                              std::stoull(valueOf(fields, piece.field)));
                line += digits;
                break;
            }
        }
    }
    return line;
}

// True only if the form accounts for the whole line. Values are added to `fields`, which is not
// cleared first; after false its contents mean nothing.
bool read(Form form, std::string_view line, Fields& fields) {
    return readFrom(form, 0, line, 0, fields, true).has_value();
}

// Returns how many characters the form took, so the caller can remove them and read on from there.
std::optional<std::size_t> readStart(Form form, std::string_view text, Fields& fields) {
    return readFrom(form, 0, text, 0, fields, false);
}

}  // namespace form

namespace {

using form::Fields;
using form::Piece;

// What an entry tells that is no count of its file: the entry's own words.
constexpr Piece kEntryWhat[] = {form::text("what")};

// Copies the pieces into a vector that owns them, so a form put together at run time does not
// depend on its parts. An empty Form adds nothing, which is how optional parts are left out.
std::vector<Piece> joined(std::initializer_list<form::Form> parts) {
    std::vector<Piece> pieces;
    for (const form::Form part : parts) {
        pieces.insert(pieces.end(), part.begin(), part.end());
    }
    return pieces;
}

// Takes long long so that int counts and 64-bit totals share one path.
std::string decimal(long long number) {
    return std::to_string(number);
}

// For fields of a form that has already matched. A missing field throws, and so does a number past
// the range of int: such a line ends in an exception, not in "no match".
int numberOf(const Fields& fields, const char* field) {
    return std::stoi(fields.at(field));
}

Fields countFields(const EntryCounts& counts) {
    return {{"tracks", decimal(counts.tracks)},
            {"maxPoints", decimal(counts.maxPoints)},
            {"chains", decimal(counts.chains)},
            {"output", counts.output}};
}

// The summary's form for the parts a summary has.
std::vector<Piece> summaryForm(bool notes, bool opposed, bool nearSearchStopped,
                               ForetoldEnd::Kind end, bool notForeseen) {
    // The parts stand in the order of the line. Notes and opposed are present or absent; the near
    // part is always there, in one of two wordings.
    std::vector<Piece> pieces =
        joined({form::kSummaryStart, notes ? form::Form(form::kSummaryNotes) : form::Form(),
                form::kSummaryJunctions, opposed ? form::Form(form::kSummaryOpposed) : form::Form(),
                form::kSummaryFindings,
                nearSearchStopped ? form::Form(form::kSummaryNearBound)
                                  : form::Form(form::kSummaryNearMisses),
                form::kSummaryNotWritten});
    switch (end) {
        case ForetoldEnd::Kind::normalEnd:
            return joined({pieces, form::kSummaryNormalEnd});
        case ForetoldEnd::Kind::beforeFirstEntry:
            return joined({pieces, form::kSummaryEndBeforeFirstEntry});
        case ForetoldEnd::Kind::stopAtEntry:
            return joined({pieces, form::kSummaryStop});
        case ForetoldEnd::Kind::cannotTell:
            // Only this end can be followed by the part on entries not foreseen; for the other
            // ends `notForeseen` has no effect.
            return joined({pieces, form::kSummaryCannotTell,
                           notForeseen ? form::Form(form::kSummaryNotForeseen) : form::Form()});
    }
    return pieces;
}

// Fills in values for each kind of end at once; `written` picks those the chosen form names.
Fields summaryFields(const CheckSummary& summary) {
    Fields fields = {{"entries", decimal(summary.entries)},
                     {"failures", decimal(summary.failures)},
                     {"traps", decimal(summary.traps)},
                     {"junctions", decimal(summary.junctions)},
                     {"touches", decimal(summary.touches)},
                     {"nearMisses", decimal(summary.nearMisses)},
                     {"notWritten", decimal(summary.recordsNotWritten)},
                     {"reversed", decimal(summary.reversedTracks)},
                     {"rings", decimal(summary.rings)},
                     {"entry", decimal(summary.end.entry)},
                     {"status", decimal(summary.end.status)},
                     {"what", summary.end.what},
                     {"notForeseen", decimal(summary.end.notForeseen)}};
    // Optional values get a field only when set. This matches `checkSummary`, which asks for these
    // parts under the same condition, so the form never names a field that is missing here.
    if (summary.notes) {
        fields["notes"] = decimal(*summary.notes);
    }
    if (summary.opposed) {
        fields["opposed"] = decimal(*summary.opposed);
    }
    return fields;
}

// Finds out which parts a summary has by trying the possible forms until one reads the whole line:
// 3 ends with 8 combinations each and `cannotTell` with 16, so 40 at most. Which form matched then
// supplies the facts that have no number of their own.
std::optional<CheckSummary> readSummary(std::string_view line) {
    constexpr ForetoldEnd::Kind kEnds[] = {
        ForetoldEnd::Kind::normalEnd, ForetoldEnd::Kind::beforeFirstEntry,
        ForetoldEnd::Kind::stopAtEntry, ForetoldEnd::Kind::cannotTell};
    for (const ForetoldEnd::Kind end : kEnds) {
        for (const bool notes : {false, true}) {
            for (const bool opposed : {false, true}) {
                for (const bool bound : {false, true}) {
                    // The form with the extra part comes first, so a line that could read both
                    // ways, with that part swallowed by a text field, gets the fuller reading.
                    for (const bool notForeseen : {true, false}) {
                        // For these ends the flag does not change the form, so the same form would
                        // be tried twice.
                        if (notForeseen && end != ForetoldEnd::Kind::cannotTell) {
                            continue;
                        }
                        // A new map for each try keeps values of a failed form from being taken
                        // for values of this line.
                        Fields fields;
                        if (!form::read(summaryForm(notes, opposed, bound, end, notForeseen), line,
                                        fields)) {
                            continue;
                        }
                        CheckSummary summary;
                        summary.entries = numberOf(fields, "entries");
                        summary.failures = numberOf(fields, "failures");
                        summary.traps = numberOf(fields, "traps");
                        // Left unset when the line has no such part, so "not told" stays different
                        // from a told number.
                        if (notes) {
                            summary.notes = numberOf(fields, "notes");
                        }
                        summary.junctions = numberOf(fields, "junctions");
                        if (opposed) {
                            summary.opposed = numberOf(fields, "opposed");
                        }
                        summary.touches = numberOf(fields, "touches");
                        // These totals are read as 64-bit numbers, unlike the counts above that go
                        // through `numberOf`.
                        summary.nearMisses = std::stoll(fields.at("nearMisses"));
                        summary.recordsNotWritten = std::stoll(fields.at("notWritten"));
                        summary.reversedTracks = std::stoll(fields.at("reversed"));
                        summary.rings = std::stoll(fields.at("rings"));
                        // Known from the wording that matched, not from a field.
                        summary.nearSearchStopped = bound;
                        summary.end.kind = end;
                        // A summary tells an entry only for a stop or for an end that cannot be
                        // told, and a status for the ends other than `cannotTell`. What a line
                        // does not tell keeps the struct's default.
                        if (end != ForetoldEnd::Kind::normalEnd &&
                            end != ForetoldEnd::Kind::beforeFirstEntry) {
                            summary.end.entry = numberOf(fields, "entry");
                        }
                        if (end != ForetoldEnd::Kind::cannotTell) {
                            summary.end.status = numberOf(fields, "status");
                        } else {
                            summary.end.what = fields.at("what");
                            summary.end.notForeseen =
                                notForeseen ? numberOf(fields, "notForeseen") : 0;
                        }
                        return summary;
                    }
                }
            }
        }
    }
    return std::nullopt;
}

// Both wordings end in the level the search stopped in; only the middle part differs.
// `nearStopLine` and `readNearStop` build the form here, so they cannot drift apart.
std::vector<Piece> nearStopForm(bool anyComplete) {
    return joined({form::kNearStop,
                   anyComplete ? form::Form(form::kNearStopComplete)
                               : form::Form(form::kNearStopNoneComplete),
                   form::kNearStopLevel});
}

std::optional<CheckEntryLine> readEntryLine(const std::string& line) {
    struct Shape {
        std::vector<Piece> pieces;
        bool counts;
        bool afterStop;
    };
    // The order decides the result: `kEntryWhat` is free text that would also take counts and the
    // words after a stop. Shapes with counts therefore come before those without, and each shape
    // with `kAfterStop` before the same shape without it. The table is static because joining the
    // pieces allocates and this runs for nearly each line of a check.
    static const Shape kShapes[] = {
        {joined({form::kCheckEntry, form::kEntryCounts, form::kEntryCountsThen, form::kAfterStop}),
         true, true},
        {joined({form::kCheckEntry, form::kEntryCounts, form::kEntryCountsThen}), true, false},
        {joined({form::kCheckEntry, form::kEntryCounts, form::kAfterStop}), true, true},
        {joined({form::kCheckEntry, form::kEntryCounts}), true, false},
        {joined({form::kCheckEntry, kEntryWhat, form::kAfterStop}), false, true},
        {joined({form::kCheckEntry, kEntryWhat}), false, false},
    };
    for (const Shape& shape : kShapes) {
        Fields fields;
        if (!form::read(shape.pieces, line, fields)) {
            continue;
        }
        CheckEntryLine entry;
        entry.line = line;
        entry.entry = numberOf(fields, "entry");
        entry.name = fields.at("name");
        if (shape.counts) {
            // The values are given by position, in the order tracks, maxPoints, chains, output.
            entry.counts = EntryCounts{numberOf(fields, "tracks"), numberOf(fields, "maxPoints"),
                                       numberOf(fields, "chains"), fields.at("output")};
        }
        // `what` is the line without its start and without the words after a stop. Their lengths
        // come from writing both again from the fields just read: if the start takes 20 characters
        // and the tail 15 of a 60-character line, `what` is characters 20 to 44. This holds
        // because these forms write back at the length they were read.
        std::size_t whatEnd = line.size();
        if (shape.afterStop) {
            entry.afterStopOf = numberOf(fields, "stopEntry");
            whatEnd -= form::written(form::kAfterStop, fields).size();
        }
        const std::size_t whatStart = form::written(form::kCheckEntry, fields).size();
        // Cut from the line itself, so it also keeps the counts and any words after them, which
        // have no field of their own.
        entry.what = line.substr(whatStart, whatEnd - whatStart);
        return entry;
    }
    return std::nullopt;
}

// Two forms written one after the other, the second chosen by whether there is one record or more.
// `readKinds` has to choose by the same test.
std::string ignoredKindText(const IgnoredKind& kind) {
    Fields fields = {
        {"count", decimal(kind.count)}, {"kind", kind.kind}, {"line", decimal(kind.firstLine)}};
    return form::written(form::kIgnoredKind, fields) +
           form::written(
               kind.count == 1 ? form::Form(form::kLineOfOne) : form::Form(form::kLineOfMany),
               fields);
}

// The kinds of an ignored line: "3 \"T  S\" (first at line 7), 1 blank (line 12) and 2 more
// kinds". A kind's quoted columns may hold ", " themselves: each kind is read up to the end of
// its line number.
bool readKinds(std::string_view text, IgnoredLine& ignored) {
    // Each turn removes one kind from the front. Empty text is a list with no kinds and succeeds;
    // after false, `ignored` may be partly filled and must be dropped.
    while (!text.empty()) {
        // Only after a first kind can there be a separator or the closing count of more kinds. The
        // closing form must fit all the text left, so it is taken only at the very end.
        if (!ignored.kinds.empty()) {
            Fields more;
            if (form::read(form::kMoreKinds, text, more)) {
                ignored.moreKinds = numberOf(more, "more");
                return true;
            }
            if (!text.starts_with(", ")) {
                return false;
            }
            text.remove_prefix(2);
        }
        Fields fields;
        const std::optional<std::size_t> start = form::readStart(form::kIgnoredKind, text, fields);
        if (!start) {
            return false;
        }
        const int count = numberOf(fields, "count");
        text.remove_prefix(*start);
        // The count just read tells which wording follows. Reading into the same map keeps "kind"
        // from the first part and adds "line" to it.
        const std::optional<std::size_t> end = form::readStart(
            count == 1 ? form::Form(form::kLineOfOne) : form::Form(form::kLineOfMany), text,
            fields);
        if (!end) {
            return false;
        }
        text.remove_prefix(*end);
        ignored.kinds.push_back({count, fields.at("kind"), numberOf(fields, "line")});
    }
    return true;
}

std::optional<IgnoredLine> readIgnoredLine(std::string_view line) {
    Fields fields;
    if (!form::read(form::kIgnored, line, fields)) {
        return std::nullopt;
    }
    IgnoredLine ignored{.entry = numberOf(fields, "entry"),
                        .name = fields.at("name"),
                        .records = numberOf(fields, "records"),
                        .kinds = {},
                        .moreKinds = 0};
    // The outer form leaves the kinds as one text field; a list that does not parse makes the line
    // count as no ignored line at all.
    if (!readKinds(fields.at("kinds"), ignored)) {
        return std::nullopt;
    }
    return ignored;
}

std::optional<CutLine> readCutLine(std::string_view line) {
    Fields fields;
    if (form::read(form::kCutOne, line, fields)) {
        // The wording for one record is matched by its own form, so the count is supplied here for
        // `numberOf` to find below.
        fields["records"] = "1";
    } else if (!form::read(form::kCutMany, line, fields)) {
        return std::nullopt;
    }
    return CutLine{.entry = numberOf(fields, "entry"),
                   .name = fields.at("name"),
                   .records = numberOf(fields, "records"),
                   .firstLine = numberOf(fields, "line"),
                   .firstColumns = numberOf(fields, "columns")};
}

// "2 (line 9), 5 (line 20) and 3 more".
std::string reversedTracksText(const ReversedLine& reversed) {
    // Lists the tracks in the order given. With no tracks and nothing more, the text is empty.
    std::string text;
    for (const auto& [track, line] : reversed.tracks) {
        text += (text.empty() ? "" : ", ") + decimal(track) + " (line " + decimal(line) + ")";
    }
    if (reversed.more > 0) {
        text += " and " + decimal(reversed.more) + " more";
    }
    return text;
}

std::optional<ReversedLine> readReversedLine(std::string_view line) {
    Fields fields;
    if (!form::read(form::kReversed, line, fields)) {
        return std::nullopt;
    }
    ReversedLine reversed{.entry = numberOf(fields, "entry"),
                          .name = fields.at("name"),
                          .count = numberOf(fields, "count"),
                          .tracks = {},
                          .more = 0};
    std::string_view text = fields.at("tracks");
    if (const std::size_t more = text.find(" and "); more != std::string_view::npos) {
        reversed.more = std::stoi(std::string(text.substr(more + 5)));
        text = text.substr(0, more);
    }
    while (!text.empty()) {
        const std::size_t open = text.find(" (line ");
        const std::size_t close = text.find(')');
        if (open == std::string_view::npos || close == std::string_view::npos) {
            return std::nullopt;
        }
        reversed.tracks.emplace_back(
            std::stoi(std::string(text.substr(0, open))),
            std::stoi(std::string(text.substr(open + 7, close - open - 7))));
        // Skips the closing bracket, the comma and the blank. The last track has no comma and
        // blank after it, and removing more than the view holds is undefined, hence the minimum.
        text.remove_prefix(std::min(text.size(), close + 3));
    }
    return reversed;
}

// ", ring: +3 (line 13 \"A\"), -2 (line 9 \"B\") and 4 more"; ": no track" for none.
std::string chainRest(const ChainLine& chain) {
    std::string text = chain.ring ? ", ring: " : ": ";
    // With no members, `more` is not looked at.
    if (chain.members.empty()) {
        return text + "no track";
    }
    bool first = true;
    for (const ChainMember& member : chain.members) {
        // The sign is written apart from the number because std::to_string gives no plus; the
        // magnitude follows from std::abs.
        text += std::string(first ? "" : ", ") + (member.member > 0 ? "+" : "-") +
                decimal(std::abs(member.member)) + " (line " + decimal(member.line) + " \"" +
                member.title + "\")";
        first = false;
    }
    if (chain.more > 0) {
        text += " and " + decimal(chain.more) + " more";
    }
    return text;
}

// The members of a chain line. A title may hold anything but a double quote, which the tool
// shows in hex: each member is read up to its title's closing quote.
bool readMembers(std::string_view text, ChainLine& chain) {
    // Success with `members` left empty, which `chainRest` turns into the same words again.
    if (text == "no track") {
        return true;
    }
    while (!text.empty()) {
        if (!chain.members.empty()) {
            // The text here starts right after a member's closing bracket, so a title holding "
            // and " cannot be mistaken for the end of the list. The two phrases have 5 characters
            // each: " and 4 more" has 11, which leaves 1 for the number.
            if (text.starts_with(" and ") && text.ends_with(" more")) {
                chain.more = std::stoi(std::string(text.substr(5, text.size() - 10)));
                return true;
            }
            if (!text.starts_with(", ")) {
                return false;
            }
            text.remove_prefix(2);
        }
        const int sign = text.starts_with("-") ? -1 : 1;
        const std::size_t open = text.find(" (line ");
        const std::size_t quote = text.find('"');
        // The quote must be known to exist before the search goes on from quote + 1, which would
        // wrap to 0 for npos and start over at the front.
        const std::size_t close =
            quote == std::string_view::npos ? std::string_view::npos : text.find("\")", quote + 1);
        if (open == std::string_view::npos || close == std::string_view::npos) {
            return false;
        }
        chain.members.push_back(
            {sign * std::stoi(std::string(text.substr(1, open - 1))),
             std::stoi(std::string(text.substr(open + 7, quote - 1 - open - 7))),
             std::string(text.substr(quote + 1, close - quote - 1))});
        text.remove_prefix(close + 2);
    }
    return true;
}

std::optional<ChainLine> readChainLine(std::string_view line) {
    Fields fields;
    if (!form::read(form::kChain, line, fields)) {
        return std::nullopt;
    }
    ChainLine chain{.entry = numberOf(fields, "entry"),
                    .name = fields.at("name"),
                    .number = numberOf(fields, "number"),
                    .chains = numberOf(fields, "chains"),
                    .points = numberOf(fields, "points"),
                    .ring = false,
                    .members = {},
                    .more = 0};
    std::string_view rest = fields.at("rest");
    // What follows the points is one text field in the form, so whether the chain is a ring is
    // told here by how that field begins. The 8 and the 2 are the lengths of the two openings.
    if (rest.starts_with(", ring: ")) {
        chain.ring = true;
        rest.remove_prefix(8);
    } else if (rest.starts_with(": ")) {
        rest.remove_prefix(2);
    } else {
        return std::nullopt;
    }
    if (!readMembers(rest, chain)) {
        return std::nullopt;
    }
    return chain;
}

}  // namespace

// Like the other stream operators below, this is for GoogleTest, which prints a value with it when
// an expectation fails; the line itself says more than the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ChainLine& chain) {
    return out << chainLine(chain);
}

// Inverse of `readChainLine`; the ring mark, the members and the count of more go together into
// the field "rest".
std::string chainLine(const ChainLine& chain) {
    return form::written(form::kChain, {{"entry", decimal(chain.entry)},
                                        {"name", chain.name},
                                        {"number", decimal(chain.number)},
                                        {"chains", decimal(chain.chains)},
                                        {"points", decimal(chain.points)},
                                        {"rest", chainRest(chain)}});
}

std::ostream& operator<<(std::ostream& out, const ReversedLine& reversed) {
    return out << reversedLine(reversed);
}

// `count` is written as given and is not checked against the number of tracks listed plus `more`,
// so a test can state each of them by itself.
std::string reversedLine(const ReversedLine& reversed) {
    return form::written(form::kReversed, {{"entry", decimal(reversed.entry)},
                                           {"name", reversed.name},
                                           {"count", decimal(reversed.count)},
                                           {"tracks", reversedTracksText(reversed)}});
}

std::ostream& operator<<(std::ostream& out, const IgnoredKind& kind) {
    return out << ignoredKindText(kind);
}

std::ostream& operator<<(std::ostream& out, const IgnoredLine& ignored) {
    return out << ignoredLine(ignored);
}

std::string ignoredLine(const IgnoredLine& ignored) {
    std::string kinds;
    for (const IgnoredKind& kind : ignored.kinds) {
        // The comma goes before each kind but the first. `kMoreKinds` gets none, as that form is
        // read directly after a kind and so carries its own joining words.
        kinds += (kinds.empty() ? "" : ", ") + ignoredKindText(kind);
    }
    if (ignored.moreKinds > 0) {
        kinds += form::written(form::kMoreKinds, {{"more", decimal(ignored.moreKinds)}});
    }
    return form::written(form::kIgnored, {{"entry", decimal(ignored.entry)},
                                          {"name", ignored.name},
                                          {"records", decimal(ignored.records)},
                                          {"kinds", kinds}});
}

std::ostream& operator<<(std::ostream& out, const CutLine& cut) {
    return out << cutLine(cut);
}

std::string cutLine(const CutLine& cut) {
    // The same single-record choice that `readCutLine` undoes. "records" is passed either way, and
    // a form that does not name it ignores it.
    return form::written(cut.records == 1 ? form::Form(form::kCutOne) : form::Form(form::kCutMany),
                         {{"entry", decimal(cut.entry)},
                          {"name", cut.name},
                          {"records", decimal(cut.records)},
                          {"line", decimal(cut.firstLine)},
                          {"columns", decimal(cut.firstColumns)}});
}

std::string runNameField(std::string_view listName) {
    return form::written(form::kRunName, {{"name", std::string(listName)}});
}

std::string runCounts(int tracks, int maxPoints) {
    return form::written(form::kRunCounts,
                         {{"tracks", decimal(tracks)}, {"maxPoints", decimal(maxPoints)}});
}

std::string runOutputLine(std::string_view outputName) {
    return form::written(form::kRunOutput, {{"output", std::string(outputName)}});
}

// The console text of one entry of a run, in the order `readRunConsole` takes it apart: progress
// line, name and counts on one line, then the output line. `kProgressLine` is used as it is, with
// no line end added.
std::string entryLines(std::string_view listName, int tracks, int maxPoints,
                       std::string_view outputName) {
    return std::string(kProgressLine) + runNameField(listName) + runCounts(tracks, maxPoints) +
           std::string(kLineEnd) + runOutputLine(outputName) + std::string(kLineEnd);
}

// Puts a line end after the last line too, so no lines give empty text and one empty line gives a
// single line end.
std::string consoleText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += kLineEnd;
    }
    return text;
}

std::vector<std::string> consoleLines(std::string_view out) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = out.find(kLineEnd); end != std::string_view::npos;
         start = end + kLineEnd.size(), end = out.find(kLineEnd, start)) {
        lines.emplace_back(out.substr(start, end - start));
    }
    // Text after the last line end counts as a line too, so output that was cut short is not lost.
    // The reverse is that a missing final line end cannot be seen in the result.
    if (start < out.size()) {
        lines.emplace_back(out.substr(start));
    }
    return lines;
}

// Cuts the output at each progress line and reads one entry from the part after it. Text before
// the first progress line is skipped, and an entry is added even if its part breaks off, with the
// fields that were not reached left at their defaults.
std::vector<RunEntry> readRunConsole(std::string_view out) {
    std::vector<RunEntry> entries;
    for (std::size_t at = out.find(kProgressLine); at != std::string_view::npos;) {
        const std::size_t start = at + kProgressLine.size();
        // Moves on to the next progress line before the part is read, so the `continue`s below
        // cannot repeat an entry. For the last part npos is passed on as the length, which takes
        // the rest of the text.
        at = out.find(kProgressLine, start);
        std::string_view part = out.substr(start, at == std::string_view::npos ? at : at - start);
        RunEntry& entry = entries.emplace_back();
        Fields name;
        const std::optional<std::size_t> nameEnd = form::readStart(form::kRunName, part, name);
        if (!nameEnd) {
            // With no complete name field, the raw part is kept so that a test can show what was
            // printed there.
            entry.nameField = part;
            continue;
        }
        entry.nameField = name.at("name");
        part.remove_prefix(*nameEnd);
        Fields counts;
        const std::optional<std::size_t> countsEnd =
            form::readStart(form::kRunCounts, part, counts);
        // Counts are accepted only with a line end right behind them; otherwise the entry keeps
        // its name alone.
        if (!countsEnd || !part.substr(*countsEnd).starts_with(kLineEnd)) {
            continue;
        }
        entry.tracks = numberOf(counts, "tracks");
        entry.maxPoints = numberOf(counts, "maxPoints");
        part.remove_prefix(*countsEnd + kLineEnd.size());
        Fields output;
        if (form::readStart(form::kRunOutput, part, output)) {
            entry.outputField = output.at("output");
        }
    }
    return entries;
}

std::ostream& operator<<(std::ostream& out, const EntryCounts& counts) {
    return out << entryCounts(counts);
}

std::string entryCounts(const EntryCounts& counts) {
    return form::written(form::kEntryCounts, countFields(counts));
}

// `what` goes in unchanged after the start of the line, so a caller can pass counts, other words,
// or either of them with the text of `afterStop` added.
std::string checkEntryLine(int entry, std::string_view name, std::string_view what) {
    return form::written(form::kCheckEntry,
                         {{"entry", decimal(entry)}, {"name", std::string(name)}}) +
           std::string(what);
}

std::string checkEntryLine(int entry, std::string_view name, const EntryCounts& counts) {
    return checkEntryLine(entry, name, entryCounts(counts));
}

// Not a line but the tail of an entry's line; `readEntryLine` takes it off again.
std::string afterStop(int stopEntry) {
    return form::written(form::kAfterStop, {{"stopEntry", decimal(stopEntry)}});
}

std::string listLine(std::string_view what) {
    // Written from an empty map, which works only while this form has no fields; a field added to
    // it would make `valueOf` throw here.
    return form::written(form::kListLine, {}) + std::string(what);
}

std::string trapLine(std::string_view what) {
    return form::written(form::kTrap, {{"what", std::string(what)}});
}

std::string noteLine(int entry, std::string_view outputName) {
    return form::written(form::kNote,
                         {{"entry", decimal(entry)}, {"name", std::string(outputName)}});
}

std::string fileLine(std::string_view name, std::uintmax_t bytes, std::uint32_t crc) {
    // The size is unsigned and may be past the range of long long, so it does not go through
    // `decimal`. The CRC is passed in decimal, as a hex piece expects its value.
    return form::written(form::kFile, {{"name", std::string(name)},
                                       {"bytes", std::to_string(bytes)},
                                       {"crc", std::to_string(crc)}});
}

// A short form for failure messages; the tool's own line comes from `nearStopLine`.
std::ostream& operator<<(std::ostream& out, const NearSearchStop& stop) {
    return out << "{" << stop.comparisons << " comparisons, " << stop.nearMisses
               << " near misses, within " << stop.completeColumns << ": " << stop.completeCount
               << "}";
}

std::string nearStopLine(int entry, std::string_view name, const NearSearchStop& stop) {
    // A level counts as complete when `completeColumns` is above 0. With 3 complete, the line
    // tells level 4 as the one it stopped in; with 0, it uses the other wording and tells level 1,
    // and the complete fields passed here go unused.
    return form::written(nearStopForm(stop.completeColumns > 0),
                         {{"entry", decimal(entry)},
                          {"name", std::string(name)},
                          {"comparisons", decimal(stop.comparisons)},
                          {"nearMisses", decimal(stop.nearMisses)},
                          {"completeColumns", decimal(stop.completeColumns)},
                          {"completeCount", decimal(stop.completeCount)},
                          {"stopLevel", decimal(stop.completeColumns + 1)}});
}

std::optional<NearLine> readNearLine(std::string_view line) {
    Fields fields;
    if (!form::read(form::kNearLine, line, fields)) {
        return std::nullopt;
    }
    return NearLine{numberOf(fields, "entry"),   fields.at("name"), fields.at("a"), fields.at("b"),
                    numberOf(fields, "columns"), fields.at("list")};
}

std::optional<NearSearchStop> readNearStop(std::string_view line) {
    // The wording that matches tells whether a level was complete; if none was, the two complete
    // values stay at their defaults.
    for (const bool anyComplete : {true, false}) {
        Fields fields;
        if (!form::read(nearStopForm(anyComplete), line, fields)) {
            continue;
        }
        NearSearchStop stop;
        stop.comparisons = std::stoll(fields.at("comparisons"));
        stop.nearMisses = std::stoll(fields.at("nearMisses"));
        if (anyComplete) {
            stop.completeColumns = numberOf(fields, "completeColumns");
            stop.completeCount = std::stoll(fields.at("completeCount"));
        }
        // The level it stopped in is the one after the last complete one.
        if (numberOf(fields, "stopLevel") != stop.completeColumns + 1) {
            // A line that tells, say, 3 complete columns and a stop in level 5 contradicts itself
            // and is refused outright, without trying the other wording.
            return std::nullopt;
        }
        return stop;
    }
    return std::nullopt;
}

// This and the next two build the end a test expects, setting just the members that belong to its
// kind and leaving the others at their defaults.
ForetoldEnd endsBeforeFirstEntry(int status) {
    return {.kind = ForetoldEnd::Kind::beforeFirstEntry, .status = status};
}

ForetoldEnd stopsAt(int entry, int status) {
    return {.kind = ForetoldEnd::Kind::stopAtEntry, .entry = entry, .status = status};
}

// Has no exit status to give. `entry` is the one past which the check cannot tell how a run goes
// on.
ForetoldEnd cannotTell(std::string what, int entry, int notForeseen) {
    return {.kind = ForetoldEnd::Kind::cannotTell,
            .entry = entry,
            .what = std::move(what),
            .notForeseen = notForeseen};
}

// Words for failure messages only; the summary line's wording comes from the forms in
// `summaryForm`.
std::ostream& operator<<(std::ostream& out, const ForetoldEnd& end) {
    switch (end.kind) {
        case ForetoldEnd::Kind::normalEnd:
            return out << "ends with exit status " << end.status;
        case ForetoldEnd::Kind::beforeFirstEntry:
            return out << "ends before its first entry with exit status " << end.status;
        case ForetoldEnd::Kind::stopAtEntry:
            return out << "stops at entry " << end.entry << " with exit status " << end.status;
        case ForetoldEnd::Kind::cannotTell:
            return out << "cannot be told past entry " << end.entry << " (" << end.what << ", "
                       << end.notForeseen << " entries not foreseen)";
    }
    return out;
}

std::string checkSummary(const CheckSummary& summary) {
    // The form and the fields are made from the same summary, so each optional part is asked for
    // exactly when its value is there. A `notForeseen` of 0 leaves its part out, and `readSummary`
    // gives 0 back for such a line.
    return form::written(
        summaryForm(summary.notes.has_value(), summary.opposed.has_value(),
                    summary.nearSearchStopped, summary.end.kind, summary.end.notForeseen > 0),
        summaryFields(summary));
}

// Keeps the order of the console and gives back the whole lines; an entry without a line gives an
// empty list.
std::vector<std::string> CheckConsole::linesOfEntry(int entry) const {
    std::vector<std::string> found;
    for (const CheckEntryLine& line : entries) {
        if (line.entry == entry) {
            found.push_back(line.line);
        }
    }
    return found;
}

std::vector<std::string> CheckConsole::fileLines() const {
    std::vector<std::string> found;
    for (const FileLine& file : files) {
        found.push_back(file.line);
    }
    return found;
}

// Sorts each line into the list of the first reader that accepts it. A line no reader knows raises
// no error and stays in `lines` alone, so a test for unexpected output must look there.
CheckConsole readCheckConsole(std::string_view out) {
    CheckConsole console;
    console.lines = consoleLines(out);
    for (std::size_t at = 0; at < console.lines.size(); ++at) {
        const std::string& line = console.lines[at];
        // Shared by the tries on this line. A failed one may leave values in it, which does no
        // harm: a form that matches writes its own fields again, and only those are read.
        Fields fields;
        // A summary is looked for on the last line only. If that line is none, `summary` stays
        // empty and the line goes through the other readers like the rest.
        if (at + 1 == console.lines.size()) {
            console.summary = readSummary(line);
            if (console.summary) {
                continue;
            }
        }
        // The order of these tests is part of the result: a line that fits two forms goes to the
        // earlier one, so loosening a form or moving a test can shift lines from one list to
        // another.
        if (std::optional<CheckEntryLine> entry = readEntryLine(line)) {
            console.entries.push_back(std::move(*entry));
        } else if (const auto listEnd = form::readStart(form::kListLine, line, fields)) {
            // Keeps only the words after the start of the line; if there were several such lines,
            // the last would stand.
            console.list = line.substr(*listEnd);
        } else if (form::read(form::kTrap, line, fields)) {
            console.traps.push_back(line);
        } else if (form::read(form::kNote, line, fields)) {
            console.notes.push_back(line);
        } else if (std::optional<IgnoredLine> ignored = readIgnoredLine(line)) {
            console.ignored.push_back(std::move(*ignored));
        } else if (std::optional<ChainLine> chain = readChainLine(line)) {
            console.chains.push_back(std::move(*chain));
        } else if (std::optional<ReversedLine> reversed = readReversedLine(line)) {
            console.reversed.push_back(std::move(*reversed));
        } else if (std::optional<CutLine> cut = readCutLine(line)) {
            console.cuts.push_back(std::move(*cut));
        } else if (form::read(form::kFile, line, fields)) {
            // The CRC is in the map as decimal text, whatever its look on the line. It is read as
            // unsigned long, which has at least 32 bits, and then narrowed.
            console.files.push_back({line, fields.at("name"), std::stoull(fields.at("bytes")),
                                     static_cast<std::uint32_t>(std::stoul(fields.at("crc")))});
        }
    }
    return console;
}

}  // namespace kestro::testing
