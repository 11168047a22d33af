/*
 * Carries out the file calls on Win32, turning each failure into the system's own error code.
 * Names arrive as ANSI bytes; opening, asking the kind and entering a folder first pass them
 * through detail::systemName, which answers with wide text in static buffers, so a result must be
 * used before the next conversion. Reads, writes and cuts work on the handle alone. The working
 * folder is fixed at its first request, and absolute prefixes are built from it, so folders must
 * be entered before then.
 */
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "platform/windows_names.h"

namespace kestro::platform {
namespace {

// Room for the longest working folder the records layer can name a file by, as on POSIX.
constexpr std::size_t kFolderCapacity = 4096 + 1 + 80;
// ReadFile and WriteFile count bytes in a DWORD; capping each request at 1 GiB keeps the narrowing
// cast from losing high bits.
constexpr std::size_t kMaxRequestBytes = 1U << 30;
// The longest name the system's wide functions take, with its terminating NUL, and the longest
// prefix of a long-path name ("\\?\UNC\").
constexpr std::size_t kWideNameCapacity = 32768;
constexpr std::size_t kLongFormPrefix = 8;

HANDLE handleOf(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Compares with ASCII letters taken without case: the device names are ASCII.
bool equalIgnoringCase(std::wstring_view a, std::wstring_view b) {
    const auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [&upper](wchar_t x, wchar_t y) { return upper(x) == upper(y); });
}

// The root of the working folder: its drive ("X:"), or "\\server\share" for a folder on the
// network.
std::string_view workingRoot() {
    // For "\\srv\share\dir\" the separators found are at 5 and 11, so the first 11 characters,
    // "\\srv\share", are the root. It has no separator at its end because the name put after it
    // begins with one.
    const std::string_view folder = workingFolder();
    if (!detail::driveOf(folder).empty()) {
        return folder.substr(0, 2);
    }
    if (folder.starts_with("\\\\")) {
        const std::size_t share = folder.find_first_of("\\/", 2);
        const std::size_t end =
            share == std::string_view::npos ? share : folder.find_first_of("\\/", share + 1);
        return folder.substr(0, end);
    }
    return {};
}

}  // namespace

namespace detail {

std::string_view driveOf(std::string_view name) {
    return name.size() >= 2 && isLetter(name[0]) && name[1] == ':' ? name.substr(0, 2)
                                                                   : std::string_view();
}

// Names whose full form reaches MAX_PATH need the "\\?\" form, which the system takes without
// normalising; that is why the full name is made first.
const wchar_t* systemName(const char* path) {
    static wchar_t written[kWideNameCapacity];
    static wchar_t longForm[kLongFormPrefix + kWideNameCapacity];
    const int length =
        ::MultiByteToWideChar(CP_ACP, 0, path, -1, written, static_cast<int>(kWideNameCapacity));
    // The length counts the terminating NUL: 1 is an empty name and 0 a failed conversion. Both
    // give an empty result, which callers test for.
    if (length <= 1) {
        written[0] = L'\0';
        return written;
    }
    const std::wstring_view name(written, static_cast<std::size_t>(length - 1));
    // With no buffer the call returns the size needed, NUL included. A failure returns 0, so that
    // name also goes out as written.
    if (name.starts_with(L"\\\\?\\") || name.starts_with(L"\\\\.\\") ||
        ::GetFullPathNameW(written, 0, nullptr, nullptr) < MAX_PATH) {
        return written;
    }
    // The full name goes behind room for the longest prefix, which is then put in front of it.
    wchar_t* const full = longForm + kLongFormPrefix;
    const DWORD fullLength =
        ::GetFullPathNameW(written, static_cast<DWORD>(kWideNameCapacity), full, nullptr);
    // On success the length leaves out the NUL; a value at or above the capacity is the size that
    // would have been needed.
    if (fullLength == 0 || fullLength >= kWideNameCapacity) {
        return written;
    }
    const bool onShare = full[0] == L'\\' && full[1] == L'\\';
    // "\\server\share\..." becomes "\\?\UNC\server\share\...", "X:\..." becomes "\\?\X:\...".
    const std::wstring_view prefix = onShare ? L"\\\\?\\UNC\\" : L"\\\\?\\";
    // On a share the prefix starts at 8 + 2 - 8 = 2 and covers the two leading backslashes; for a
    // drive it starts at 8 - 4 = 4 and ends just before the name.
    wchar_t* const start = full + (onShare ? 2 : 0) - prefix.size();
    std::copy(prefix.begin(), prefix.end(), start);
    return start;
}

}  // namespace detail

OpenResult openFile(const char* path, OpenMode mode) {
    const wchar_t* const name = detail::systemName(path);
    if (*name == L'\0') {
        return {kNoFile, ERROR_PATH_NOT_FOUND};
    }
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
        case OpenMode::readWriteCreate:
            // OPEN_ALWAYS creates a missing file but leaves the contents of an existing one, as
            // readWriteCreate promises.
            disposition = OPEN_ALWAYS;
            break;
        case OpenMode::readOnly:
            access = GENERIC_READ;
            break;
        case OpenMode::writeOnly:
            access = GENERIC_WRITE;
            break;
    }
    const HANDLE file = ::CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {kNoFile, static_cast<int>(::GetLastError())};
    }
    return {reinterpret_cast<FileHandle>(file), 0};
}

