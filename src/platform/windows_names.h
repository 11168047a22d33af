// How the Windows implementation hands names to the system. Not for use outside src/platform.
#pragma once

#include <string_view>

namespace kestro::platform::detail {

// `path` as the system's wide functions take it: the bytes converted from the ANSI code page,
// exactly as the system's ANSI functions would convert them. A name whose full form reaches
// the classic 260-character limit is given in its full long-path form ("\\?\X:\..." or
// "\\?\UNC\server\..."), which has no such limit; shorter names stay as they were written.
// Empty when the name is empty or cannot be converted. The name lies in one buffer kept for the
// whole run, valid until the next call: every open and stat converts a name, and a run makes no
// allocation per list entry. Only the run's own thread opens files by name.
const wchar_t* systemName(const char* path);

// The drive letter and colon at the start of `name` ("X:"), or empty.
std::string_view driveOf(std::string_view name);

}  // namespace kestro::platform::detail
