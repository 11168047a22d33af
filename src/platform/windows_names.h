// How the Windows implementation hands names to the system. Not for use outside src/platform.
#pragma once

#include <string>
#include <string_view>

namespace kestro::platform::detail {

// `path` as the system's wide functions take it: the bytes converted from the ANSI code page,
// exactly as the system's ANSI functions would convert them. A name whose full form reaches
// the classic 260-character limit is given in its full long-path form ("\\?\X:\..." or
// "\\?\UNC\server\..."), which has no such limit; shorter names stay as they were written.
std::wstring systemName(const char* path);

// The drive letter and colon at the start of `name` ("X:"), or empty.
std::string_view driveOf(std::string_view name);

}  // namespace kestro::platform::detail