std::int64_t readFile(FileHandle file, char* destination, std::size_t capacity, int& error) {
    DWORD got = 0;
    error = 0;
    // A larger capacity is served only in part, so a count below `capacity` does not by itself
    // mean the end of the file.
    const DWORD asked = static_cast<DWORD>(std::min(capacity, kMaxRequestBytes));
    if (!::ReadFile(handleOf(file), destination, asked, &got, nullptr)) {
        const DWORD failure = ::GetLastError();
        // A pipe whose writer has closed it has ended, as a file does.
        if (failure == ERROR_BROKEN_PIPE || failure == ERROR_HANDLE_EOF) {
            return 0;
        }
        error = static_cast<int>(failure);
        return -1;
    }
    return got;
}

int writeWhole(FileHandle file, std::string_view bytes, std::int64_t& written) {
    while (!bytes.empty()) {
        DWORD count = 0;
        const DWORD asked = static_cast<DWORD>(std::min(bytes.size(), kMaxRequestBytes));
        if (!::WriteFile(handleOf(file), bytes.data(), asked, &count, nullptr)) {
            return static_cast<int>(::GetLastError());
        }
        if (count == 0) {
            return ERROR_WRITE_FAULT;  // a request that takes nothing would never end
        }
        // Counted after each request, so on a later failure `written` still tells how much went
        // out.
        written += count;
        bytes.remove_prefix(count);
    }
    return 0;
}

// SetEndOfFile cuts at the file pointer, so the pointer is moved first. It stays at `length`,
// where the next read or write begins.
int cutFile(FileHandle file, std::int64_t length) {
    LARGE_INTEGER position;
    position.QuadPart = length;
    if (!::SetFilePointerEx(handleOf(file), position, nullptr, FILE_BEGIN) ||
        !::SetEndOfFile(handleOf(file))) {
        return static_cast<int>(::GetLastError());
    }
    return 0;
}

int closeFile(FileHandle file) {
    return ::CloseHandle(handleOf(file)) ? 0 : static_cast<int>(::GetLastError());
}

