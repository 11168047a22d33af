#include "app/check_traps.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>

#include "app/check_report.h"
#include "app/run_tables.h"
#include "records/viewed_files.h"

namespace kestro::check {
namespace {

constexpr int kShownLookalikes = 5;
// Longer than any name a folder holds (255 bytes on the usual file systems).
constexpr std::size_t kLongestShownName = 260;

char lowerCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerCase(x) == lowerCase(y);
           });
}

// A byte of an extension as a user would type one: printable ASCII, no blank and no dot.
bool extensionByte(char c) {
    return c > ' ' && c < '\x7f' && c != '.';
}

// The first kShownLookalikes names like the list's in byte order, kept in place: a folder may
// hold any number of names, and the check allocates nothing per name.
struct Lookalikes {
    char names[kShownLookalikes][kLongestShownName];
    std::size_t lengths[kShownLookalikes];
    unsigned kinds[kShownLookalikes];
    int shown = 0;
    int more = 0;

    std::string_view name(int at) const { return {names[at], lengths[at]}; }

    void keep(std::string_view found, unsigned foundKinds) {
        int at = shown;
        while (at > 0 && found < name(at - 1)) {
            --at;
        }
        if (at == kShownLookalikes) {
            ++more;
            return;
        }
        if (shown == kShownLookalikes) {
            ++more;
        } else {
            ++shown;
        }
        for (int moved = shown - 1; moved > at; --moved) {
            std::memcpy(names[moved], names[moved - 1], lengths[moved - 1]);
            lengths[moved] = lengths[moved - 1];
            kinds[moved] = kinds[moved - 1];
        }
        std::memcpy(names[at], found.data(), found.size());
        lengths[at] = found.size();
        kinds[at] = foundKinds;
    }
};

void keepIfLookalike(void* context, std::string_view name) {
    const unsigned kinds =
        lookalikeKinds(name, kListFileName, namesTellCaseApart(), namesKeepTrailingDotsAndBlanks());
    if (kinds != 0 && name.size() <= kLongestShownName) {
        static_cast<Lookalikes*>(context)->keep(name, kinds);
    }
}

}  // namespace

unsigned lookalikeKinds(std::string_view name, std::string_view listName, bool caseTold,
                        bool trailingKept) {
    unsigned kinds = 0;
    if (trailingKept) {
        const std::size_t kept = name.find_last_not_of(". ");
        const std::string_view trimmed =
            name.substr(0, kept == std::string_view::npos ? 0 : kept + 1);
        if (trimmed.size() != name.size()) {
            kinds |= kTrailingDotsOrBlanks;
            name = trimmed;
        }
    }
    if (name.size() > listName.size() + 1 && name[listName.size()] == '.') {
        const std::string_view extension = name.substr(listName.size() + 1);
        if (!std::all_of(extension.begin(), extension.end(), extensionByte)) {
            return 0;
        }
        kinds |= kSecondExtension;
        name = name.substr(0, listName.size());
    }
    if (name != listName) {
        if (!equalIgnoringCase(name, listName)) {
            return 0;
        }
        if (caseTold) {
            kinds |= kOtherLetterCase;
        }
    }
    return kinds;
}

void reportListLookalikes(const CheckTables& check) {
    Lookalikes found;
    // A folder that cannot be listed leaves the trap as it is: it names the missing list.
    static_cast<void>(listWorkingFolder(keepIfLookalike, &found));
    if (found.shown == 0) {
        return;
    }
    Lookalike shown[kShownLookalikes];
    for (int at = 0; at < found.shown; ++at) {
        shown[at] = {.name = found.name(at), .kinds = found.kinds[at]};
    }
    check.report->lookalikes(
        {.shown = std::span(shown, static_cast<std::size_t>(found.shown)), .more = found.more});
}

}  // namespace kestro::check
