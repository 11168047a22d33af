// Files opened by unit number.
//
// Every file of the run is reached through a unit: 10 the list file, 20 the current track
// file, 30 the current output file. The console is the standard output; it is always there
// and is never opened or closed. None of these operations returns an error: any failure
// other than the end of a file ends the run through the failure report (failure_report.h).
#pragma once

#include <string_view>

namespace kestro {

inline constexpr int kListUnit = 10;
inline constexpr int kTrackUnit = 20;
inline constexpr int kOutputUnit = 30;
// The standard output, as a failure report names it when a console record cannot be written.
inline constexpr int kConsoleUnit = 6;
inline constexpr std::string_view kConsoleFileName = "stdout";
// Records written to it go nowhere (writeRecord drops them): the run's console records while a
// check runs it.
inline constexpr int kSilentUnit = -6;
// What a failure report names for a record built in memory (the title's number text).
inline constexpr int kTextTargetUnit = -5;
inline constexpr std::string_view kTextTargetFileName = "Internal Formatted Write";

// Opens /dev/null on any of the descriptors of the standard input, output and error that the
// run was started without. Otherwise the first file opened would take the place of the
// console or the standard error, and records or reports would be written into a list or track
// file. To be called first, before any unit is opened.
void guardStandardStreams();

// Makes the folder `name` the working folder, relative to the working folder before: every
// relative name is then taken against it, and the absolute names in failure reports begin with
// it. REQUIRES: no unit has been opened yet (their absolute names are formed from the working
// folder, which is asked for once). Returns 0 or the system's error code (osErrorText in
// failure_report.h describes it).
int enterFolder(const char* name);

// Opens `unit` on the file named by the text field `name`: leading blanks, and trailing blanks
// and NUL bytes, are not part of the name. The file is opened for reading and writing at its
// first byte, created empty when it does not exist, and never shortened at open; when
// permission is refused it is opened for reading only. For a regular file the first write
// cuts the file off after the written bytes, so that it ends up holding exactly what was
// written through the unit, also when that first write stops short. A FIFO is opened only at
// the unit's first read or write, and only for that direction, so that reading ends when its
// last writer closes it. REQUIRES: `unit` is not open.
void openUnit(int unit, std::string_view name);

// The name a unit opens for the text field `field`: without leading blanks, and without
// trailing blanks and NUL bytes.
std::string_view fileNameOf(std::string_view field);

// True when the system takes the bytes of a name in an ANSI code page rather than as they
// stand: a list saved in another encoding then names other files than the user sees.
bool namesInAnsiCodePage();

// Closes `unit`; the file stays where it is. Closing a unit that is not open does nothing. When
// the system refuses the close of a unit that records were written to, the run ends with
// failure 38 (the records may be lost); a refused close of a unit only read is ignored.
void closeUnit(int unit);

// Closes every open unit as closeUnit does, reporting nothing: the run ends anyway. Only the end
// of the run calls it (run_end.h), once.
void closeAllUnits();

// From now on the console's records are written in blocks, when a block is full, at
// flushConsoleRecords and at the end of the run however it ends, rather than one write each;
// or (false) one by one again, after what was gathered. For a report that is read when it is
// done, never for a run's console: its records show how far a run has got. A refused write ends
// the run with failure 38.
void gatherConsoleRecords(bool gather = true);

// Writes the console records gathered so far. A refused write ends the run with failure 38.
void flushConsoleRecords();

// The absolute name `unit` was last opened with (empty for an empty name), the console's
// name for kConsoleUnit, the text target's for kTextTargetUnit, and empty for any other.
std::string_view unitFileName(int unit);

}  // namespace kestro
