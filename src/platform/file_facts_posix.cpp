// File facts on POSIX systems.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/file_facts.h"

namespace kestro::platform {
namespace {

constexpr char kSeparator = '/';

FileKind kindOfMode(mode_t mode) {
    if (S_ISREG(mode)) {
        return FileKind::regular;
    }
    if (S_ISDIR(mode)) {
        return FileKind::directory;
    }
    if (S_ISFIFO(mode)) {
        return FileKind::fifo;
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return FileKind::device;
    }
    return FileKind::other;
}

// Where the last step of `path` begins: after its last separator, or at 0.
std::size_t leafStartOf(std::string_view path) {
    const std::size_t separator = path.rfind(kSeparator);
    return separator == std::string_view::npos ? 0 : separator + 1;
}

// A last step that names no file of its own: the name ends in a separator, or in "." or "..".
bool namesNoFileInFolder(std::string_view leaf) {
    return leaf.empty() || leaf == "." || leaf == "..";
}

// The folder that holds `path`, NUL-terminated in `folder`; false when it does not fit.
bool folderOf(std::string_view path, char (&folder)[PATH_MAX]) {
    const std::size_t leafStart = leafStartOf(path);
    if (leafStart == 0) {
        folder[0] = '.';
        folder[1] = '\0';
        return true;
    }
    // "/name" lies in the root folder, which a bare "/" names.
    const std::size_t length = leafStart == 1 ? 1 : leafStart - 1;
    if (length >= sizeof folder) {
        return false;
    }
    std::memcpy(folder, path.data(), length);
    folder[length] = '\0';
    return true;
}

}  // namespace

OpenResult openForReading(const char* path) {
    // Should the name have turned into a FIFO or a terminal since its kind was asked, the open
    // still neither waits for a writer nor takes the terminal over.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    return fd < 0 ? OpenResult{kNoFile, errno} : OpenResult{fd, 0};
}

int refusalFor(OpenObstacle obstacle) {
    switch (obstacle) {
        case OpenObstacle::emptyName:
            return ENOENT;
        case OpenObstacle::directory:
            return EISDIR;
        case OpenObstacle::socket:
            return ENXIO;
        case OpenObstacle::accessDenied:
            break;
    }
    return EACCES;
}

int creationError(const char* path) {
    // The system walks the folders of the name before it looks at its last step: a missing
    // folder is "not found" even where the last step could never name a new file.
    std::string_view name(path);
    const bool endsInSeparator = name.size() > 1 && name.back() == kSeparator;
    while (name.size() > 1 && name.back() == kSeparator) {
        name.remove_suffix(1);
    }
    char folder[PATH_MAX];
    if (!folderOf(name, folder)) {
        return ENAMETOOLONG;
    }
    struct stat status {};
    if (::stat(folder, &status) != 0) {
        return errno;
    }
    if (!S_ISDIR(status.st_mode)) {
        return ENOTDIR;
    }
    // A name ending in a separator, "." or ".." names a folder, never a file to create.
    if (endsInSeparator || namesNoFileInFolder(name.substr(leafStartOf(name)))) {
        return EISDIR;
    }
    // The effective ids decide, as they decide the open itself.
    if (::faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) != 0) {
        return errno;
    }
    return 0;
}

bool mayWrite(const char* path) {
    return ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
}

bool mayRead(const char* path) {
    return ::faccessat(AT_FDCWD, path, R_OK, AT_EACCESS) == 0;
}

FileFacts fileFactsOf(const char* path) {
    FileFacts facts{FileKind::unknown, 0, FileKey{}};
    struct stat status {};
    if (::stat(path, &status) == 0) {
        facts.kind = kindOfMode(status.st_mode);
        facts.key = {FileKey::Kind::file, status.st_dev, status.st_ino, 0, 0};
        return facts;
    }
    if (errno != ENOENT) {
        facts.osError = errno;
        return facts;
    }
    facts.kind = FileKind::missing;
    const std::string_view name(path);
    const std::size_t leafStart = leafStartOf(name);
    char folder[PATH_MAX];
    if (!namesNoFileInFolder(name.substr(leafStart)) && folderOf(name, folder) &&
        ::stat(folder, &status) == 0 && S_ISDIR(status.st_mode)) {
        facts.key = {FileKey::Kind::nameInFolder, status.st_dev, status.st_ino,
                     static_cast<std::uint16_t>(leafStart),
                     static_cast<std::uint16_t>(name.size() - leafStart)};
    }
    return facts;
}

int compareNamesInFolder(std::string_view a, std::string_view b) {
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace kestro::platform
