#include "app/check_tables.h"

#include <algorithm>
#include <new>

#include "records/units.h"

namespace kestro::check {
namespace {

constexpr std::uint8_t kUsualEndingMark = 255;

}  // namespace

// Most outputs are the listed name's base and "_conn.trk": of those the check keeps the length
// of the base, and "_conn.trk" once for all of them.
constexpr std::string_view kUsualEnding = "_conn.trk";

void keepNames(CheckTables& check, CheckedEntry& entry, const EntryNames& names) {
    const std::string_view listed = fileNameOf(asText(names.listName));
    const std::string_view output = fileNameOf(asText(names.outputName));
    std::size_t shared = 0;
    while (shared < listed.size() && shared < output.size() && listed[shared] == output[shared]) {
        ++shared;
    }
    std::string_view added = output.substr(shared);
    const bool usual = added == kUsualEnding;
    if (usual) {
        added = {};
    }
    char* const store = check.names.get() + check.namesUsed;
    std::copy_n(listed.data(), listed.size(), store);
    std::copy_n(added.data(), added.size(), store + listed.size());
    entry.nameStart = check.namesUsed;
    entry.listedLength = static_cast<std::uint8_t>(listed.size());
    entry.outputShared = static_cast<std::uint8_t>(shared);
    // A name adds at most 80 bytes: 255 stands for the usual ending.
    entry.outputAdded = usual ? kUsualEndingMark : static_cast<std::uint8_t>(added.size());
    check.namesUsed += static_cast<std::uint32_t>(listed.size() + added.size());
}

std::string_view listedName(const CheckTables& check, const CheckedEntry& entry) {
    return {check.names.get() + entry.nameStart, entry.listedLength};
}

std::string_view outputFileName(const CheckTables& check, const CheckedEntry& entry,
                                NameField& room) {
    const char* const listed = check.names.get() + entry.nameStart;
    const std::string_view added =
        entry.outputAdded == kUsualEndingMark
            ? kUsualEnding
            : std::string_view(listed + entry.listedLength, entry.outputAdded);
    std::copy_n(listed, entry.outputShared, room.data());
    std::copy_n(added.data(), added.size(), room.data() + entry.outputShared);
    return {room.data(), entry.outputShared + added.size()};
}

ReportedEntry reportedEntry(const CheckTables& check, int number) {
    return {.number = number, .name = listedName(check, check.entries[number - 1])};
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
