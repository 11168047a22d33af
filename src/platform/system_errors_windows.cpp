#include <windows.h>

#include <string>

#include "platform/file_system.h"
#include "platform/system_errors.h"
#include "platform/windows_names.h"

namespace kestro::platform {
namespace {

// A name whose drive letter is not mapped: Wine answers "not found" for it, Windows "invalid
// drive" or "not found" by version, so the drive itself is asked.
bool namesUnmappedDrive(const char* path) {
    const std::string_view drive = detail::driveOf(path);
    if (drive.empty()) {
        return false;
    }
    const std::string root = std::string(drive) + "\\";
    return ::GetDriveTypeA(root.c_str()) == DRIVE_NO_ROOT_DIR;
}

}  // namespace

OpenFault classifyOpenRefusal(int error, const char* path) {
    switch (static_cast<DWORD>(error)) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return namesUnmappedDrive(path) ? OpenFault::noSuchDevice : OpenFault::fileNotFound;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
            return OpenFault::nameError;
        case ERROR_ACCESS_DENIED:
            // The system refuses a directory as it refuses a file without permission. Asked of
            // the file system the open was made on.
            return fileSystem().kindOf(path) == FileKind::directory ? OpenFault::openFailure
                                                                    : OpenFault::permissionDenied;
        case ERROR_WRITE_PROTECT:
            return OpenFault::permissionDenied;
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_UNIT:
        case ERROR_NOT_READY:
        case ERROR_BAD_NETPATH:
            return OpenFault::noSuchDevice;
        default:
            return OpenFault::openFailure;
    }
}

bool isPermissionRefusal(int error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

bool isMissingFile(int error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::string_view describeError(int error, char* storage, std::size_t capacity) {
    DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, static_cast<DWORD>(error), 0, storage,
                                    static_cast<DWORD>(capacity), nullptr);
    // The system's texts end with a line end, which the report's own line end replaces.
    while (length > 0 && (storage[length - 1] == '\n' || storage[length - 1] == '\r' ||
                          storage[length - 1] == ' ')) {
        --length;
    }
    if (length == 0) {
        const std::string unknown = "Unknown error " + std::to_string(error);
        length = static_cast<DWORD>(unknown.copy(storage, capacity));
    }
    return {storage, length};
}

}  // namespace kestro::platform
