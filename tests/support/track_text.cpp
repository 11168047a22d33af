/*
 * Builds input and expected output as exact bytes; point() gives both the same record start, but
 * only chain blocks pad their points.
 */
#include "support/track_text.h"

namespace kestro::testing {

std::string padded(std::string_view text, std::size_t width) {
    std::string field(text.substr(0, width));
    field.resize(width, ' ');
    return field;
}

std::string point(std::string_view name) {
    return "T  N" + std::string(name);
}

std::string trackFile(const std::vector<std::vector<std::string>>& tracks) {
    std::string text = "TRACKFILE\r\nVERSION 2\r\n'made by the tests'\r\n1,2,3\r\n";
    // A track without names still gets its "H" record; no tracks leave the four header records.
    for (const auto& track : tracks) {
        text += "H  TRACK\r\n";
        for (const std::string& name : track) {
            text += point(name) + "\r\n";
        }
    }
    return text;
}

std::string chainBlock(std::string_view title, const std::vector<std::string>& points) {
    std::string text = "\r\nH  " + padded(title, 80) + "\r\n\r\n";
    for (const std::string& name : points) {
        // "T  N" counts towards the 120 columns, so a name is cut after 116.
        text += padded(point(name), 120) + "\r\n";
    }
    return text;
}

}  // namespace kestro::testing
