/*
 * Sorts a track file's records into classes as the reader tells them, and afterwards sums up those
 * a run does not write. recordRead only appends to tables sized in the constructor: lines and
 * titles by track number, lines by point, and a key and line for each unwritten record. The
 * sorting waits for ignored(), which groups equal keys into kinds and lets offer pick the ones to
 * show. Call clear() before each further file, since the counters run on from record to record.
 */
#include "app/record_account.h"

#include <algorithm>

#include "records/text_field.h"

namespace kestro::check {
namespace {

constexpr int kShapeShift = 32;
constexpr int kPointLikeColumns = 4;

bool isBlank(std::string_view record) {
    return record.find_first_not_of(' ') == std::string_view::npos;
}

// The shape of a record a run does not write, and the columns that tell its kind. A short
// record is read blank-padded, as a run reads it: "T" and "T   " are one kind.
std::uint64_t keyOf(RecordClass kind, std::string_view record) {
    // A point before the first track is one kind whatever its text. The blank test must come
    // before front(), which needs at least one character: an empty record counts as blank.
    NotWrittenShape shape = NotWrittenShape::firstColumn;
    std::size_t columns = 1;
    if (kind == RecordClass::pointBeforeTrack) {
        shape = NotWrittenShape::pointBeforeTrack;
        columns = 0;
    } else if (isBlank(record)) {
        shape = NotWrittenShape::blank;
        columns = 0;
    } else if (record.front() == 'T' || record.front() == 't') {
        shape = NotWrittenShape::pointLike;
        columns = kPointLikeColumns;
    }
    // The shape fills the bits from 32 up and the columns the four bytes below, column 1 lowest:
    // "T 12" gives 0x32312054 there, and "T" gives 0x20202054.
    std::uint64_t key = static_cast<std::uint64_t>(shape) << kShapeShift;
    for (std::size_t at = 0; at < columns; ++at) {
        const char c = at < record.size() ? record[at] : ' ';
        // Going through unsigned char keeps a byte above 127 from spreading its sign into the
        // shape bits.
        key |= std::uint64_t{static_cast<unsigned char>(c)} << (8 * at);
    }
    return key;
}

// Undoes keyOf. A column the key left out comes back as a zero byte, not as a blank.
NotWrittenKind kindOf(std::uint64_t key, int count, int firstLine) {
    NotWrittenKind kind{};
    kind.shape = static_cast<NotWrittenShape>(key >> kShapeShift);
    for (std::size_t at = 0; at < sizeof kind.columns; ++at) {
        kind.columns[at] = static_cast<char>((key >> (8 * at)) & 0xFFU);
    }
    kind.count = count;
    kind.firstLine = firstLine;
    return kind;
}

// More records first; of as many, the one met first.
bool toldBefore(const NotWrittenKind& a, const NotWrittenKind& b) {
    return a.count != b.count ? a.count > b.count : a.firstLine < b.firstLine;
}

// Keeps `kind` among the fact's shown kinds when it is told before one of them.
void offer(IgnoredFact& fact, const NotWrittenKind& kind) {
    // Counted before the early return, so the totals also cover kinds that are not shown.
    ++fact.kindCount;
    fact.records += kind.count;
    int at = fact.shownCount;
    if (at == kShownKinds) {
        if (!toldBefore(kind, fact.shown[kShownKinds - 1])) {
            return;
        }
        // The last shown kind gives way. If counts 9, 4 and 2 filled the list, an offered 5 would
        // move the 4 over the 2 and take second place.
        --at;
    } else {
        ++fact.shownCount;
    }
    for (; at > 0 && toldBefore(kind, fact.shown[at - 1]); --at) {
        fact.shown[at] = fact.shown[at - 1];
    }
    fact.shown[at] = kind;
}

}  // namespace

// The tables start uninitialised, so an entry may be read only after recordRead has written it.
// Those indexed by track number have one slot more because tracks count from 1.
RecordAccount::RecordAccount()
    : notWritten_(std::make_unique_for_overwrite<NotWritten[]>(kRecordLimit)),
      trackLines_(std::make_unique_for_overwrite<std::int32_t[]>(kTrackCapacity + 1)),
      pointLines_(std::make_unique_for_overwrite<std::int32_t[]>(kRecordLimit)),
      titles_(
          std::make_unique_for_overwrite<char[]>(std::size_t{kTrackCapacity + 1} * kTitleColumns)),
      titleLengths_(std::make_unique_for_overwrite<std::uint8_t[]>(kTrackCapacity + 1)) {}

void RecordAccount::clear() {
    notWrittenCount_ = 0;
    tracks_ = 0;
    points_ = 0;
    std::fill(std::begin(classCounts_), std::end(classCounts_), 0);
    cut_ = CutFact{};
}

void RecordAccount::recordRead(int line, RecordClass kind, std::string_view record) {
    ++classCounts_[static_cast<int>(kind)];
    switch (kind) {
        case RecordClass::headerItem:
            break;
        case RecordClass::trackStart:
            // The reader stops at the file's 2000th "H" record, after telling it.
            if (tracks_ < kTrackCapacity) {
                trackLines_[++tracks_] = line;
                keepTitle(tracks_, record);
            }
            break;
        case RecordClass::point:
            // Stored from index 0 in reading order, which pointLine relies on when it turns a
            // track and point into a pool index.
            pointLines_[points_++] = line;
            if (record.size() > static_cast<std::size_t>(kRecordColumns) &&
                !isBlank(record.substr(kRecordColumns))) {
                if (cut_.records++ == 0) {
                    cut_.firstLine = line;
                    cut_.firstColumns = static_cast<int>(record.size());
                }
            }
            break;
        case RecordClass::pointBeforeTrack:
        case RecordClass::passedOver:
            notWritten(line, kind, record);
            break;
    }
}

void RecordAccount::keepTitle(int t, std::string_view record) {
    std::string_view text = record.substr(1, kRecordColumns - 1);
    const std::size_t start = text.find_first_not_of(' ');
    text = start == std::string_view::npos ? std::string_view() : text.substr(start);
    text = text.substr(0, text.find_last_not_of(' ') + 1);
    text = text.substr(0, kTitleColumns);
    text.copy(titles_.get() + static_cast<std::size_t>(t) * kTitleColumns, text.size());
    titleLengths_[t] = static_cast<std::uint8_t>(text.size());
}

void RecordAccount::notWritten(int line, RecordClass kind, std::string_view record) {
    notWritten_[notWrittenCount_++] = {keyOf(kind, record), line};
}

IgnoredFact RecordAccount::ignored() {
    NotWritten* const begin = notWritten_.get();
    NotWritten* const end = begin + notWrittenCount_;
    // By kind, and within a kind by line: the first of each group is the first met.
    std::sort(begin, end, [](const NotWritten& a, const NotWritten& b) {
        return a.key != b.key ? a.key < b.key : a.line < b.line;
    });
    IgnoredFact fact;
    for (const NotWritten* group = begin; group != end;) {
        const NotWritten* next = group;
        while (next != end && next->key == group->key) {
            ++next;
        }
        offer(fact, kindOf(group->key, static_cast<int>(next - group), group->line));
        group = next;
    }
    return fact;
}

}  // namespace kestro::check
