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

// Allocated once, never given back: the check ends by exiting.
CheckTables& allocateCheckTables() {
    try {
        return *new CheckTables;
    } catch (const std::bad_alloc&) {
        reportFailure(kInsufficientMemory, 0, 0);
    }
}

}  // namespace kestro::check
