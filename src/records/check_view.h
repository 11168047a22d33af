// A check runs the run itself over a view of the folder in which every read comes from the
// disk and every create, write and cut stays in memory: nothing on the disk changes, and a later
// list entry reads what an earlier one would have written. What the check needs of the view
// and of file identity reaches it here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/file_identity.h"

namespace kestro {

// Why the check cannot foretell what a run would do from some open on.
enum class ForecastEndReason {
    fifo,          // the run would open a FIFO and wait there for its other end
    device,        // the run would open a device
    bytesNotKept,  // the run would read back a file whose bytes the view did not keep
    systemCreate,  // the run would create a file on a file system of the system's own
};

// Thrown out of the unit operation that would meet it; forecastEndName() names the file.
struct ForecastEnded {
    ForecastEndReason reason;
};

// From now on every unit works on the view, sized for `maxNames` names of files; with
// `checksums`, it reckons the CRC-32 of every file it changes (changedFile). Once, before the
// first unit is opened.
void useCheckView(std::size_t maxNames, bool checksums);

// The view keeps the bytes of the file that the text field `field` names, should a run change
// it; of other files only the length and a checksum. Before the run over the view starts.
void keepBytesOfFileName(std::string_view field);

// What the text field `field` names now, in the file system in use: for the view, a file that
// an earlier entry created counts as regular.
FileKind kindOfFileName(std::string_view field);

// The key of the file `field` names, made from fileNameOf(field) (units.h), whose bytes must
// stay for compareFileKeys.
FileKey keyOfFileName(std::string_view field);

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

// A file that a run over the view would create or change, as it would stand after the run.
struct ChangedFileFacts {
    std::string_view name;  // the name it was first opened by
    std::int64_t length;
    std::uint32_t crc32;
};
std::size_t changedFileCount();
ChangedFileFacts changedFile(std::size_t index);

}  // namespace kestro
