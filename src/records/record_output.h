// Output statements: records built column by column from a fixed format.
//
// Every record written to a unit goes to the operating system at once, in one write request,
// and ends with CR LF unless the statement asks for no advance. Column 1 is written like
// every other column and trailing blanks are written.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kestro {

enum class FormatItemKind { Literal, TextField, IntegerField, RecordBreak, NoAdvance };

struct FormatItem {
    FormatItemKind kind;
    std::string_view text{};  // Literal
    int width = 0;            // TextField, IntegerField
    int minDigits = 1;        // IntegerField
    int count = 1;            // RecordBreak
};

using OutputFormat = std::span<const FormatItem>;

constexpr FormatItem literal(std::string_view text) {
    return {.kind = FormatItemKind::Literal, .text = text};
}
constexpr FormatItem textField(int width) {
    return {.kind = FormatItemKind::TextField, .width = width};
}
constexpr FormatItem integerField(int width, int minDigits = 1) {
    return {.kind = FormatItemKind::IntegerField, .width = width, .minDigits = minDigits};
}
constexpr FormatItem recordBreak(int count = 1) {
    return {.kind = FormatItemKind::RecordBreak, .count = count};
}
constexpr FormatItem noAdvance() {
    return {.kind = FormatItemKind::NoAdvance};
}

// One value for a TextField or IntegerField item, in the order of the format.
struct OutputValue {
    std::string_view text{};
    std::int32_t integer = 0;
};

constexpr OutputValue textValue(std::string_view text) {
    return {.text = text};
}
constexpr OutputValue integerValue(std::int32_t value) {
    return {.integer = value};
}

// Carries out one output statement on `unit` (kConsoleUnit or an open unit). Returns once
// every record of the statement has been handed to the operating system. Ends the run with
// failure 47 on a read-only unit and 38 when the operating system refuses a write.
void writeRecord(int unit, OutputFormat format, std::span<const OutputValue> values = {});

// Carries out one output statement into `target`: all of it is set to blanks, then the
// record is placed from its first column. A record that does not fit ends the run with
// failure 66 for unit -5, "Internal Formatted Write".
void writeToText(std::span<char> target, OutputFormat format,
                 std::span<const OutputValue> values = {});

}  // namespace kestro
