// Console records of any length for the check's report, and the counts they tell.
#pragma once

#include <cstdint>
#include <string_view>

#include "records/bounded_text.h"

namespace kestro::check {

// One console record of any length, handed over in pieces of a fixed size: a trap line may
// name many entries. Ends the check with failure 38 when the console cannot be written.
class ConsoleLine {
  public:
    ConsoleLine& operator<<(std::string_view text);
    ConsoleLine& operator<<(int number);
    ConsoleLine& operator<<(std::int64_t number);

    // Ends the record (CR LF).
    void end();

  private:
    void flush();

    char storage_[4096];
    BoundedText text_{storage_, 0, sizeof storage_};
};

// "1 chain", "2 chains".
void appendCount(ConsoleLine& line, int count, std::string_view one, std::string_view many);
void appendCount(ConsoleLine& line, std::int64_t count, std::string_view one,
                 std::string_view many);

// "no trap", "1 trap", "2 traps".
void appendTally(ConsoleLine& line, int count, std::string_view one, std::string_view many);
void appendTally(ConsoleLine& line, std::int64_t count, std::string_view one,
                 std::string_view many);

}  // namespace kestro::check
