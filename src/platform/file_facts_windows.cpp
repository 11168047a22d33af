// File facts on Windows.

#include <windows.h>

#include <cstring>

#include "platform/file_facts.h"
#include "platform/windows_names.h"

namespace kestro::platform {
namespace {

// Room for the longest name the records layer opens by.
constexpr std::size_t kFolderCapacity = 4096 + 1 + 80;

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// Where the last step of `path` begins: after its last separator, after a drive ("X:name"),
// or at 0.
std::size_t leafStartOf(std::string_view path) {
    const std::size_t separator = path.find_last_of("\\/");
    if (separator != std::string_view::npos) {
        return separator + 1;
    }
    return detail::driveOf(path).size();
}

// A last step that names no file of its own: the name ends in a separator, or in "." or "..".
bool namesNoFileInFolder(std::string_view leaf) {
    return leaf.empty() || leaf == "." || leaf == "..";
}

// The folder that holds `path`, NUL-terminated in `folder`; false when it does not fit.
bool folderOf(std::string_view path, char (&folder)[kFolderCapacity]) {
    const std::size_t leafStart = leafStartOf(path);
    std::size_t length = leafStart;
    if (length == 0) {
        folder[0] = '.';
        folder[1] = '\0';
        return true;
    }
    // "X:\name" and "\name" lie in a root, which keeps its separator; "dir\name" in "dir".
    const bool rootOnly = length == 1 || (length == 3 && !detail::driveOf(path).empty());
    if (isSeparator(path[length - 1]) && !rootOnly) {
        --length;
    }
    if (length >= sizeof folder) {
        return false;
    }
    std::memcpy(folder, path.data(), length);
    folder[length] = '\0';
    return true;
}

DWORD attributesOf(const char* path, DWORD& error) {
    const DWORD attributes = ::GetFileAttributesW(detail::systemName(path));
    error = attributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : 0;
    return attributes;
}

// The volume and the file's index on it; false when the system cannot tell them.
bool identityOf(const char* path, std::uint64_t& volume, std::uint64_t& index) {
    // No access asked for: the identity is readable also where the bytes are not.
    const HANDLE file = ::CreateFileW(detail::systemName(path), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = ::GetFileInformationByHandle(file, &information) != 0;
    ::CloseHandle(file);
    if (known) {
        volume = information.dwVolumeSerialNumber;
        index = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    }
    return known;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

OpenResult openForReading(const char* path) {
    const wchar_t* const name = detail::systemName(path);
    if (*name == L'\0') {
        return {kNoFile, ERROR_PATH_NOT_FOUND};
    }
    const HANDLE file = ::CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {kNoFile, static_cast<int>(::GetLastError())};
    }
    return {reinterpret_cast<FileHandle>(file), 0};
}

int probeOpen(const char* path, FileKind) {
    const wchar_t* const name = detail::systemName(path);
    if (*name == L'\0') {
        return ERROR_PATH_NOT_FOUND;
    }
    // The run's open, asking for the same access and sharing, but never creating: the system
    // weighs the file's ACL and its read-only attribute as it would for the run.
    const HANDLE file =
        ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return static_cast<int>(::GetLastError());
    }
    ::CloseHandle(file);
    return 0;
}

int creationError(const char* path) {
    const std::string_view name(path);
    if (namesNoFileInFolder(name.substr(leafStartOf(name)))) {
        return ERROR_ACCESS_DENIED;
    }
    char folder[kFolderCapacity];
    if (!folderOf(name, folder)) {
        return ERROR_FILENAME_EXCED_RANGE;
    }
    DWORD error = 0;
    const DWORD attributes = attributesOf(folder, error);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // The folder itself is missing: the open names the path, not the file.
        return error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : static_cast<int>(error);
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ERROR_DIRECTORY;
}

FileFacts fileFactsOf(const char* path) {
    FileFacts facts{kindOfFile(path), 0, FileKey{}, {}};
    if (facts.kind == FileKind::regular || facts.kind == FileKind::directory) {
        if (identityOf(path, facts.key.volume, facts.key.fileIndex)) {
            facts.key.kind = FileKey::Kind::file;
        }
        return facts;
    }
    if (facts.kind == FileKind::unknown) {
        DWORD error = 0;
        attributesOf(path, error);
        facts.osError = static_cast<int>(error);
        return facts;
    }
    if (facts.kind != FileKind::missing) {
        return facts;
    }
    const std::string_view name(path);
    const std::size_t leafStart = leafStartOf(name);
    facts.leaf = name.substr(leafStart);
    char folder[kFolderCapacity];
    if (!namesNoFileInFolder(name.substr(leafStart)) && folderOf(name, folder) &&
        identityOf(folder, facts.key.volume, facts.key.fileIndex)) {
        facts.key.kind = FileKey::Kind::nameInFolder;
        facts.key.leafStart = static_cast<std::uint16_t>(leafStart);
        facts.key.leafLength = static_cast<std::uint16_t>(name.size() - leafStart);
    }
    return facts;
}

std::uint64_t hashNameInFolder(std::string_view leaf) {
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a over the letters without case
    for (const char c : leaf) {
        hash = (hash ^ static_cast<unsigned char>(upper(c))) * 1099511628211ULL;
    }
    return hash;
}

int compareNamesInFolder(std::string_view a, std::string_view b) {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t at = 0; at < common; ++at) {
        const unsigned char x = static_cast<unsigned char>(upper(a[at]));
        const unsigned char y = static_cast<unsigned char>(upper(b[at]));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace kestro::platform
