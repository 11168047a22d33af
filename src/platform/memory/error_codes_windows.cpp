// The in-memory platform's error codes on Windows: the codes GetLastError gives for the same
// refusals (the system refuses a folder opened as a file as access denied, and a socket's name
// as an invalid function, as the real platform reports them).

#include <windows.h>

#include "platform/memory/in_memory.h"

namespace kestro::platform::memory {
namespace {

constexpr SystemErrors kErrors{
    .notFound = ERROR_FILE_NOT_FOUND,
    .pathNotFound = ERROR_PATH_NOT_FOUND,
    .notAFolder = ERROR_DIRECTORY,
    .accessDenied = ERROR_ACCESS_DENIED,
    .isFolder = ERROR_ACCESS_DENIED,
    .noDevice = ERROR_INVALID_FUNCTION,
    .nameTooLong = ERROR_FILENAME_EXCED_RANGE,
    .badHandle = ERROR_INVALID_HANDLE,
    .diskFull = ERROR_DISK_FULL,
    .io = ERROR_IO_DEVICE,
    .brokenPipe = ERROR_NO_DATA,
    .fileTooLarge = ERROR_FILE_TOO_LARGE,
    .tooManyFiles = ERROR_TOO_MANY_OPEN_FILES,
    .noMemory = ERROR_NOT_ENOUGH_MEMORY,
};

}  // namespace

const SystemErrors& systemErrors() {
    return kErrors;
}

}  // namespace kestro::platform::memory
