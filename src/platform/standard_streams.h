// The standard output (the console records) and the standard error (failure reports), written
// as bytes: the tool itself ends every record with CR LF and turns the standard error's LF
// into CR LF, so no layer below may translate again.
#pragma once

#include <string_view>

namespace kestro::platform {

// Puts the null device in place of a standard input, output or error the run was started
// without, so that records and reports never go into a file the run opens later. To be called
// first, before any file is opened.
void guardStandardStreams();

// Writes all of `bytes` to the standard output. Returns 0, or the system's error code.
int writeStandardOutput(std::string_view bytes);

// Writes all of `bytes` to the standard error, in one request where the system allows. A
// failure is dropped: there is nowhere left to report it.
void writeStandardError(std::string_view bytes);

}  // namespace kestro::platform
