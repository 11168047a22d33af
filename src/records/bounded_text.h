// Texts built in place, without allocation: the decimal form of a number, and a text of
// bounded length for failure reports and the call-stack listing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestro {

// The decimal digits of `value` with no leading zeros (0 has none), zeros on the left up to
// `minDigits` digits, and "-" in front of a negative value.
class DecimalText {
  public:
    DecimalText(std::int32_t value, int minDigits) {
        std::uint32_t magnitude =
            value < 0 ? 0U - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
        char* end = digits_ + sizeof digits_;
        char* start = end;
        for (; magnitude != 0; magnitude /= 10) {
            *--start = static_cast<char>('0' + magnitude % 10);
        }
        while (end - start < minDigits && start > digits_ + 1) {
            *--start = '0';
        }
        if (value < 0) {
            *--start = '-';
        }
        text_ = {start, static_cast<std::size_t>(end - start)};
    }
    std::string_view text() const { return text_; }

  private:
    // Room for a sign and more zeros than any field of the tool asks for.
    char digits_[80] = {};
    std::string_view text_;
};

// A text of at most `capacity` bytes built in `storage`; what goes beyond is cut off.
class BoundedText {
  public:
    BoundedText(char* storage, std::size_t length, std::size_t capacity)
        : storage_(storage), capacity_(capacity), length_(std::min(length, capacity)) {}

    void append(std::string_view text) {
        const std::size_t taken = std::min(text.size(), capacity_ - length_);
        std::copy_n(text.data(), taken, storage_ + length_);
        length_ += taken;
    }
    void appendDecimal(std::int32_t value) { append(DecimalText(value, 1).text()); }
    void appendBlanks(std::size_t count) {
        const std::size_t taken = std::min(count, capacity_ - length_);
        std::fill_n(storage_ + length_, taken, ' ');
        length_ += taken;
    }
    // `text` cut to `width` columns, then blanks up to `width`.
    void appendLeft(std::string_view text, std::size_t width) {
        text = text.substr(0, width);
        append(text);
        appendBlanks(width - text.size());
    }
    // Blanks, then `text` cut to `width` columns, ending in column `width`.
    void appendRight(std::string_view text, std::size_t width) {
        text = text.substr(0, width);
        appendBlanks(width - text.size());
        append(text);
    }

    std::size_t length() const { return length_; }
    void setLength(std::size_t length) { length_ = std::min(length, capacity_); }
    char* data() const { return storage_; }
    std::string_view view() const { return {storage_, length_}; }

  private:
    char* storage_;
    std::size_t capacity_;
    std::size_t length_;
};

}  // namespace kestro
