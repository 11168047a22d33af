// The JSON Lines of a check (--check --json), as the manual states them ("JSON Lines of a
// check"): read strictly with a real JSON parser, and told back as the text lines that a check
// with -v prints for the same facts. A test that compares those lines with the text form's
// lines, byte for byte, proves that both forms tell the same names and figures.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace kestro::testing {

struct CheckJson {
    std::vector<nlohmann::json> objects;  // every line's object, the format's first
    std::string error;                    // empty when every line is as stated
};

// Reads `out` as JSON Lines: pure ASCII (every byte 0x20 to 0x7E but the LF that ends each
// line, the last one too), one JSON object a line, each with a string "type", the first exactly
// {"type":"check","format":1}. Tells the first line that is not so in `error`.
CheckJson readCheckJson(std::string_view out);

// The bytes a JSON string of the report stands for: each code point is one byte. Throws
// std::invalid_argument for a code point past 0xFF, which the report never writes.
std::string bytesOf(const nlohmann::json& string);

// The text lines (without their CR LF) that a check prints, with -v, for the facts `objects`
// tell, each line of the stated forms (console_forms.h) written from the object's keys alone.
// Throws std::invalid_argument, naming the object, for an unknown type or a key missing.
std::vector<std::string> textOfCheckJson(const std::vector<nlohmann::json>& objects);

// How the JSON Lines `jsonOut` of a check (--check --json) and the text `textOut` of the same
// check with -v disagree: empty when the JSON reads as stated and tells exactly the text's lines,
// else the first difference.
std::string jsonDisagreement(std::string_view textOut, std::string_view jsonOut);

}  // namespace kestro::testing
