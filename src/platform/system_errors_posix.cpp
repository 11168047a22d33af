/*
 * Maps errno values to the meanings of a refused open and to their text. The codes alone decide
 * here, so the path goes unused.
 */
#include <cerrno>
#include <cstring>

#include "platform/system_errors.h"

namespace kestro::platform {

OpenFault classifyOpenRefusal(int error, const char*) {
    switch (error) {
        case ENOENT:
            return OpenFault::fileNotFound;
        case ENAMETOOLONG:
            return OpenFault::nameError;
        case EACCES:
        case EPERM:
        case EROFS:
            return OpenFault::permissionDenied;
        case ENXIO:
        case ENODEV:
            return OpenFault::noSuchDevice;
        default:
            return OpenFault::openFailure;
    }
}

bool isPermissionRefusal(int error) {
    // The same three codes that classifyOpenRefusal turns into permissionDenied; keep both in
    // step.
    return error == EACCES || error == EPERM || error == EROFS;
}

bool isMissingFile(int error) {
    return error == ENOENT;
}

// The view points into strerror's own text, which a later strerror call may overwrite.
std::string_view describeError(int error, char*, std::size_t) {
    return ::strerror(error);
}

}  // namespace kestro::platform
