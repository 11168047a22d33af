// File facts on POSIX systems.

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/file_facts.h"

namespace kestro::platform {
namespace {

constexpr char kSeparator = '/';
// As many symbolic links as the system follows in one name before it gives up (ELOOP).
constexpr int kMaxLinksFollowed = 40;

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

// File systems whose files are the kernel's and the processes' own tables (procfs, sysfs, the
// cgroup hierarchies, debugfs, tracefs, securityfs, bpf, pstore, efivarfs, selinuxfs, smackfs,
// configfs, fusectl, devpts, mqueue, binfmt_misc, nsfs): what a create there does is theirs to
// decide, and asking does not tell.
constexpr unsigned long kSystemFileSystems[] = {
    0x9fa0,     0x62656572, 0x27e0eb,   0x63677270, 0x64626720, 0x74726163,
    0x73636673, 0xcafe4a11, 0x6165676c, 0xde5e81e4, 0xf97cff8c, 0x43415d53,
    0x62656570, 0x65735543, 0x1cd1,     0x19800202, 0x42494e4d, 0x6e736673,
};

bool onSystemFileSystem(const char* folder) {
    struct statfs system {};
    if (::statfs(folder, &system) != 0) {
        return false;
    }
    const auto type = static_cast<unsigned long>(system.f_type);
    for (const unsigned long own : kSystemFileSystems) {
        if (type == own) {
            return true;
        }
    }
    return false;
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

// The name an open-or-create of the missing `path` makes: `path` itself, or where the symbolic
// links it leads through end (the open follows them to create the last one's target). Empty
// when the links go round: the open then fails, as the folder's stat tells.
std::string_view followLinks(const char* path) {
    static char resolved[2][PATH_MAX];
    std::string_view name(path);
    for (int link = 0, slot = 0; link < kMaxLinksFollowed; ++link, slot ^= 1) {
        struct stat status {};
        if (::lstat(name.data(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return name;
        }
        char target[PATH_MAX];
        const ssize_t length = ::readlink(name.data(), target, sizeof target - 1);
        if (length <= 0) {
            return name;
        }
        const std::string_view to(target, static_cast<std::size_t>(length));
        // A relative target lies in the link's own folder.
        const std::size_t folder = to.front() == kSeparator ? 0 : leafStartOf(name);
        if (folder + to.size() >= PATH_MAX) {
            return name;
        }
        char* const next = resolved[slot];
        std::memmove(next, name.data(), folder);
        std::memcpy(next + folder, to.data(), to.size());
        next[folder + to.size()] = '\0';
        name = {next, folder + to.size()};
    }
    return {};
}

// A check asks after one missing name twice in a row (its facts, then whether it could be
// created), and after one folder for name after name; nothing on the disk changes under a check,
// so the last answers are kept. Each is a copy, not a view of a buffer that another call reuses.
class LastAnswers {
  public:
    std::string_view createdName(const char* path) {
        if (std::strcmp(path, namePath_) != 0) {
            const std::string_view name = followLinks(path);
            copy(namePath_, path);
            nameIsLoop_ = name.empty() && *path != '\0';
            copy(name_, name);
        }
        return nameIsLoop_ ? std::string_view() : std::string_view(name_);
    }

    // Tells that the missing `path` is no symbolic link: a create makes that very name.
    std::string_view notALink(const char* path) {
        copy(namePath_, path);
        nameIsLoop_ = false;
        copy(name_, path);
        return name_;
    }

    // stat(2) of `folder`: 0 and its status, or the error.
    int statFolder(const char* folder, struct stat& status) {
        if (std::strcmp(folder, folderPath_) != 0) {
            copy(folderPath_, folder);
            folderError_ = ::stat(folder, &folderStatus_) == 0 ? 0 : errno;
            folderAccess_ = kUnasked;
        }
        status = folderStatus_;
        return folderError_;
    }

    // Whether the effective ids may add a name to `folder`, asked after statFolder(folder):
    // kCreateNotAskable on a file system of the system's own.
    int folderAccess(const char* folder) {
        if (folderAccess_ == kUnasked) {
            folderAccess_ = onSystemFileSystem(folder) ? kCreateNotAskable
                            : ::faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) == 0 ? 0
                                                                                          : errno;
        }
        return folderAccess_;
    }

  private:
    static constexpr int kUnasked = -1;

    template <std::size_t N>
    static void copy(char (&to)[N], std::string_view from) {
        const std::size_t length = from.size() < N ? from.size() : N - 1;
        std::memcpy(to, from.data(), length);
        to[length] = '\0';
    }

    char namePath_[PATH_MAX] = "\x01";  // no name starts so: the first question is asked
    char name_[PATH_MAX] = {};
    bool nameIsLoop_ = false;
    char folderPath_[PATH_MAX] = "\x01";
    struct stat folderStatus_ {};
    int folderError_ = 0;
    int folderAccess_ = kUnasked;
};

LastAnswers gLast;

std::string_view createdName(const char* path) {
    return gLast.createdName(path);
}

}  // namespace

OpenResult openForReading(const char* path) {
    // Should the name have turned into a FIFO or a terminal since its kind was asked, the open
    // still neither waits for a writer nor takes the terminal over.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    return fd < 0 ? OpenResult{kNoFile, errno} : OpenResult{fd, 0};
}

OpenResult openForReadingAndWriting(const char* path) {
    const int fd = ::open(path, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    return fd < 0 ? OpenResult{kNoFile, errno} : OpenResult{fd, 0};
}

int probeOpen(const char* path, FileKind kind) {
    // For a regular file the access rights with the effective ids answer as the open would:
    // EACCES, EROFS, ETXTBSY, EPERM for an immutable file.
    if (kind == FileKind::regular) {
        return ::faccessat(AT_FDCWD, path, R_OK | W_OK, AT_EACCESS) == 0 ? 0 : errno;
    }
    // Any other kind: the open itself, without O_CREAT, so that a missing name stays missing.
    // Should the name have turned into a FIFO or a terminal since its kind was asked, the open
    // neither waits nor takes the terminal over.
    const int fd = ::open(path, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return errno;
    }
    ::close(fd);
    return 0;
}

int creationError(const char* path) {
    // The system walks the folders of the name before it looks at its last step: a missing
    // folder is "not found" even where the last step could never name a new file.
    std::string_view name = createdName(path);
    if (name.empty()) {
        return ELOOP;
    }
    const bool endsInSeparator = name.size() > 1 && name.back() == kSeparator;
    while (name.size() > 1 && name.back() == kSeparator) {
        name.remove_suffix(1);
    }
    char folder[PATH_MAX];
    if (!folderOf(name, folder)) {
        return ENAMETOOLONG;
    }
    struct stat status {};
    if (const int error = gLast.statFolder(folder, status); error != 0) {
        return error;
    }
    if (!S_ISDIR(status.st_mode)) {
        return ENOTDIR;
    }
    // A name ending in a separator, "." or ".." names a folder, never a file to create.
    if (endsInSeparator || namesNoFileInFolder(name.substr(leafStartOf(name)))) {
        return EISDIR;
    }
    // The effective ids decide, as they decide the open itself, where the file system's own
    // rules are the common ones.
    return gLast.folderAccess(folder);
}

int descriptorsLeft(int enough) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return enough;
    }
    // A run's open takes the lowest descriptor no file holds: those below the limit count.
    int left = 0;
    for (rlim_t descriptor = 0; descriptor < limit.rlim_cur && left < enough; ++descriptor) {
        if (::fcntl(static_cast<int>(descriptor), F_GETFD) == -1 && errno == EBADF) {
            ++left;
        }
    }
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        static_cast<void>(::setrlimit(RLIMIT_NOFILE, &raised));
    }
    return left;
}

int tooManyOpenFilesError() {
    return EMFILE;
}

std::int64_t fileSizeLimit() {
    rlimit limit{};
    constexpr auto kLargest = static_cast<rlim_t>(INT64_MAX);
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= kLargest) {
        return INT64_MAX;
    }
    return static_cast<std::int64_t>(limit.rlim_cur);
}

