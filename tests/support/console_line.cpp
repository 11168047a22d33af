// Prints console lines of the tool as the tests' statement of their forms writes them, each with
// its line end, for the scripts among the tests: they take the forms from there too.
//
//   console_line run-progress
//   console_line run-name NAME                         (line 2 as far as it is printed first)
//   console_line run-entry NAME TRACKS MAX_POINTS OUTPUT
//   console_line check-entry ENTRY NAME TRACKS MAX_POINTS CHAINS OUTPUT [STOP_ENTRY]
//   console_line check-entry-text ENTRY NAME WHAT [STOP_ENTRY]
//   console_line trap WHAT
//   console_line ignored ENTRY NAME RECORDS KIND LINE    (all of one kind; KIND as the line has it)
//   console_line reversed ENTRY NAME TRACK LINE           (one track reversed)
//   console_line check-summary ENTRIES FAILURES TRAPS JUNCTIONS TOUCHES NEAR_MISSES NOT_WRITTEN
//     REVERSED RINGS END
//     where END is "end", "stop ENTRY STATUS" or "before STATUS"
//
// STOP_ENTRY is the entry a run stops at, for the line of an entry after it.

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/console_forms.h"

namespace {

using kestro::testing::kLineEnd;

int numberAt(const std::vector<std::string>& arguments, std::size_t at) {
    std::size_t used = 0;
    const int number = std::stoi(arguments.at(at), &used);
    if (used != arguments[at].size()) {
        throw std::invalid_argument("not a number: " + arguments[at]);
    }
    return number;
}

std::string entryEnd(const std::vector<std::string>& arguments, std::size_t at) {
    return arguments.size() > at ? kestro::testing::afterStop(numberAt(arguments, at)) : "";
}

kestro::testing::ForetoldEnd endOf(const std::vector<std::string>& arguments, std::size_t at) {
    const std::string& how = arguments.at(at);
    if (how == "end") {
        return {};
    }
    if (how == "stop") {
        return kestro::testing::stopsAt(numberAt(arguments, at + 1), numberAt(arguments, at + 2));
    }
    if (how == "before") {
        return kestro::testing::endsBeforeFirstEntry(numberAt(arguments, at + 1));
    }
    throw std::invalid_argument("no such end: " + how);
}

std::string lines(const std::vector<std::string>& arguments) {
    namespace t = kestro::testing;
    const std::string& what = arguments.at(0);
    const std::string end(kLineEnd);
    if (what == "run-progress") {
        return std::string(t::kProgressLine);
    }
    if (what == "run-name") {
        return t::runNameField(arguments.at(1));
    }
    if (what == "run-entry") {
        return t::entryLines(arguments.at(1), numberAt(arguments, 2), numberAt(arguments, 3),
                             arguments.at(4));
    }
    if (what == "check-entry") {
        const t::EntryCounts counts{numberAt(arguments, 3), numberAt(arguments, 4),
                                    numberAt(arguments, 5), arguments.at(6)};
        return t::checkEntryLine(numberAt(arguments, 1), arguments.at(2), counts) +
               entryEnd(arguments, 7) + end;
    }
    if (what == "check-entry-text") {
        return t::checkEntryLine(numberAt(arguments, 1), arguments.at(2), arguments.at(3)) +
               entryEnd(arguments, 4) + end;
    }
    if (what == "trap") {
        return t::trapLine(arguments.at(1)) + end;
    }
    if (what == "ignored") {
        const int records = numberAt(arguments, 3);
        return t::ignoredLine({.entry = numberAt(arguments, 1),
                               .name = arguments.at(2),
                               .records = records,
                               .kinds = {{records, arguments.at(4), numberAt(arguments, 5)}},
                               .moreKinds = 0}) +
               end;
    }
    if (what == "reversed") {
        return t::reversedLine({.entry = numberAt(arguments, 1),
                                .name = arguments.at(2),
                                .count = 1,
                                .tracks = {{numberAt(arguments, 3), numberAt(arguments, 4)}},
                                .more = 0}) +
               end;
    }
    if (what == "check-summary") {
        return t::checkSummary({.entries = numberAt(arguments, 1),
                                .failures = numberAt(arguments, 2),
                                .traps = numberAt(arguments, 3),
                                .junctions = numberAt(arguments, 4),
                                .touches = numberAt(arguments, 5),
                                .nearMisses = numberAt(arguments, 6),
                                .recordsNotWritten = numberAt(arguments, 7),
                                .reversedTracks = numberAt(arguments, 8),
                                .rings = numberAt(arguments, 9),
                                .end = endOf(arguments, 10)}) +
               end;
    }
    throw std::invalid_argument("no such line: " + what);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string text = lines(std::vector<std::string>(argv + 1, argv + argc));
        std::fwrite(text.data(), 1, text.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "console_line: " << error.what() << "\n";
        return 2;
    }
}
