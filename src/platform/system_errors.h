// The system's error codes: what a refused open means for the run, and the system's own text.
// The table from codes to meanings lives once per platform, here.
#pragma once

#include <cstddef>
#include <string_view>

namespace kestro::platform {

// What a refused open means, whatever the platform.
enum class OpenFault {
    fileNotFound,      // a folder on the path does not exist, or the name is empty
    nameError,         // a name the file system cannot take (too long, forbidden characters)
    permissionDenied,  // access refused, a write-protected medium
    noSuchDevice,      // the device or drive in the name is not there
    openFailure,       // any other refusal, such as a name that is a directory
};

// What the refusal `error` of an open of `path` means. The name is consulted where the code
// alone does not tell (Windows answers "access denied" for a directory, and Wine "not found"
// for a drive that is not mapped): the kind of the file is asked of the file system in use.
OpenFault classifyOpenRefusal(int error, const char* path);

// True when `error` refuses an open for lack of permission: the open is tried once more for
// reading only.
bool isPermissionRefusal(int error);

// True when `error` says the file itself does not exist.
bool isMissingFile(int error);

// The system's own text for `error`, without a line end, built in `storage` where the system
// needs room for it.
std::string_view describeError(int error, char* storage, std::size_t capacity);

}  // namespace kestro::platform
