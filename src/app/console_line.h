// Console records of any length for the check's report, and the counts they tell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "records/bounded_text.h"

namespace kestro::check {

// One console record of any length, handed over in pieces of a fixed size: a trap line may
// name many entries. Ends the check with failure 38 when the console cannot be written.
//
// A control byte (below 0x20, and 0x7F) of a name or a record never reaches the terminal as it
// is: a tab is written "<tab>", any other "<xHH>" in hex, as in the near lines' columns.
class ConsoleLine {
  public:
    // A piece that fits in the room left is one copy; a longer one goes out in full pieces.
    ConsoleLine& operator<<(std::string_view text) {
        const std::size_t length = text_.length();
        if (holdsControlByte(text)) {
            return appendShown(text);
        }
        if (text.size() > sizeof storage_ - length) {
            return appendInPieces(text);
        }
        // An empty piece may have no bytes at all to copy from.
        if (text.empty()) {
            return *this;
        }
        std::memcpy(storage_ + length, text.data(), text.size());
        text_.setLength(length + text.size());
        return *this;
    }
    ConsoleLine& operator<<(int number) { return *this << std::int64_t{number}; }
    ConsoleLine& operator<<(std::int64_t number);

    // Ends the record (CR LF).
    void end();
    // Ends the record with LF alone, on every system: a line of JSON Lines.
    void endWithLineFeed();

  private:
    static bool holdsControlByte(std::string_view text) {
        for (const char c : text) {
            const auto value = static_cast<unsigned char>(c);
            if (value < 0x20 || value == 0x7F) {
                return true;
            }
        }
        return false;
    }
    ConsoleLine& appendShown(std::string_view text);
    ConsoleLine& appendInPieces(std::string_view text);
    void flush();

    char storage_[4096];
    BoundedText text_{storage_, 0, sizeof storage_};
};

// `text` in double quotes, every byte as a reader can tell it: printable ASCII and the blank as
// themselves, a tab "<tab>", a double quote and any other byte (control bytes, bytes above 0x7F)
// "<xHH>" in hex, so that a record's columns show as they are whatever the terminal.
void appendQuoted(ConsoleLine& line, std::string_view text);

// "1 chain", "2 chains".
void appendCount(ConsoleLine& line, int count, std::string_view one, std::string_view many);
void appendCount(ConsoleLine& line, std::int64_t count, std::string_view one,
                 std::string_view many);

// "no trap", "1 trap", "2 traps".
void appendTally(ConsoleLine& line, int count, std::string_view one, std::string_view many);
void appendTally(ConsoleLine& line, std::int64_t count, std::string_view one,
                 std::string_view many);

}  // namespace kestro::check
