#include "app/check_findings.h"

#include <cstdint>
#include <span>
#include <string_view>

#include "app/console_line.h"
#include "records/text_field.h"
#include "tracks/findings.h"

namespace kestro::check {
namespace {

// A near line lists the differing columns up to this many characters, then ", ...".
constexpr std::size_t kColumnListWidth = 80;

const PointRecord& recordOf(const TrackSet& tracks, TrackEnd end) {
    return end.last ? tracks.point(end.track, tracks.pointCount[end.track])
                    : tracks.point(end.track, 1);
}

void appendName(ConsoleLine& line, TrackEnd end) {
    line << (end.last ? "last of " : "first of ") << static_cast<int>(end.track);
}

// "last of 2 (line 11)": the end, and the line of its point record in the track file, where an
// editor's "go to line" lands on the record to mend.
void appendEnd(ConsoleLine& line, TrackEnd end, int recordLine) {
    appendName(line, end);
    line << " (line " << recordLine << ")";
}

// A byte of a column as a reader can tell it apart: printable ASCII as itself, a blank and a tab
// by name, anything else in hex. Writes at most 6 characters.
std::string_view visibleByte(char byte, char (&room)[6]) {
    const auto value = static_cast<unsigned char>(byte);
    if (value > 0x20 && value < 0x7F) {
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
    room[2] = kHex[value >> 4];
    room[3] = kHex[value & 0xF];
    room[4] = '>';
    return {room, 5};
}

// "7: <sp>/<tab>, 9: a/b": each column with a's byte, then b's; stops before the column that
// would take the list past kColumnListWidth characters, and then ends with ", ...".
void appendColumns(ConsoleLine& line, const PointRecord& a, const PointRecord& b,
                   std::span<const std::uint8_t> columns) {
    std::size_t width = 0;
    for (const std::uint8_t column : columns) {
        char aRoom[6];
        char bRoom[6];
        const std::string_view aByte = visibleByte(a[column - 1], aRoom);
        const std::string_view bByte = visibleByte(b[column - 1], bRoom);
        const std::size_t separator = width == 0 ? 0 : 2;
        const std::size_t digits = column >= 100 ? 3 : column >= 10 ? 2 : 1;
        const std::size_t item = digits + 2 + aByte.size() + 1 + bByte.size();
        if (width + separator + item > kColumnListWidth) {
            line << ", ...";
            return;
        }
        if (separator != 0) {
            line << ", ";
        }
        line << static_cast<int>(column) << ": " << aByte << "/" << bByte;
        width += separator + item;
    }
}

// Prints the findings of one entry as the search hands them over, and tallies them.
class FindingPrinter final : public FindingSink {
  public:
    FindingPrinter(CheckTables& check, const TrackSet& tracks, int number)
        : check_(check), tracks_(tracks), number_(number) {}

    // "a run joins last of 1 and first of 2, first of 3 starts chain 2": each joint once, at
    // the exit point of the member before it, then the ends that start or end a chain.
    void appendJoins(std::span<const TrackEnd> ends) {
        bool first = true;
        for (const bool joins : {true, false}) {
            for (const TrackEnd end : ends) {
                EndRole roles[2];
                const int count = rolesOf(check_.writtenChains, tracks_, end, roles);
                for (int at = 0; at < count; ++at) {
                    const EndRole& role = roles[at];
                    if ((role.kind == EndRole::Kind::joined) != joins || (joins && !role.atExit)) {
                        continue;
                    }
                    line_ << (first ? "" : ", ");
                    first = false;
                    appendRole(end, role);
                }
            }
        }
    }

    void appendRole(TrackEnd end, const EndRole& role) {
        switch (role.kind) {
            case EndRole::Kind::joined:
                line_ << "a run joins ";
                appendName(line_, end);
                line_ << " and ";
                appendName(line_, role.other);
                break;
            case EndRole::Kind::startsChain:
                appendName(line_, end);
                line_ << " starts chain " << role.chain;
                break;
            case EndRole::Kind::endsChain:
                appendName(line_, end);
                line_ << " ends chain " << role.chain;
                break;
        }
    }

    void appendEndOf(TrackEnd end) {
        const int t = end.track;
        appendEnd(line_, end,
                  check_.account.pointLine(tracks_, t, end.last ? tracks_.pointCount[t] : 1));
    }

    void junction(std::span<const TrackEnd> ends) override {
        if (!startLine(FindingKind::junction)) {
            return;
        }
        line_ << static_cast<int>(ends.size()) << " track ends meet at one point: ";
        for (std::size_t index = 0; index < ends.size(); ++index) {
            if (index != 0) {
                line_ << ", ";
            }
            appendEndOf(ends[index]);
        }
        line_ << "; ";
        appendJoins(ends);
        line_.end();
    }

    void touch(TrackEnd end, std::int32_t track, std::int32_t point) override {
        if (!startLine(FindingKind::touch)) {
            return;
        }
        appendEndOf(end);
        line_ << " is point " << static_cast<int>(point) << " of track " << static_cast<int>(track)
              << " (line " << check_.account.pointLine(tracks_, track, point) << "), inside it";
        line_.end();
    }

    void nearMiss(TrackEnd a, TrackEnd b, std::span<const std::uint8_t> columns) override {
        if (!startLine(FindingKind::nearMiss)) {
            return;
        }
        appendEndOf(a);
        line_ << " and ";
        appendEndOf(b);
        line_ << " differ in ";
        appendCount(line_, static_cast<int>(columns.size()), "column", "columns");
        line_ << ": ";
        appendColumns(line_, recordOf(tracks_, a), recordOf(tracks_, b), columns);
        line_.end();
    }

    void kindEnd(FindingKind kind, std::int64_t count, bool searchStopped) override {
        FindingTally& tally = check_.findings[kind];
        tally.count += count;
        tally.searchStopped = tally.searchStopped || searchStopped;
        const FindingKindName& name = nameOf(kind);
        const std::int64_t more = count - shown_[kind];
        if (searchStopped) {  // only the near-miss search has a bound
            startLine(kind, false);
            line_ << "the search stopped after " << kNearComparisonBound
                  << " comparisons: at least ";
            appendCount(line_, count, name.one, name.many);
            line_.end();
        } else if (more > 0) {
            startLine(kind, false);
            line_ << more << " more " << (more == 1 ? name.one : name.many);
            line_.end();
        }
    }

  private:
    // Starts a line of `kind` ("near: entry 3 valley.trk: "); false, and no line, when the
    // kind's kShownFindings lines are out already.
    bool startLine(FindingKind kind, bool counted = true) {
        if (counted) {
            if (shown_[kind] == kShownFindings) {
                return false;
            }
            ++shown_[kind];
        }
        line_ << nameOf(kind).label << ": ";
        appendEntryName(line_, check_, number_);
        line_ << ": ";
        return true;
    }

    CheckTables& check_;
    const TrackSet& tracks_;
    int number_;
    PerFindingKind<int> shown_;
    ConsoleLine line_;
};

}  // namespace

void printFindings(CheckTables& check, const TrackSet& tracks, int number) {
    FindingPrinter printer(check, tracks, number);
    findFindings(tracks, check.chainEnds, check.nearColumns, check.findingTables, printer);
}

}  // namespace kestro::check
