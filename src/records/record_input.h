// Taking records from a unit into fixed-width text fields.
//
// A record is the bytes of a line without its line feed and without one carriage return
// directly before it. Bytes after the last line feed are a last record of their own. A
// record made of the single byte Ctrl-Z (0x1A) is the end of the file. There is no limit on
// the length of a record.
#pragma once

#include <span>
#include <string_view>

namespace kestro {

enum class ReadResult { done, endOfFile };

// Reads the next record of `unit` into `destination`: its first columns, blank-padded or cut
// to the field's width. At the end of the file returns endOfFile and leaves the field alone.
ReadResult readField(int unit, std::span<char> destination);

// As readField; `cutOff` tells whether the record went on after the field's last column with
// anything but blanks and NUL bytes, that is, whether a name taken from the field lost part of
// what the record held (a name drops its trailing blanks and NUL bytes anyway).
ReadResult readField(int unit, std::span<char> destination, bool& cutOff);

// As readField; `record` is the whole record as it stood in the file, however long, valid until
// the next read of `unit`.
ReadResult readFieldAndRecord(int unit, std::span<char> destination, std::string_view& record);

// Told of every record that readFreeItem takes, blank ones included, as it takes it.
class RecordWatch {
  public:
    virtual void recordTaken(std::string_view record) = 0;

  protected:
    ~RecordWatch() = default;
};

// The longest value a free-form item may hold.
inline constexpr int kFreeItemMaxBytes = 2049;

// Reads one free-form item of `unit` into `destination`, left-aligned and blank-padded:
// blank records and leading blanks, tabs and carriage returns are passed over; a value is
// quoted ('...' or "..."; a doubled quote stands for one; it may run on over records), or
// unquoted up to a blank, tab, comma, slash or NUL byte; "," gives an empty value and "/"
// none, both leaving the field as it was; digits followed by "*" are a repeat count. The
// rest of the record where the value ends is passed over. Ends the run with failure 24 at
// the end of the file and 59 for a value over kFreeItemMaxBytes or unquoted text after a
// repeat count. `watch`, when given, is told of every record the item takes.
void readFreeItem(int unit, std::span<char> destination, RecordWatch* watch = nullptr);

}  // namespace kestro
