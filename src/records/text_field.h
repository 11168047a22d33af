// Fixed-width text fields: the columns of list names, titles and track file records.
//
// A field is a run of bytes, one byte per column, column 1 first. Bytes are taken as they
// are: no character-set conversion, no tab expansion, no case folding.
#pragma once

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
int indexOf(std::string_view field, char c);

// Moves `source` into `destination` from its first column on: a shorter source is followed by
// blanks up to the end of the destination, a longer one is cut to the destination's width.
// An empty destination is left alone; nothing outside it is touched.
void moveText(std::span<char> destination, std::string_view source);

// Moves `source` into columns first..last (counted from 1) of `field`. When last < first the
// range is empty and nothing happens.
void moveText(std::span<char> field, int first, int last, std::string_view source);

// Byte-for-byte equality; the shorter field counts as padded with blanks to the longer width.
bool textEqual(std::string_view a, std::string_view b);

}  // namespace kestro
