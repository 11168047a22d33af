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

// "entry 3 #old.trk"; a blank record names nothing.
void appendEntryName(ConsoleLine& line, const CheckTables& check, int number) {
    const std::string_view name = listedName(check, check.entries[number - 1]);
    line << "entry " << number << " " << (name.empty() ? "(blank)" : name);
}

std::uint32_t FileTable::numberOf(const FileKey& key, std::string_view name) {
    if (2 * (files_.size() + 1) > slots_.size()) {
        slots_.assign(slots_.empty() ? 1024 : 2 * slots_.size(), 0);
        for (std::uint32_t number = 0; number < files_.size(); ++number) {
            place(number);
        }
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hashFileKey(key, name) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t taken = slots_[slot];
        if (taken == 0) {
            files_.push_back({key, static_cast<std::uint32_t>(names_.size()),
                              static_cast<std::uint32_t>(name.size())});
            names_.insert(names_.end(), name.begin(), name.end());
            slots_[slot] = static_cast<std::uint32_t>(files_.size());
            return static_cast<std::uint32_t>(files_.size() - 1);
        }
        const KnownFile& known = files_[taken - 1];
        if (compareFileKeys(known.key, nameOf(known), key, name) == 0) {
            return taken - 1;
        }
    }
}

void FileTable::place(std::uint32_t number) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hashFileKey(files_[number].key, nameOf(files_[number])) & mask;
    while (slots_[slot] != 0) {
        slot = (slot + 1) & mask;
    }
    slots_[slot] = number + 1;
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
