#include "app/check_tables.h"

#include <new>

#include "records/units.h"

namespace kestro::check {
namespace {

std::string_view nameIn(const NameField& field, NameSpan span) {
    return asText(field).substr(span.start, span.length);
}

}  // namespace

NameSpan spanOfFileName(const NameField& field) {
    const std::string_view name = fileNameOf(asText(field));
    if (name.empty()) {
        return {0, 0};
    }
    return {static_cast<std::uint8_t>(name.data() - field.data()),
            static_cast<std::uint8_t>(name.size())};
}

std::string_view listedName(const CheckedEntry& entry) {
    return nameIn(entry.listName, entry.listedName);
}

std::string_view outputFileName(const CheckedEntry& entry) {
    return nameIn(entry.outputName, entry.outputFileName);
}

// "entry 3 #old.trk"; a blank record names nothing.
void appendEntryName(ConsoleLine& line, int number, const CheckedEntry& entry) {
    const std::string_view name = listedName(entry);
    line << "entry " << number << " " << (name.empty() ? "(blank)" : name);
}

void EntryNumbers::add(int number) {
    if (count_ < kShown) {
        shown_[count_] = number;
    }
    ++count_;
}

void EntryNumbers::appendTo(ConsoleLine& line) const {
    line << (count_ == 1 ? "entry " : "entries ");
    const int shown = count_ < kShown ? count_ : kShown;
    for (int at = 0; at < shown; ++at) {
        if (at > 0) {
            line << (at == count_ - 1 ? " and " : ", ");
        }
        line << shown_[at];
    }
    if (count_ > kShown) {
        line << " and " << count_ - kShown << " more";
    }
}

// Allocated once, never given back: the check ends by exiting.
CheckTables& allocateCheckTables() {
    try {
        return *new CheckTables;
    } catch (const std::bad_alloc&) {
        reportFailure(kInsufficientMemory, 0, 0);
    }
}

}  // namespace kestro::check
