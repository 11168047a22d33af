// A check runs the run itself over a view of the folder in which every read comes from the
// disk and every create, write and cut stays in memory: nothing on the disk changes, and a later
// list entry reads what an earlier one would have written. The view (platform/check_view.h)
// reaches the check here, asked by the names of list records; its facts come in the view's own
// plain types (platform/view_facts.h, the one header of the seam the check may include).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/view_facts.h"

namespace kestro {

using platform::ChangedFile;
using platform::FileChanges;
using platform::FileNumber;
using platform::ForecastEnd;
using platform::SpaceShortfall;

// Thrown out of the unit operation that would meet it; forecastEndName() names the file.
struct ForecastEnded {
    ForecastEnd reason;
};

// The number of a name that no open takes (one with a NUL byte inside): it stands for no file.
inline constexpr FileNumber kNoFileNumber = UINT32_MAX;

// From now on every unit works on the view, sized for `maxNames` names of files; with
// `checksums`, it reckons the CRC-32 of every file it changes (changedFile). Once, before the
// first unit is opened.
void useCheckView(std::size_t maxNames, bool checksums);

// The view keeps the bytes of the file that the text field `field` names, should a run change
// it; of other files only the length and a checksum. Before the run over the view starts.
void keepBytesOfFileName(std::string_view field);

// The number of the file that the text field `field` names (the name fileNameOf takes, units.h):
// one number for all the names of one file. Changes nothing.
FileNumber fileNumberOfFileName(std::string_view field);

// What follows is the next list entry's: entryChangesOf tells what it did.
void beginViewedEntry();

// What the list entry at hand has done to `file` in the view (before the first entry: the
// run's start, such as the open of the list).
FileChanges entryChangesOf(FileNumber file);

// How the system takes the last step of a name: whether two spellings that differ in the case
// of a letter name two files (POSIX systems) or one (Windows), and whether trailing dots and
// blanks are part of the name (POSIX systems) or dropped (Windows).
bool namesTellCaseApart();
bool namesKeepTrailingDotsAndBlanks();

// Called with the last step of each name a folder holds, and `context`.
using FolderNameVisit = void (*)(void* context, std::string_view name);

// Hands every name the working folder holds on the disk, but "." and "..", to `visit`, in the
// system's order: the tool's one listing of a folder, for a check whose list file is missing.
// Returns 0 or the system's error code.
int listWorkingFolder(FolderNameVisit visit, void* context);

// The name of the file at which the forecast ended.
std::string_view forecastEndName();

// The files a run over the view would create or change so far, in the order of their first
// change, as they would stand.
std::size_t changedFileCount();
ChangedFile changedFile(std::size_t index);

// The file systems that the files changed so far would need more room on than they have free
// now, at most `capacity` of them; returns how many.
std::size_t spaceShortfalls(SpaceShortfall* shortfalls, std::size_t capacity);

}  // namespace kestro
