// The check's view of the folder: a file system in which every read comes from the disk and
// every create, write and cut stays in memory. A check runs the run itself over it, so that a
// later list entry reads what an earlier one would have written, by file identity (hard links,
// symbolic links and the list itself included), and nothing on the disk changes.
//
// The view asks the system, and changes nothing: whether a run's open of an existing file
// would be granted is the system's answer to the same open made without creating anything
// (file_facts.h), and whether a missing name could be created, the answer its folder gives. A
// FIFO or a device is never opened: where a run would open one, the view cannot tell what
// would follow, and hands that to the check.
//
// The view keeps one table of files by identity (file_identity.h), which the check asks too:
// which file a list name stands for, and what each list entry created, replaced, cut or left
// empty, as the run over the view did it.
#pragma once

#include <cstddef>

#include "platform/file_system.h"
#include "platform/view_facts.h"

namespace kestro::platform {

// Called where the view cannot tell what the system would give, with the name concerned; must
// not return.
using ForecastEndHandler = void (*)(ForecastEnd why, const char* path);

// The view, with its tables allocated on the first call (sized for `maxNames` names of files)
// and kept for the process. Every call hands back the same view. Without `checksums` the
// changed files' CRC-32 is not reckoned (changedFile gives 0).
FileSystem& checkView(ForecastEndHandler onEnd, std::size_t maxNames, bool checksums);

// Keeps the bytes of the file `path` names (by identity) should a run change it, so that a
// later read gets them back. Of every other file it changes, the view keeps the length and a
// checksum only. To be called before the run over the view starts.
void keepBytesOf(const char* path);

// The number of the file `path` stands for in the view (view_facts.h), the next number for a
// file not met before. Asks the disk at most once per name, and changes nothing.
FileNumber fileNumberOf(const char* path);

// From now on the view records the changes of the next list entry (before the first call: of
// the run's start, such as the list's open).
void beginEntry();

// What the entry at hand has done to `file` so far. REQUIRES: fileNumberOf gave `file`.
FileChanges entryChangesOf(FileNumber file);

// The files a run over the view created or changed so far, in the order of their first change.
std::size_t changedFileCount();
ChangedFile changedFile(std::size_t index);

// The file systems that the files changed so far would need more room on than they have free
// now, at most `capacity` of them, in `shortfalls`; returns how many. Asks the disk for the
// room of each file system the changes reach, and for the old length of the files on one that
// they might fill.
std::size_t spaceShortfalls(SpaceShortfall* shortfalls, std::size_t capacity);

}  // namespace kestro::platform
