#include "app/run_tables.h"

#include <cstddef>
#include <new>
#include <string_view>

#include "records/run_end.h"

namespace kestro {
namespace {

constexpr std::string_view kOutputSuffix = "_conn.trk";

}  // namespace

// The base is the list name before its first "." (anywhere in the 80 columns, a directory
// part included); the output name is the base and "_conn.trk", cut at column 80.
void deriveNames(EntryNames& names) {
    const std::string_view listName = asText(names.listName);
    names.d = indexOf(listName, '.');
    const int baseEnd = names.d == 0 ? 0 : names.d - 1;
    const std::string_view base = listName.substr(0, static_cast<std::size_t>(baseEnd));
    moveText(names.outputName, 1, baseEnd, base);
    moveText(names.outputName, baseEnd + 1, kNameColumns, kOutputSuffix);
    moveText(names.title, 1, baseEnd, base);
}

// Allocated once, at the start of the first run, and never given back: the run ends by
// exiting. A process that runs the batch again (a fuzz target) reuses them, as every list
// entry does, so that they stay reachable and are never allocated twice.
RunTables& allocateRunTables() {
    static RunTables* tables = nullptr;
    if (tables == nullptr) {
        try {
            tables = new RunTables;
        } catch (const std::bad_alloc&) {
            reportFailure(kInsufficientMemory, 0, 0);
        }
    }
    return *tables;
}

}  // namespace kestro