int fileTooLargeError() {
    return EFBIG;
}

bool spaceOf(const char* path, std::int64_t& freeBytes, std::int64_t& blockSize) {
    struct statvfs system {};
    if (::statvfs(path, &system) != 0) {
        // A file a run would create: the folder it would go in.
        char folder[PATH_MAX];
        const std::string_view name = createdName(path);
        if (name.empty() || !folderOf(name, folder) || ::statvfs(folder, &system) != 0) {
            return false;
        }
    }
    const unsigned long block = system.f_frsize != 0 ? system.f_frsize : system.f_bsize;
    blockSize = static_cast<std::int64_t>(block);
    freeBytes = static_cast<std::int64_t>(system.f_bavail) * blockSize;
    return blockSize > 0;
}

std::int64_t diskSizeOf(const char* path) {
    struct stat status {};
    return ::stat(path, &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
}

FileFacts fileFactsOf(const char* path) {
    FileFacts facts{FileKind::unknown, 0, {FileIdentity::Kind::spelling, 0, 0, path}};
    struct stat status {};
    // One question for a name that is no symbolic link: lstat answers as stat does, and a name
    // that is missing without a link in the way is the name a create makes.
    int answer = ::lstat(path, &status) == 0 ? 0 : errno;
    const bool link = answer == 0 && S_ISLNK(status.st_mode);
    if (link) {
        answer = ::stat(path, &status) == 0 ? 0 : errno;
    }
    if (answer == 0) {
        facts.kind = kindOfMode(status.st_mode);
        facts.identity = {FileIdentity::Kind::file, status.st_dev, status.st_ino, {}};
        return facts;
    }
    if (answer != ENOENT) {
        facts.osError = answer;
        return facts;
    }
    facts.kind = FileKind::missing;
    // A dangling link stands for the file a create through it would make, where it leads.
    const std::string_view name = link ? createdName(path) : gLast.notALink(path);
    const std::string_view leaf = name.substr(leafStartOf(name));
    char folder[PATH_MAX];
    if (!namesNoFileInFolder(leaf) && folderOf(name, folder) &&
        gLast.statFolder(folder, status) == 0 && S_ISDIR(status.st_mode)) {
        facts.identity = {FileIdentity::Kind::nameInFolder, status.st_dev, status.st_ino, leaf};
    }
    return facts;
}

std::uint64_t hashNameInFolder(std::string_view leaf) {
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    for (const char c : leaf) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return hash;
}

int compareNamesInFolder(std::string_view a, std::string_view b) {
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool namesTellCaseApart() {
    return true;
}

bool namesKeepTrailingDotsAndBlanks() {
    return true;
}

int listWorkingFolder(FolderNameVisit visit, void* context) {
    DIR* const folder = ::opendir(".");
    if (folder == nullptr) {
        return errno;
    }
    int error = 0;
    for (;;) {
        // readdir tells its end from an error only by errno.
        errno = 0;
        const dirent* const entry = ::readdir(folder);
        if (entry == nullptr) {
            error = errno;
            break;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            visit(context, name);
        }
    }
    ::closedir(folder);
    return error;
}

}  // namespace kestro::platform
