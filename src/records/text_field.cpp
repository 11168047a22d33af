/*
 * Searches, fills and compares blank-padded text; the column-range move only narrows the field and
 * leaves cutting and padding to the whole-field move.
 */
#include "records/text_field.h"

#include <algorithm>

namespace kestro {

int indexOf(std::string_view field, char c) {
    const std::size_t at = field.find(c);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

void moveText(std::span<char> destination, std::string_view source) {
    const std::size_t copied = std::min(destination.size(), source.size());
    // copy_n, not memcpy: an empty source may have no bytes behind it at all.
    std::copy_n(source.data(), copied, destination.data());
    std::fill(destination.begin() + static_cast<std::ptrdiff_t>(copied), destination.end(), ' ');
}

void moveText(std::span<char> field, int first, int last, std::string_view source) {
    if (last < first) {
        return;
    }
    // Columns 3..5 become offset 2, length 3, so a source "AB" leaves "AB" and one blank there.
    // `first` must be at least 1 and `last` within the field, as subspan requires.
    moveText(field.subspan(static_cast<std::size_t>(first - 1),
                           static_cast<std::size_t>(last - first + 1)),
             source);
}

namespace {

bool allBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

}  // namespace

bool textEqual(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    // At least one of the two rests is empty, which allBlank accepts: "AB" equals "AB  " but not
    // "ABC".
    return a.substr(0, common) == b.substr(0, common) && allBlank(a.substr(common)) &&
           allBlank(b.substr(common));
}

}  // namespace kestro
