#include "app/entry_names.h"

#include <cstddef>
#include <string_view>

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

}  // namespace kestro
