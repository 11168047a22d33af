// Fixed-width text fields: the columns of list names, titles and track file records.
//
// A field is a run of bytes, one byte per column, column 1 first. Bytes are taken as they
// are: no character-set conversion, no tab expansion, no case folding.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace kestro {

inline constexpr int kNameColumns = 80;     // list names, output names, titles
inline constexpr int kRecordColumns = 120;  // track file records

using NameField = std::array<char, kNameColumns>;
using RecordField = std::array<char, kRecordColumns>;

inline std::string_view asText(std::span<const char> field) {
    return {field.data(), field.size()};
}

// The column (1..width) of the first occurrence of `c` in `field`, or 0 when it does not occur.
inline int indexOf(std::string_view field, char c) {
    const std::size_t at = field.find(c);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// Moves `source` into `destination` from its first column on: a shorter source is followed by
// blanks up to the end of the destination, a longer one is cut to the destination's width.
// An empty destination is left alone; nothing outside it is touched.
inline void moveText(std::span<char> destination, std::string_view source) {
    const std::size_t copied = std::min(destination.size(), source.size());
    // copy_n, not memcpy: an empty source may have no bytes behind it at all.
    std::copy_n(source.data(), copied, destination.data());
    std::fill(destination.begin() + static_cast<std::ptrdiff_t>(copied), destination.end(), ' ');
}

// Moves `source` into columns first..last (counted from 1) of `field`. When last < first the
// range is empty and nothing happens.
inline void moveText(std::span<char> field, int first, int last, std::string_view source) {
    if (last < first) {
        return;
    }
    moveText(field.subspan(static_cast<std::size_t>(first - 1),
                           static_cast<std::size_t>(last - first + 1)),
             source);
}

// Byte-for-byte equality; the shorter field counts as padded with blanks to the longer width.
inline bool textEqual(std::string_view a, std::string_view b) {
    const auto allBlank = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
    };
    const std::size_t common = std::min(a.size(), b.size());
    return a.substr(0, common) == b.substr(0, common) && allBlank(a.substr(common)) &&
           allBlank(b.substr(common));
}

}  // namespace kestro
