// Builders for the texts the tests feed the tool and expect back: track files and joined output
// files, with every column spelled out (the console's lines are support/console_forms.h's).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestro::testing {

// `text` blank-padded (or cut) to `width` columns.
std::string padded(std::string_view text, std::size_t width);

// A point record as a track file holds it: "T  N" and the point's name.
std::string point(std::string_view name);

// Four header records, then for every track an "H" record and its point records (each name
// through point()), every record ended by CR LF.
std::string trackFile(const std::vector<std::vector<std::string>>& tracks);

// One chain block of an output file: empty record, "H  " and the 80-column title, empty
// record, then the points (names through point(), padded to 120 columns), all ending CR LF.
std::string chainBlock(std::string_view title, const std::vector<std::string>& points);

}  // namespace kestro::testing
