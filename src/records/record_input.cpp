/*
 * Cuts records out of a unit's read buffer and copies them, or one item parsed from them, into
 * fixed-width fields. The public readers take the record lock, look up the unit and call
 * takeRecord, which refills the buffer until it holds a whole record. readFreeItem goes through
 * takeRecordBeforeEnd instead, so that the end of the file ends the run and the watch hears of
 * each record. Records are views into the buffer, so what is needed of one must be copied before
 * the next is taken.
 */
#include "records/record_input.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "records/run_end.h"
#include "records/text_field.h"
#include "records/unit_table.h"

namespace kestro {
namespace {

using detail::Unit;
using Lock = detail::RecordGuard;

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kEndOfFileMark = '\x1a';  // Ctrl-Z

// The next record of `unit`, valid until the next call; nullopt at the end of the file.
std::optional<std::string_view> takeRecord(Unit& unit, Lock& lock) {
    if (unit.atEnd) {
        return std::nullopt;
    }
    detail::ReadBuffer& input = unit.input;
    std::string_view record;
    for (;;) {
        const char* start = input.bytes + input.begin;
        // scanned counts from begin the bytes known to hold no line feed, so a long record is not
        // searched again after each refill: with begin 100, end 150 and scanned 30, only the 20
        // bytes from 130 are searched.
        const std::size_t unscanned = input.end - input.begin - input.scanned;
        const void* lineFeed = std::memchr(start + input.scanned, kLineFeed, unscanned);
        if (lineFeed != nullptr) {
            record = {start, static_cast<std::size_t>(static_cast<const char*>(lineFeed) - start)};
            input.begin += record.size() + 1;
            break;
        }
        input.scanned = input.end - input.begin;
        if (!detail::fillReadBuffer(unit, lock)) {
            if (input.end == input.begin) {
                unit.atEnd = true;
                return std::nullopt;
            }
            // The file ends without a line feed: what is left is the last record.
            record = {input.bytes + input.begin, input.end - input.begin};
            input.begin = input.end;
            break;
        }
    }
    // The count belongs to the record just taken; kept, it would make the next search skip bytes.
    input.scanned = 0;
    if (!record.empty() && record.back() == kCarriageReturn) {
        record.remove_suffix(1);
    }
    // Tested after the carriage return is gone, so Ctrl-Z followed by CR LF counts too. Bytes
    // behind the mark are not read, as atEnd stops later calls.
    if (record.size() == 1 && record.front() == kEndOfFileMark) {
        unit.atEnd = true;
        return std::nullopt;
    }
    return record;
}

std::string_view takeRecordBeforeEnd(Unit& unit, Lock& lock, RecordWatch* watch) {
    const std::optional<std::string_view> record = takeRecord(unit, lock);
    if (!record) {
        reportFailure(kEndOfFileDuringRead, unit.number, 0);
    }
    if (watch != nullptr) {
        watch->recordTaken(*record);
    }
    return *record;
}

bool isQuote(char c) {
    return c == '\'' || c == '"';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool endsEmptyRepeat(char c) {
    return c == ' ' || c == '\t' || c == ',';
}

// Collects a value into a 120-column field, counting the bytes that do not fit.
class ValueCollector {
  public:
    ValueCollector(Unit& unit, std::span<char> destination)
        : unit_(unit), destination_(destination) {}

    void add(char c) {
        // Counts bytes beyond the field as well: byte 2049 is still accepted and byte 2050 ends
        // the run, however narrow the field.
        if (++length_ > kFreeItemMaxBytes) {
            reportFailure(kListInputSyntaxError, unit_.number, 0);
        }
        if (length_ <= destination_.size()) {
            destination_[length_ - 1] = c;
        }
    }

    // Blanks the columns after the value; an empty quoted value thus clears the whole field, while
    // a lone comma leaves it alone.
    void finish() {
        if (length_ < destination_.size()) {
            moveText(destination_.subspan(length_), {});
        }
    }

  private:
    Unit& unit_;
    std::span<char> destination_;
    std::size_t length_ = 0;
};

// A quoted value from just after its opening quote to its closing quote; the record break
// inside a quoted value adds nothing to it.
void readQuoted(Unit& unit, Lock& lock, std::string_view record, std::size_t at, char quote,
                std::span<char> destination, RecordWatch* watch) {
    ValueCollector value(unit, destination);
    for (;;) {
        for (; at < record.size(); ++at) {
            if (record[at] != quote) {
                value.add(record[at]);
                continue;
            }
            // Doubled quotes count only within one record: 'it''s' gives it's, but a quote as the
            // record's last byte closes the value.
            if (at + 1 < record.size() && record[at + 1] == quote) {
                value.add(quote);
                ++at;
                continue;
            }
            value.finish();
            return;
        }
        record = takeRecordBeforeEnd(unit, lock, watch);
        at = 0;
    }
}

void readUnquoted(Unit& unit, std::string_view record, std::size_t at,
                  std::span<char> destination) {
    // The length is given because a NUL byte stands among the terminators and would otherwise end
    // the literal early.
    static constexpr std::string_view kTerminators(" \t,/\0", 5);
    // Starts one byte on, so the value has at least one byte; readFreeItem has already dealt with
    // a blank, tab, comma or slash at that place.
    const std::size_t stop = record.find_first_of(kTerminators, at + 1);
    const std::string_view text =
        record.substr(at, stop == std::string_view::npos ? std::string_view::npos : stop - at);
    ValueCollector value(unit, destination);
    for (const char c : text) {
        value.add(c);
    }
    value.finish();
}

}  // namespace

ReadResult readField(int number, std::span<char> destination) {
    bool cutOff = false;
    return readField(number, destination, cutOff);
}

ReadResult readField(int number, std::span<char> destination, bool& cutOff) {
    Lock lock(detail::recordLock());
    Unit& unit = detail::unitEntry(number);
    const std::optional<std::string_view> record = takeRecord(unit, lock);
    if (!record) {
        return ReadResult::endOfFile;
    }
    moveText(destination, *record);
    // Blanks and NUL bytes after the field would be trimmed off a name all the same.
    constexpr std::string_view kTrimmed(" \0", 2);
    // For a field of 4 columns, "name  " is not cut off and "names" is. At the end of the file
    // cutOff keeps its old value.
    cutOff = record->size() > destination.size() &&
             record->find_first_not_of(kTrimmed, destination.size()) != std::string_view::npos;
    return ReadResult::done;
}

ReadResult readFieldAndRecord(int number, std::span<char> destination, std::string_view& record) {
    Lock lock(detail::recordLock());
    Unit& unit = detail::unitEntry(number);
    const std::optional<std::string_view> taken = takeRecord(unit, lock);
    if (!taken) {
        return ReadResult::endOfFile;
    }
    moveText(destination, *taken);
    record = *taken;
    return ReadResult::done;
}

void readFreeItem(int number, std::span<char> destination, RecordWatch* watch) {
    Lock lock(detail::recordLock());
    Unit& unit = detail::unitEntry(number);
    std::string_view record;
    std::size_t at = std::string_view::npos;
    while (at == std::string_view::npos) {
        record = takeRecordBeforeEnd(unit, lock, watch);
        at = record.find_first_not_of(" \t\r");
    }
    const char first = record[at];
    if (first == ',' || first == '/') {
        return;
    }
    if (isQuote(first)) {
        readQuoted(unit, lock, record, at + 1, first, destination, watch);
        return;
    }
    std::size_t afterDigits = at;
    while (afterDigits < record.size() && isDigit(record[afterDigits])) {
        ++afterDigits;
    }
    // A repeat count is passed over, not applied: 3*'ab' reads ab once, 3* and 3*, leave the field
    // as it was, and 3*abc ends the run. Digits without a star, as in 12ab, are read as unquoted
    // text.
    if (afterDigits > at && afterDigits < record.size() && record[afterDigits] == '*') {
        const std::size_t value = afterDigits + 1;
        if (value == record.size() || endsEmptyRepeat(record[value])) {
            return;
        }
        if (isQuote(record[value])) {
            readQuoted(unit, lock, record, value + 1, record[value], destination, watch);
            return;
        }
        reportFailure(kListInputSyntaxError, number, 0);
    }
    readUnquoted(unit, record, at, destination);
}

}  // namespace kestro
