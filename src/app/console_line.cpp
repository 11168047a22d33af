/*
 * Gathers a console record in a fixed buffer and hands it over piece by piece, so a record may be
 * longer than the buffer. When the buffer is full and more text follows, its content goes out
 * without a line end. Ending the record writes what is left and empties the buffer for the next
 * record; text not ended this way stays unwritten. The free functions add quoted text and counts
 * through the line's << operators.
 */
#include "app/console_line.h"

#include <algorithm>

#include "records/record_output.h"
#include "records/units.h"

namespace kestro::check {

// Flushes only when more text is waiting, so a full buffer may stay until the record ends. With
// 5000 bytes and an empty buffer, 4096 go out and 904 stay.
ConsoleLine& ConsoleLine::appendInPieces(std::string_view text) {
    while (!text.empty()) {
        if (text_.length() == sizeof storage_) {
            flush();
        }
        const std::size_t room = sizeof storage_ - text_.length();
        text_.append(text.substr(0, room));
        text.remove_prefix(std::min(room, text.size()));
    }
    return *this;
}

ConsoleLine& ConsoleLine::appendShown(std::string_view text) {
    constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t start = 0; start < text.size();) {
        std::size_t stop = start;
        while (stop < text.size() && !holdsControlByte(text.substr(stop, 1))) {
            ++stop;
        }
        appendInPieces(text.substr(start, stop - start));
        if (stop == text.size()) {
            break;
        }
        const auto value = static_cast<unsigned char>(text[stop]);
        // The array has no terminating zero, hence the length 5 below. The byte 0x1B gives the
        // digits 1 and B: "<x1B>".
        const char hex[] = {'<', 'x', kHex[value >> 4], kHex[value & 0xF], '>'};
        appendInPieces(value == '\t' ? std::string_view("<tab>") : std::string_view(hex, 5));
        start = stop + 1;
    }
    return *this;
}

// Counts of findings summed over a whole list pass any int; an int prints here too.
ConsoleLine& ConsoleLine::operator<<(std::int64_t number) {
    char digits[24];
    char* start = digits + sizeof digits;
    // Negated as unsigned, because the lowest 64-bit value has no positive counterpart in the
    // signed type.
    std::uint64_t magnitude =
        number < 0 ? 0U - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
    // Fills the digits from the last to the first; the body runs at least once, so 0 prints "0".
    do {
        *--start = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (number < 0) {
        *--start = '-';
    }
    return *this << std::string_view(start,
                                     static_cast<std::size_t>(digits + sizeof digits - start));
}

void ConsoleLine::end() {
    // A flush is always followed by more text, so length 0 means that nothing was added to this
    // record.
    if (text_.length() == 0) {
        writeRecord(kConsoleUnit, {});
        return;
    }
    const FormatItem format[] = {literal(text_.view())};
    writeRecord(kConsoleUnit, format);
    text_.setLength(0);
}

void ConsoleLine::endWithLineFeed() {
    // noAdvance() holds back the record's usual line end, leaving the LF as the only one.
    const FormatItem format[] = {literal(text_.view()), literal("\n"), noAdvance()};
    writeRecord(kConsoleUnit, format);
    text_.setLength(0);
}

// A full piece goes out without a line end; the record goes on with the next piece.
void ConsoleLine::flush() {
    const FormatItem format[] = {literal(text_.view()), noAdvance()};
    writeRecord(kConsoleUnit, format);
    text_.setLength(0);
}

void appendQuoted(ConsoleLine& line, std::string_view text) {
    constexpr char kHex[] = "0123456789ABCDEF";
    line << "\"";
    for (std::size_t start = 0; start < text.size();) {
        std::size_t stop = start;
        auto shownAsItself = [](char c) {
            const auto value = static_cast<unsigned char>(c);
            return value >= 0x20 && value < 0x7F && c != '"';
        };
        while (stop < text.size() && shownAsItself(text[stop])) {
            ++stop;
        }
        line << text.substr(start, stop - start);
        if (stop == text.size()) {
            break;
        }
        // Bytes above 0x7F come here too; as a signed char they would be negative and index before
        // kHex.
        const auto value = static_cast<unsigned char>(text[stop]);
        const char hex[] = {'<', 'x', kHex[value >> 4], kHex[value & 0xF], '>'};
        line << (value == '\t' ? std::string_view("<tab>") : std::string_view(hex, 5));
        start = stop + 1;
    }
    line << "\"";
}

// Only 1 takes the singular; 0 gives "0 chains".
void appendCount(ConsoleLine& line, int count, std::string_view one, std::string_view many) {
    line << count << " " << (count == 1 ? one : many);
}

void appendCount(ConsoleLine& line, std::int64_t count, std::string_view one,
                 std::string_view many) {
    line << count << " " << (count == 1 ? one : many);
}

void appendTally(ConsoleLine& line, int count, std::string_view one, std::string_view many) {
    // The widened count selects the 64-bit overload; a plain int would call this function again
    // without end.
    appendTally(line, std::int64_t{count}, one, many);
}

void appendTally(ConsoleLine& line, std::int64_t count, std::string_view one,
                 std::string_view many) {
    if (count == 0) {
        line << "no " << one;
    } else {
        appendCount(line, count, one, many);
    }
}

}  // namespace kestro::check