FileKind kindOfFile(const char* path) {
    if (namesReservedDevice(path)) {
        return FileKind::device;
    }
    const wchar_t* const name = detail::systemName(path);
    const DWORD attributes = ::GetFileAttributesW(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        // An empty converted name counts as missing whatever the error; other failures, such as a
        // denied access, say nothing about whether the file exists.
        return *name == L'\0' || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? FileKind::missing
                   : FileKind::unknown;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::directory : FileKind::regular;
}

int enterFolder(const char* path) {
    const wchar_t* const name = detail::systemName(path);
    if (*name == L'\0') {
        return ERROR_PATH_NOT_FOUND;
    }
    return ::SetCurrentDirectoryW(name) ? 0 : static_cast<int>(::GetLastError());
}

std::string_view workingFolder() {
    static char folder[kFolderCapacity];
    static const std::size_t length = [] {
        const DWORD got = ::GetCurrentDirectoryA(kFolderCapacity - 1, folder);
        // When the buffer is too small the call returns the size needed, which is caught here.
        // Offering one byte less than the array keeps room for the separator.
        if (got == 0 || got >= kFolderCapacity - 1) {
            return std::size_t{0};
        }
        std::size_t folderLength = got;
        if (!isSeparator(folder[folderLength - 1])) {
            folder[folderLength++] = '\\';
        }
        return folderLength;
    }();
    return {folder, length};
}

// With the working folder "C:\work\", "\a.txt" gets "C:" and "a.txt" gets "C:\work\"; "C:\a.txt"
// gets nothing.
std::string_view absoluteNamePrefix(std::string_view name) {
    const bool hasDrive = !detail::driveOf(name).empty();
    if ((hasDrive && name.size() > 2 && isSeparator(name[2])) || name.starts_with("\\\\")) {
        return {};
    }
    if (!hasDrive && !name.empty() && isSeparator(name.front())) {
        return workingRoot();
    }
    return workingFolder();
}

// "C:\tmp\com1 .txt" is reduced to "com1 .txt", then "com1 ", then "com1", which is reserved.
bool namesReservedDevice(std::string_view name) {
    // The bytes are converted first, as the system converts them: the superscript digits have
    // other bytes in other code pages, and in a double-byte code page a "\\" byte may be the
    // second half of a character, not a separator.
    static wchar_t wide[kWideNameCapacity];
    if (name.empty() || name.size() >= kWideNameCapacity) {
        return false;
    }
    const int length = ::MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()),
                                             wide, static_cast<int>(kWideNameCapacity));
    if (length <= 0) {
        return false;
    }
    const std::wstring_view converted(wide, static_cast<std::size_t>(length));
    const std::size_t separator = converted.find_last_of(L"\\/");
    std::wstring_view part =
        separator == std::wstring_view::npos ? converted : converted.substr(separator + 1);
    // Without a separator a drive may still lead, as in "C:NUL". The 0x80 test comes before the
    // cast, which would otherwise turn U+0141 into 0x41, an "A".
    if (separator == std::wstring_view::npos && part.size() >= 2 && part[1] == L':' &&
        part[0] < 0x80 && isLetter(static_cast<char>(part[0]))) {
        part.remove_prefix(2);
    }
    // Cut at the first dot, so "nul.tar.gz" is tested as "nul".
    std::wstring_view stem = part.substr(0, part.find(L'.'));
    while (!stem.empty() && stem.back() == L' ') {
        stem.remove_suffix(1);
    }
    for (const std::wstring_view device : {L"CON", L"NUL", L"PRN", L"AUX", L"CONIN$", L"CONOUT$"}) {
        if (equalIgnoringCase(stem, device)) {
            return true;
        }
    }
    // COM and LPT with a digit, or with a superscript 1, 2 or 3.
    const auto numbered = [](wchar_t c) {
        return (c >= L'0' && c <= L'9') || c == L'\u00B9' || c == L'\u00B2' || c == L'\u00B3';
    };
    // The size test guards stem[3] and leaves "COM" and "COM10" as ordinary names.
    return stem.size() == 4 &&
           (equalIgnoringCase(stem.substr(0, 3), L"COM") ||
            equalIgnoringCase(stem.substr(0, 3), L"LPT")) &&
           numbered(stem[3]);
}

bool namesInAnsiCodePage() {
    return true;
}

int nameTooLongError() {
    return ERROR_FILENAME_EXCED_RANGE;
}

}  // namespace kestro::platform
