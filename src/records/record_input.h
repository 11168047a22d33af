// Taking records from a unit into fixed-width text fields.
//
// A record is the bytes of a line without its line feed and without one carriage return
// directly before it. Bytes after the last line feed are a last record of their own. A
// record made of the single byte Ctrl-Z (0x1A) is the end of the file. There is no limit on
// the length of a record.
#pragma once

#include <span>

namespace kestro {

enum class ReadResult { done, endOfFile };

// Reads the next record of `unit` into `destination`: its first columns, blank-padded or cut
// to the field's width. At the end of the file returns endOfFile and leaves the field alone.
ReadResult readField(int unit, std::span<char> destination);

// The longest value a free-form item may hold.
inline constexpr int kFreeItemMaxBytes = 2049;

// Reads one free-form item of `unit` into `destination`, left-aligned and blank-padded:
// blank records and leading blanks, tabs and carriage returns are passed over; a value is
// quoted ('...' or "..."; a doubled quote stands for one; it may run on over records), or
// unquoted up to a blank, tab, comma, slash or NUL byte; "," gives an empty value and "/"
// none, both leaving the field as it was; digits followed by "*" are a repeat count. The
// rest of the record where the value ends is passed over. Ends the run with failure 24 at
// the end of the file and 59 for a value over kFreeItemMaxBytes or unquoted text after a
// repeat count.
void readFreeItem(int unit, std::span<char> destination);

}  // namespace kestro
