#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace kestro::platform {
namespace {

constexpr mode_t kCreateMode = 0666;  // before the umask, like any other program's new file
// Room for the longest working folder the records layer can name a file by: its unit names
// hold the folder, a separator and an 80-column name.
constexpr std::size_t kFolderCapacity = 4096 + 1 + 80;

int flagsOf(OpenMode mode) {
    switch (mode) {
        case OpenMode::readWriteCreate:
            return O_RDWR | O_CREAT | O_CLOEXEC;
        case OpenMode::readOnly:
            return O_RDONLY | O_CLOEXEC;
        case OpenMode::writeOnly:
            break;
    }
    return O_WRONLY | O_CLOEXEC;
}

bool isWouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

// A console or FIFO handed over in non-blocking mode refuses a write while its reader lags;
// the record still goes out whole once there is room.
bool waitUntilWritable(int fd) {
    pollfd writable{fd, POLLOUT, 0};
    return ::poll(&writable, 1, -1) >= 0 || errno == EINTR;
}

}  // namespace

OpenResult openFile(const char* path, OpenMode mode) {
    int fd = -1;
    do {
        fd = ::open(path, flagsOf(mode), kCreateMode);
    } while (fd < 0 && errno == EINTR);
    return {fd, fd < 0 ? errno : 0};
}

std::int64_t readFile(FileHandle file, char* destination, std::size_t capacity, int& error) {
    ssize_t got = 0;
    do {
        got = ::read(static_cast<int>(file), destination, capacity);
    } while (got < 0 && errno == EINTR);
    error = got < 0 ? errno : 0;
    return got;
}

int writeWhole(FileHandle file, std::string_view bytes, std::int64_t& written) {
    const int fd = static_cast<int>(file);
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR || (isWouldBlock(errno) && waitUntilWritable(fd))) {
                continue;
            }
            return errno;
        }
        written += count;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return 0;
}

int cutFile(FileHandle file, std::int64_t length) {
    return ::ftruncate(static_cast<int>(file), static_cast<off_t>(length)) == 0 ? 0 : errno;
}

int closeFile(FileHandle file) {
    // The descriptor is gone whatever close answers: retrying after EINTR could close another.
    return ::close(static_cast<int>(file)) == 0 ? 0 : errno;
}

FileKind kindOfFile(const char* path) {
    struct stat status {};
    if (::stat(path, &status) != 0) {
        return errno == ENOENT ? FileKind::missing : FileKind::unknown;
    }
    if (S_ISREG(status.st_mode)) {
        return FileKind::regular;
    }
    if (S_ISFIFO(status.st_mode)) {
        return FileKind::fifo;
    }
    if (S_ISDIR(status.st_mode)) {
        return FileKind::directory;
    }
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
        return FileKind::device;
    }
    return FileKind::other;
}

int enterFolder(const char* path) {
    return ::chdir(path) == 0 ? 0 : errno;
}

std::string_view workingFolder() {
    static char folder[kFolderCapacity];
    static const std::size_t length = [] {
        if (::getcwd(folder, kFolderCapacity - 1) == nullptr) {
            return std::size_t{0};
        }
        std::size_t folderLength = std::strlen(folder);
        if (folderLength == 0 || folder[folderLength - 1] != '/') {
            folder[folderLength++] = '/';
        }
        return folderLength;
    }();
    return {folder, length};
}

std::string_view absoluteNamePrefix(std::string_view name) {
    return !name.empty() && name.front() == '/' ? std::string_view() : workingFolder();
}

bool namesReservedDevice(std::string_view) {
    return false;
}

bool namesInAnsiCodePage() {
    return false;
}

int nameTooLongError() {
    return ENAMETOOLONG;
}

}  // namespace kestro::platform
