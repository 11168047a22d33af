// File facts on Windows: names as the system forms them, compared as the system compares them,
// and every answer the system's own.

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/file_facts.h"
#include "platform/windows_names.h"

namespace kestro::platform {
namespace {

// The longest name the system's wide functions take, with its NUL, and the room for the prefix
// of a long-path name ("\\?\UNC\") in front of it.
constexpr std::size_t kWideNameCapacity = 32768;
constexpr std::size_t kLongFormPrefix = 8;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The view asks after one name's kind, identity and create in a row, and nothing on the disk
// changes under a check: the last name's attributes are asked once for all three (a lookup of
// a name in a folder of many files costs the system a search of the folder).
DWORD attributesOf(const char* path, DWORD& error) {
    static char lastPath[4 * kWideNameCapacity] = "\x01";  // no name starts so
    static DWORD lastAttributes = INVALID_FILE_ATTRIBUTES;
    static DWORD lastError = 0;
    const std::size_t length = std::strlen(path);
    if (length >= sizeof lastPath || std::strcmp(path, lastPath) != 0) {
        lastAttributes = ::GetFileAttributesW(detail::systemName(path));
        lastError = lastAttributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : 0;
        if (length < sizeof lastPath) {
            std::memcpy(lastPath, path, length + 1);
        }
    }
    error = lastError;
    return lastAttributes;
}

// What kindOfFile (files.h) tells, from the attributes asked once.
FileKind kindOfName(const char* path) {
    if (namesReservedDevice(path)) {
        return FileKind::device;
    }
    DWORD error = 0;
    const DWORD attributes = attributesOf(path, error);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return *detail::systemName(path) == L'\0' || error == ERROR_FILE_NOT_FOUND ||
                       error == ERROR_PATH_NOT_FOUND
                   ? FileKind::missing
                   : FileKind::unknown;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::directory : FileKind::regular;
}

// The full name of `path` as the system forms it for an open (the working folder in front, "."
// and ".." steps taken out, trailing dots and blanks of the last step dropped), split into the
// folder that holds it, with its separator, and its last step. Both lie in a buffer that the
// next call reuses. False when the system cannot form it.
bool fullNameOf(const char* path, std::wstring_view& folder, std::wstring_view& leaf) {
    static wchar_t full[kWideNameCapacity];
    const wchar_t* const name = detail::systemName(path);
    if (*name == L'\0') {
        return false;
    }
    const DWORD length =
        ::GetFullPathNameW(name, static_cast<DWORD>(kWideNameCapacity), full, nullptr);
    if (length == 0 || length >= kWideNameCapacity) {
        return false;
    }
    const std::wstring_view whole(full, length);
    const std::size_t separator = whole.find_last_of(L"\\/");
    if (separator == std::wstring_view::npos) {
        return false;
    }
    folder = whole.substr(0, separator + 1);
    leaf = whole.substr(separator + 1);
    return true;
}

// Opens the folder `folder` (a full name) with `access`, creating nothing; a folder whose name
// reaches the classic limit is opened by its long-path form, as the run opens its files.
HANDLE openFolder(std::wstring_view folder, DWORD access) {
    static wchar_t name[kLongFormPrefix + kWideNameCapacity];
    if (folder.size() >= kWideNameCapacity) {
        ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    std::size_t at = 0;
    if (folder.size() >= MAX_PATH && !folder.starts_with(L"\\\\?\\") &&
        !folder.starts_with(L"\\\\.\\")) {
        const bool onShare = folder.starts_with(L"\\\\");
        const std::wstring_view prefix = onShare ? L"\\\\?\\UNC\\" : L"\\\\?\\";
        std::copy(prefix.begin(), prefix.end(), name);
        at = prefix.size();
        folder.remove_prefix(onShare ? 2 : 0);
    }
    std::copy(folder.begin(), folder.end(), name + at);
    name[at + folder.size()] = L'\0';
    // Backup semantics: the only way to open a folder; they grant nothing beyond the user's own
    // rights unless the process holds the backup privilege and asks for it.
    return ::CreateFileW(name, access, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The status block of the system's own file queries.
struct IoStatus {
    union {
        LONG status;
        void* pointer;
    };
    ULONG_PTR information;
};

// A function of ntdll, asked for at its first use: the program imports no more than the
// system's kernel.
template <typename Function>
Function ntdllFunction(const char* name) {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    const FARPROC found = ntdll == nullptr ? nullptr : ::GetProcAddress(ntdll, name);
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

// The file's identity from an open handle (its volume and its index there), and whether it is
// a folder.
bool identityOfHandle(HANDLE file, FileIdentity& id, bool& folder) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileInformationByHandle(file, &information) == 0) {
        return false;
    }
    id = {FileIdentity::Kind::file,
          information.dwVolumeSerialNumber,
          (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow,
          {}};
    folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return true;
}

// What the system said of the last folder asked after: a check asks after one folder for name
// after name (each missing name's folder identity, then whether a file may be added there), and
// nothing on the disk changes under a check, so the last answers are kept.
class LastFolder {
  public:
    // The folder's identity, and whether it is a folder; false when it cannot be opened.
    bool identity(std::wstring_view folder, FileIdentity& id, bool& isFolder) {
        ask(folder);
        if (!known_) {
            known_ = true;
            const HANDLE holder = openFolder(folder, 0);
            opened_ = holder != INVALID_HANDLE_VALUE && identityOfHandle(holder, id_, isFolder_);
            if (holder != INVALID_HANDLE_VALUE) {
                ::CloseHandle(holder);
            }
        }
        id = id_;
        isFolder = isFolder_;
        return opened_;
    }

    // The error of an open of the folder for adding a file, or 0.
    DWORD addingError(std::wstring_view folder) {
        ask(folder);
        if (addingError_ == kUnasked) {
            const HANDLE added = openFolder(folder, FILE_ADD_FILE);
            addingError_ = added == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
            if (added != INVALID_HANDLE_VALUE) {
                ::CloseHandle(added);
            }
        }
        return addingError_;
    }

  private:
    static constexpr DWORD kUnasked = 0xFFFFFFFFU;

    // Forgets the answers when `folder` is another folder than the last one.
    void ask(std::wstring_view folder) {
        if (folder == std::wstring_view(name_, length_)) {
            return;
        }
        length_ = std::min(folder.size(), kWideNameCapacity);
        std::copy_n(folder.data(), length_, name_);
        known_ = false;
        addingError_ = kUnasked;
    }

    wchar_t name_[kWideNameCapacity] = {};
    std::size_t length_ = 0;  // none: the first question is asked
    bool known_ = false;
    bool opened_ = false;
    bool isFolder_ = false;
    FileIdentity id_;
    DWORD addingError_ = kUnasked;
};

LastFolder gLastFolder;

// The file's number on its volume, from an open handle: the internal information that the
// system's GetFileInformationByHandle reads too, without the volume's serial number, which
// Wine takes milliseconds to find. False when the system does not tell it.
bool fileIndexOf(HANDLE file, std::uint64_t& index) {
    using Query = LONG(WINAPI*)(HANDLE, IoStatus*, void*, ULONG, int);
    constexpr int kFileInternalInformation = 6;
    static const Query query = ntdllFunction<Query>("NtQueryInformationFile");
    IoStatus status{};
    LARGE_INTEGER number{};
    if (query == nullptr ||
        query(file, &status, &number, sizeof number, kFileInternalInformation) < 0) {
        return false;
    }
    index = static_cast<std::uint64_t>(number.QuadPart);
    return true;
}

// The run's open of the regular file last asked after, with its answer: the view asks after a
// file's facts, then whether the run's open of it is granted, then (for a listed file) opens it
// as the run does to read it, and on some systems an open costs as much as a lookup of the name
// in its folder. Asked once for the three; the handle goes to the first open of that name that
// takes it, or is closed when another name is asked after.
class LastOpen {
  public:
    // The run's open of the existing `path`, never creating it; INVALID_HANDLE_VALUE where
    // the system refuses it (its answer is kept).
    HANDLE openAsTheRun(const char* path) {
        forget();
        const std::size_t length = std::strlen(path);
        if (length >= sizeof path_ || *detail::systemName(path) == L'\0') {
            return INVALID_HANDLE_VALUE;
        }
        std::memcpy(path_, path, length + 1);
        handle_ = ::CreateFileW(detail::systemName(path), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        answer_ = handle_ == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
        asked_ = true;
        return handle_;
    }

    // The answer kept for `path`, if it is the name last opened.
    bool answerFor(const char* path, DWORD& answer) const {
        if (!asked_ || std::strcmp(path, path_) != 0) {
            return false;
        }
        answer = answer_;
        return true;
    }

    // The kept handle of `path`, handed over; INVALID_HANDLE_VALUE when there is none.
    HANDLE take(const char* path) {
        if (!asked_ || std::strcmp(path, path_) != 0) {
            return INVALID_HANDLE_VALUE;
        }
        const HANDLE taken = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return taken;
    }

  private:
    void forget() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
        asked_ = false;
    }

    char path_[4 * kWideNameCapacity] = {};
    bool asked_ = false;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    DWORD answer_ = 0;
};

LastOpen gLastOpen;

// The file's identity (its volume and its index there); false when the system cannot tell it.
bool identityOf(const char* path, FileIdentity& id) {
    // A file that is no reparse point lies on the volume of the folder that holds it (a hard
    // link never leads to another volume): that folder's volume is asked once for all its
    // files. A symbolic link, a junction or a mount point may lead elsewhere: its target's
    // volume is asked of its own handle.
    DWORD error = 0;
    const DWORD attributes = attributesOf(path, error);
    std::wstring_view folder;
    std::wstring_view leaf;
    bool isFolder = false;
    const bool onFoldersVolume = attributes != INVALID_FILE_ATTRIBUTES &&
                                 (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                                 fullNameOf(path, folder, leaf) && !leaf.empty() &&
                                 gLastFolder.identity(folder, id, isFolder) && isFolder;
    // A regular file is opened as the run opens it, and the open is kept for the questions
    // that follow (lastOpen); where the system refuses that, or for a folder, no access is
    // asked for: the identity is readable also where the bytes are not.
    HANDLE file = INVALID_HANDLE_VALUE;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        file = gLastOpen.openAsTheRun(path);
    }
    const bool kept = file != INVALID_HANDLE_VALUE;
    if (!kept) {
        file = ::CreateFileW(detail::systemName(path), 0, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool known = onFoldersVolume && fileIndexOf(file, id.index);
    if (!known) {
        bool folderItself = false;
        known = identityOfHandle(file, id, folderItself);
    }
    if (!kept) {
        ::CloseHandle(file);
    }
    return known;
}

// The name's bytes as the system takes them, converted from the ANSI code page into `into`.
std::wstring_view wideName(std::string_view name, wchar_t* into, std::size_t capacity) {
    if (name.empty() || name.size() >= capacity) {
        return {};
    }
    const int length = ::MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()),
                                             into, static_cast<int>(capacity));
    return {into, static_cast<std::size_t>(length > 0 ? length : 0)};
}

// Where the wide last step `leaf` stands in the ANSI name `path`: the last step converted back
// to the ANSI code page, which holds only characters taken from the name, and found in it.
// False when it cannot be found there.
// Where the system runs on a host whose file names are bytes of the host's own character set
// (Wine), a name that set cannot spell (any character beyond ASCII where the host's locale is
// C) is found by no open and created by none: the host's own conversion of the full name tells,
// without creating anything. True only there; a system without that conversion spells every
// name it takes.
bool hostCannotSpell(const wchar_t* fullName) {
    // Every host spells ASCII.
    if (std::all_of(fullName, fullName + std::wcslen(fullName),
                    [](wchar_t c) { return c < 0x80; })) {
        return false;
    }
    using HostName = char*(CDECL*)(LPCWSTR);
    static const auto hostName = reinterpret_cast<HostName>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (hostName == nullptr) {
        return false;
    }
    char* const spelled = hostName(fullName);
    if (spelled == nullptr) {
        return true;
    }
    ::HeapFree(::GetProcessHeap(), 0, spelled);
    return false;
}

bool leafInName(std::string_view path, std::wstring_view leaf, std::size_t& start,
                std::size_t& length) {
    static char bytes[4 * kWideNameCapacity];
    BOOL lossy = FALSE;
    const int count = ::WideCharToMultiByte(CP_ACP, 0, leaf.data(), static_cast<int>(leaf.size()),
                                            bytes, static_cast<int>(sizeof bytes), nullptr, &lossy);
    if (count <= 0 || lossy) {
        return false;
    }
    start = path.rfind(std::string_view(bytes, static_cast<std::size_t>(count)));
    length = static_cast<std::size_t>(count);
    return start != std::string_view::npos;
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

OpenResult openForReadingAndWriting(const char* path) {
    if (const HANDLE kept = gLastOpen.take(path); kept != INVALID_HANDLE_VALUE) {
        return {reinterpret_cast<FileHandle>(kept), 0};
    }
    const wchar_t* const name = detail::systemName(path);
    if (*name == L'\0') {
        return {kNoFile, ERROR_PATH_NOT_FOUND};
    }
    // The run's access and sharing, never creating.
    const HANDLE file =
        ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {kNoFile, static_cast<int>(::GetLastError())};
    }
    return {reinterpret_cast<FileHandle>(file), 0};
}

int probeOpen(const char* path, FileKind) {
    if (DWORD answer = 0; gLastOpen.answerFor(path, answer)) {
        return static_cast<int>(answer);
    }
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
    DWORD lookup = 0;
    if (*detail::systemName(path) == L'\0') {
        return ERROR_PATH_NOT_FOUND;
    }
    if (attributesOf(path, lookup) != INVALID_FILE_ATTRIBUTES) {
        return 0;  // there after all: the open takes it as it is
    }
    // The open walks the name's folders as the lookup did: where the lookup did not reach the
    // folder that would hold the file (a missing folder, a file in a folder's place, a drive or
    // a share that is not there, a name the system refuses), the open fails alike.
    if (lookup != ERROR_FILE_NOT_FOUND) {
        return static_cast<int>(lookup);
    }
    std::wstring_view folder;
    std::wstring_view leaf;
    if (!fullNameOf(path, folder, leaf)) {
        return static_cast<int>(lookup);
    }
    // A name ending in a separator names a folder, which an open of a file never creates.
    if (leaf.empty()) {
        return ERROR_INVALID_NAME;
    }
    // The full name ends the leaf, with its NUL.
    if (hostCannotSpell(folder.data())) {
        return ERROR_FILE_NOT_FOUND;
    }
    // Whether this user may add a file to the folder: its ACL, asked by an open of the folder
    // for that right alone, which creates nothing.
    const DWORD error = gLastFolder.addingError(folder);
    // Gone since the lookup: the open would not find it either.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? static_cast<int>(lookup)
                                                                          : static_cast<int>(error);
}

// Handles have no limit that a run could reach.
int descriptorsLeft(int enough) {
    return enough;
}

int tooManyOpenFilesError() {
    return ERROR_TOO_MANY_OPEN_FILES;
}

// No limit of the process's own bounds a file's size.
std::int64_t fileSizeLimit() {
    return INT64_MAX;
}

int fileTooLargeError() {
    return ERROR_FILE_TOO_LARGE;
}

bool spaceOf(const char* path, std::int64_t& freeBytes, std::int64_t& blockSize) {
    std::wstring_view folder;
    std::wstring_view leaf;
    if (!fullNameOf(path, folder, leaf)) {
        return false;
    }
    static wchar_t folderName[kWideNameCapacity];
    static wchar_t root[kWideNameCapacity];
    std::copy(folder.begin(), folder.end(), folderName);
    folderName[folder.size()] = L'\0';
    ULARGE_INTEGER available{};
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD freeClusters = 0;
    DWORD clusters = 0;
    if (::GetDiskFreeSpaceExW(folderName, &available, nullptr, nullptr) == 0 ||
        ::GetVolumePathNameW(folderName, root, static_cast<DWORD>(kWideNameCapacity)) == 0 ||
        ::GetDiskFreeSpaceW(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters) ==
            0) {
        return false;
    }
    freeBytes = static_cast<std::int64_t>(available.QuadPart);
    blockSize = static_cast<std::int64_t>(sectorsPerCluster) * bytesPerSector;
    return blockSize > 0;
}

std::int64_t diskSizeOf(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (::GetFileAttributesExW(detail::systemName(path), GetFileExInfoStandard, &data) == 0) {
        return -1;
    }
    return static_cast<std::int64_t>((std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow);
}

FileFacts fileFactsOf(const char* path) {
    FileFacts facts{kindOfName(path), 0, {FileIdentity::Kind::spelling, 0, 0, path}};
    if (facts.kind == FileKind::regular || facts.kind == FileKind::directory) {
        if (FileIdentity id; identityOf(path, id)) {
            facts.identity = id;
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
    // A missing name stands for the last step of its full name in the folder that would hold
    // it: "a_conn.trk." and "A_CONN.TRK" are the file that "a_conn.trk" names.
    std::wstring_view folder;
    std::wstring_view leaf;
    if (!fullNameOf(path, folder, leaf) || leaf.empty()) {
        return facts;
    }
    const std::string_view name(path);
    std::size_t leafStart = 0;
    std::size_t leafLength = 0;
    if (!leafInName(name, leaf, leafStart, leafLength)) {
        return facts;
    }
    FileIdentity holder;
    if (bool isFolder = false; gLastFolder.identity(folder, holder, isFolder) && isFolder) {
        facts.identity = {FileIdentity::Kind::nameInFolder, holder.volume, holder.index,
                          name.substr(leafStart, leafLength)};
    }
    return facts;
}

std::uint64_t hashNameInFolder(std::string_view leaf) {
    static wchar_t wide[kWideNameCapacity];
    static wchar_t upper[kWideNameCapacity];
    const std::wstring_view name = wideName(leaf, wide, kWideNameCapacity);
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a over the name's UTF-16 units
    if (name.empty()) {
        return hash;
    }
    // The system's upper case without linguistic rules is the one its ordinal comparison
    // without case takes: two names it calls equal have one upper-case form.
    const int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.data(),
                                       static_cast<int>(name.size()), upper,
                                       static_cast<int>(kWideNameCapacity), nullptr, nullptr, 0);
    if (length <= 0) {
        // Without the upper case only the length is sure to agree with the comparison.
        return hash ^ name.size();
    }
    for (int at = 0; at < length; ++at) {
        const auto unit = static_cast<std::uint16_t>(upper[at]);
        hash = (hash ^ (unit & 0xFFU)) * 1099511628211ULL;
        hash = (hash ^ (unit >> 8)) * 1099511628211ULL;
    }
    return hash;
}

int compareNamesInFolder(std::string_view a, std::string_view b) {
    static wchar_t wideA[kWideNameCapacity];
    static wchar_t wideB[kWideNameCapacity];
    const std::wstring_view x = wideName(a, wideA, kWideNameCapacity);
    const std::wstring_view y = wideName(b, wideB, kWideNameCapacity);
    if (x.empty() || y.empty()) {
        return x.size() == y.size() ? 0 : (x.empty() ? -1 : 1);
    }
    // The file system's own comparison of names: ordinal, without case.
    const int order = ::CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(),
                                             static_cast<int>(y.size()), TRUE);
    return order == CSTR_LESS_THAN ? -1 : (order == CSTR_GREATER_THAN ? 1 : 0);
}

bool namesTellCaseApart() {
    return false;
}

bool namesKeepTrailingDotsAndBlanks() {
    return false;
}

int listWorkingFolder(FolderNameVisit visit, void* context) {
    WIN32_FIND_DATAW found{};
    // The basic information leaves the short (8.3) names out: the check tells of names as the
    // user sees them.
    const HANDLE search =
        ::FindFirstFileExW(L"*", FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? 0 : static_cast<int>(error);
    }
    // The names go to the check in the ANSI code page, as the list's bytes name files.
    static char name[4 * MAX_PATH];
    do {
        const int length = ::WideCharToMultiByte(CP_ACP, 0, found.cFileName, -1, name,
                                                 static_cast<int>(sizeof name), nullptr, nullptr);
        const std::string_view leaf =
            length > 1 ? std::string_view(name, static_cast<std::size_t>(length - 1))
                       : std::string_view();
        if (!leaf.empty() && leaf != "." && leaf != "..") {
            visit(context, leaf);
        }
    } while (::FindNextFileW(search, &found));
    const DWORD error = ::GetLastError();
    ::FindClose(search);
    return error == ERROR_NO_MORE_FILES ? 0 : static_cast<int>(error);
}

}  // namespace kestro::platform
