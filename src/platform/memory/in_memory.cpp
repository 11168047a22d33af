// The seam's file system, standard streams and large memory, held in this process.

#include "platform/memory/in_memory.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "platform/file_system.h"
#include "platform/large_memory.h"
#include "platform/standard_streams.h"

namespace kestro::platform {
namespace memory {
namespace {

// Longest name part and whole name a POSIX file system takes.
constexpr std::size_t kNamePartLimit = 255;
constexpr std::size_t kPathLimit = 4095;
// Handles start above the standard streams' numbers, as descriptors do.
constexpr FileHandle kFirstHandle = 3;

// One file or folder of the tree. The names map and the open handles share it by pointer, so a
// write through one handle shows at once to every other handle and to fileBytes().
struct Node {
    bool folder = false;
    bool readOnly = false;
    std::string bytes;
    // Given out from State::nextIndex when the node is made and never changed afterwards.
    // factsOf() reports it as the file's identity, so two spellings of one name lead to the same
    // number.
    std::uint64_t index = 0;
};

// What one handle knows. Position and access rights belong to the handle, the bytes to the shared
// node, so two handles on one file move independently over the same content.
struct OpenFile {
    std::shared_ptr<Node> node;
    std::string path;
    std::size_t position = 0;
    bool readable = false;
    bool writable = false;
    // Set by appendToFile() and handed to countCall() by close(), so that a record of the close
    // tells whether anything was written.
    bool wroteTo = false;
};

// Everything a run can change, in one object, so that reset() clears it with a single assignment.
// A field added here is reset with the others as long as its default is the fresh state.
struct State {
    std::map<std::string, std::shared_ptr<Node>> nodes;
    std::map<FileHandle, OpenFile> handles;
    FileHandle nextHandle = kFirstHandle;
    std::uint64_t nextIndex = 1;
    std::string standardOutput;
    std::string standardError;
    std::int64_t calls = 0;
    bool recording = false;
    std::vector<CallRecord> records;
    // 0 means that no call is armed: calls are numbered from 1, so the comparison in countCall()
    // cannot match it.
    std::int64_t failingCall = 0;
    int failingError = 0;
    std::optional<CallRecord> failed;
    CallHook hook = nullptr;
};

// Platform calls under way; kept apart from the state, which reset() replaces inside one.
int gDepth = 0;

// Made at the first use and never destroyed, so it can still be used while static objects are
// being destroyed at exit.
State& state() {
    static State* const instance = new State;
    return *instance;
}

// Marks the platform's own work, so that its allocations are not counted as the run's.
class PlatformCall {
  public:
    // A depth and not a flag, because platform calls nest: open() calls absolutePath(), which has
    // a PlatformCall of its own. A flag would be cleared when the inner one ends, while open() is
    // still at work.
    PlatformCall() { ++gDepth; }
    ~PlatformCall() { --gDepth; }
    PlatformCall(const PlatformCall&) = delete;
    PlatformCall& operator=(const PlatformCall&) = delete;
};

// Expects a name as absolutePath() gives it: the lookup compares the text exactly, so "/a/./b"
// would not find "/a/b".
std::shared_ptr<Node> findNode(const std::string& path) {
    const auto found = state().nodes.find(path);
    return found == state().nodes.end() ? nullptr : found->second;
}

// Counts the call; returns the armed error when it is the one to fail, otherwise 0.
int countCall(CallKind kind, const std::string& path, bool wroteTo = false) {
    // The number is taken before anything is decided, so a call that fails or is refused
    // afterwards still uses it up.
    State& s = state();
    ++s.calls;
    int error = s.calls == s.failingCall ? s.failingError : 0;
    // The record copies the path, which can allocate, so it is built only when someone will look
    // at it: the recording, the hook or failedCall().
    if (s.recording || error != 0 || s.hook != nullptr) {
        CallRecord record{kind, path, findNode(path) != nullptr, wroteTo};
        if (s.hook != nullptr) {
            // The hook's answer replaces the armed error even when it is 0, so failCall() has no
            // effect while a hook is set.
            error = s.hook(s.calls, record);
        }
        if (error != 0) {
            // Copied here, as the record may be moved into the list just below. A later failure
            // overwrites an earlier one.
            s.failed = record;
        }
        if (s.recording) {
            s.records.push_back(std::move(record));
        }
    }
    return error;
}

// Needs an absolute path. "/a/b" gives "/a", "/a" gives "/", and "/" gives itself, so a loop that
// climbs with it must stop at "/" on its own.
std::string parentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A name without a slash comes back whole, since npos + 1 is 0. A name that ends in a slash gives
// an empty part.
std::string_view lastPart(std::string_view path) {
    return path.substr(path.find_last_of('/') + 1);
}

// 0 when the folder of `path` exists, or why it does not.
int folderError(const std::string& path) {
    // Climbs from the nearest folder to the root, because a file higher up changes the answer. For
    // "/in-memory/a/b/c" with "a" a file, "/in-memory/a/b" is missing and the climb goes on to
    // "a", which gives notAFolder. With "a" missing too, it reaches "/" and gives pathNotFound.
    for (std::string folder = parentOf(path);; folder = parentOf(folder)) {
        const std::shared_ptr<Node> node = findNode(folder);
        if (node != nullptr) {
            if (!node->folder) {
                return systemErrors().notAFolder;
            }
            // Only the direct parent settles it. An existing folder further up means that
            // something between it and the name is missing, so the climb goes on.
            if (folder == parentOf(path)) {
                return 0;
            }
        }
        if (folder == "/") {
            return systemErrors().pathNotFound;
        }
    }
}

// Takes the name as the caller wrote it and its absolute form. The empty name has to be caught in
// the first, as absolutePath() turns it into the working folder. The limits are inclusive: a last
// part of 255 bytes passes, one of 256 is refused.
int nameError(std::string_view name, const std::string& path) {
    if (name.empty()) {
        return systemErrors().pathNotFound;
    }
    return path.size() > kPathLimit || lastPart(path).size() > kNamePartLimit
               ? systemErrors().nameTooLong
               : 0;
}

// Does not check the folder above: openNode() has done so through folderError(), and putFile()
// asks it of its caller.
std::shared_ptr<Node> createFile(const std::string& path) {
    auto node = std::make_shared<Node>();
    node->index = state().nextIndex++;
    state().nodes[path] = node;
    return node;
}

// What open(2) answers for `path` in `mode`: the file, or the error.
std::shared_ptr<Node> openNode(const std::string& path, OpenMode mode, int& error) {
    // `error` must be 0 on entry: for a node that exists it is set only on a refusal, and the
    // return below reads it to decide.
    std::shared_ptr<Node> node = findNode(path);
    if (node == nullptr) {
        error = folderError(path);
        // Of the modes, only readWriteCreate makes a missing file. A folder that is missing is
        // reported before the file is.
        if (error == 0 && mode != OpenMode::readWriteCreate) {
            error = systemErrors().notFound;
        }
        return error == 0 ? createFile(path) : nullptr;
    }
    if (node->folder) {
        error = systemErrors().isFolder;
    } else if (node->readOnly && mode != OpenMode::readOnly) {
        error = systemErrors().accessDenied;
    }
    return error == 0 ? node : nullptr;
}

// The pointer goes into the handle map. It stays good while other handles are opened or closed,
// but not once this one is erased.
OpenFile* findHandle(FileHandle file) {
    const auto found = state().handles.find(file);
    return found == state().handles.end() ? nullptr : &found->second;
}

// Writes at the handle's position, which need not be the end of the file. Moves the position past
// the bytes written, so that the next write follows on.
void appendToFile(OpenFile& open, std::string_view bytes) {
    std::string& content = open.node->bytes;
    if (content.size() <= open.position) {
        // After a cut the position can lie beyond the end, and the gap is filled with zeros. With
        // 4 bytes left and the position at 10, six zeros come before the new bytes.
        content.resize(open.position, '\0');
        content.append(bytes);
    } else {
        // Overwrites what is there and lets the rest run past the end. With 10 bytes of content,
        // position 8 and 5 new bytes, 2 are replaced by 5 and the file grows to 13.
        content.replace(open.position, std::min(bytes.size(), content.size() - open.position),
                        bytes);
    }
    open.position += bytes.size();
    open.wroteTo = true;
}

// The name a call on `open` is counted under, without copying it: a call per record must not
// cost an allocation.
const std::string& pathOf(const OpenFile* open) {
    static const std::string kNoFile;
    return open != nullptr ? open->path : kNoFile;
}

}  // namespace

void reset() {
    PlatformCall inside;
    State& s = state();
    // Also drops the hook, the recording and the open handles, and starts the numbers of calls,
    // handles and nodes afresh. A test therefore arms its faults after this, not before.
    s = State{};
    makeFolder(kWorkingFolder);
}

void makeFolder(std::string_view path) {
    PlatformCall inside;
    std::string folder = absolutePath(path);
    while (true) {
        // The lookup itself adds an empty entry for a missing name, which is filled at once. A
        // name already there keeps its node, and so its index.
        auto& node = state().nodes[folder];
        if (node == nullptr) {
            node = std::make_shared<Node>();
            node->folder = true;
            node->index = state().nextIndex++;
        }
        // The root has to end the loop, as parentOf("/") is "/" again.
        if (folder == "/") {
            return;
        }
        folder = parentOf(folder);
    }
}

// Not counted as a call of the run. An existing file keeps its node, so its index stays and
// handles already open on it see the new bytes.
void putFile(std::string_view path, std::string_view bytes, bool readOnly) {
    PlatformCall inside;
    const std::string absolute = absolutePath(path);
    std::shared_ptr<Node> node = findNode(absolute);
    if (node == nullptr) {
        node = createFile(absolute);
    }
    node->bytes.assign(bytes);
    node->readOnly = readOnly;
}

// A copy of the contents, in order of name: later writes do not change it.
std::map<std::string, std::string> files() {
    PlatformCall inside;
    std::map<std::string, std::string> all;
    for (const auto& [path, node] : state().nodes) {
        if (!node->folder) {
            all.emplace(path, node->bytes);
        }
    }
    return all;
}

std::vector<std::string> fileNames() {
    PlatformCall inside;
    std::vector<std::string> names;
    for (const auto& [path, node] : state().nodes) {
        if (!node->folder) {
            names.push_back(path);
        }
    }
    return names;
}

// Points at the node's own bytes, not at a copy: it follows later writes and must not be used
// after reset().
const std::string* fileBytes(std::string_view path) {
    PlatformCall inside;
    const std::shared_ptr<Node> node = findNode(absolutePath(path));
    return node == nullptr || node->folder ? nullptr : &node->bytes;
}

std::string absolutePath(std::string_view path) {
    PlatformCall inside;
    const std::string_view folder = path.starts_with('/') ? std::string_view() : kWorkingFolder;
    // Built in place, part by part: a ".." step takes back the part before it. One string, as
    // every call of the platform that names a file asks for it.
    std::string normal;
    // Room for the longest result, so that the appends below do not allocate again. The 1 is spare
    // for a relative name, whose folder already ends in a separator.
    normal.reserve(folder.size() + path.size() + 1);
    // The folder's parts come first, then the path's, in one pass. "../x" builds "/in-memory", the
    // ".." takes it back to nothing, and "x" makes "/x".
    for (std::string_view rest : {folder, path}) {
        while (!rest.empty()) {
            const std::size_t slash = rest.find('/');
            const std::string_view part = rest.substr(0, slash);
            rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
            if (part == "..") {
                // Each part was added with its slash in front, so cutting at the last slash
                // removes exactly one part. At the root there is nothing to take back, and ".."
                // stays there.
                normal.resize(normal.empty() ? 0 : normal.find_last_of('/'));
            } else if (!part.empty() && part != ".") {
                normal.append("/").append(part);
            }
        }
    }
    return normal.empty() ? "/" : normal;
}

const std::string& standardOutput() {
    return state().standardOutput;
}

const std::string& standardError() {
    return state().standardError;
}

// close() erases its entry, so what is left in the map is what a run has not closed.
int openHandleCount() {
    return static_cast<int>(state().handles.size());
}

std::int64_t callCount() {
    return state().calls;
}

// Stays on until reset(). Only when it is called before the first counted call does record i
// belong to call number i + 1.
void recordCalls() {
    state().recording = true;
}

const std::vector<CallRecord>& recordedCalls() {
    return state().records;
}

// Holds one fault at a time: a second call replaces the first. A number that has already been
// passed does not come up again before reset().
void failCall(std::int64_t n, int error) {
    state().failingCall = n;
    state().failingError = error;
}

// nullptr takes the hook away, and failCall()'s fault counts again.
void setCallHook(CallHook hook) {
    state().hook = hook;
}

// Points into the state, so a later failure changes what it shows and reset() ends its use.
const CallRecord* failedCall() {
    return state().failed ? &*state().failed : nullptr;
}

bool insidePlatformCall() {
    return gDepth > 0;
}

// The calls the records layer makes, each counted as the system call it stands for.
namespace {

// Keeps no data of its own: everything lies in state(). The counted calls first mark themselves
// with PlatformCall, then ask countCall() whether to fail, and only then change files or handles.
class InMemoryFileSystem final : public FileSystem {
  public:
    OpenResult open(const char* path, OpenMode mode) override;
    std::int64_t read(FileHandle file, char* destination, std::size_t capacity,
                      int& error) override;
    int writeWhole(FileHandle file, std::string_view bytes, std::int64_t& written) override;
    int cut(FileHandle file, std::int64_t length) override;
    int close(FileHandle file) override;
    FileKind kindOf(const char* path) override;

    // Names as a POSIX file system takes them, against kWorkingFolder.
    std::string_view absoluteNamePrefix(std::string_view name) override {
        return !name.empty() && name.front() == '/' ? std::string_view() : kWorkingFolder;
    }
    bool namesReservedDevice(std::string_view) override { return false; }
    bool namesInAnsiCodePage() override { return false; }
    int nameTooLongError() override { return systemErrors().nameTooLong; }

    // One volume; a file's number is its node's.
    FileFacts factsOf(const char* path) override;
    int probeOpen(const char* path, FileKind kind) override;
    int creationError(const char* path) override;
    // Goes through open(), so it is counted and can fail as CallKind::open.
    OpenResult openForReading(const char* path) override { return open(path, OpenMode::readOnly); }
    OpenResult openForReadingAndWriting(const char* path) override;
    // Answers with the number asked for, so descriptors never run short here. A shortage is made
    // by failing an open.
    int descriptorsLeft(int enough) override { return enough; }
    std::int64_t fileSizeLimit() override { return INT64_MAX; }
    bool spaceOf(const char* path, std::int64_t& freeBytes, std::int64_t& blockSize) override;
    std::int64_t diskSizeOf(const char* path) override;
};

class InMemoryStreams final : public StandardStreams {
  public:
    // The streams are always there: nothing to put in their place.
    void guard() override {}
    int writeOutput(std::string_view bytes) override;
    void writeError(std::string_view bytes) override;
};

// Taken from the heap like any other allocation of the run, so that a count of the run's
// allocations includes it and can make it fail.
class HeapLargeMemory final : public LargeMemory {
  public:
    // No PlatformCall here, unlike in the file system's calls: the block must count as the run's.
    // The nothrow form returns nullptr when memory runs out, as LargeMemory promises.
    void* allocate(std::size_t bytes) override { return ::operator new(bytes, std::nothrow); }
    void release(void* block) override { ::operator delete(block); }
};

OpenResult InMemoryFileSystem::open(const char* path, OpenMode mode) {
    PlatformCall inside;
    const std::string absolute = absolutePath(path);
    // Asked before the name is looked at, so an injected failure leaves no new file behind.
    if (const int injected = countCall(CallKind::open, absolute); injected != 0) {
        return {kNoFile, injected};
    }
    int error = nameError(path, absolute);
    const std::shared_ptr<Node> node = error == 0 ? openNode(absolute, mode, error) : nullptr;
    if (node == nullptr) {
        return {kNoFile, error};
    }
    State& s = state();
    // Numbers are not used again before reset(), so a handle kept after its close is refused and
    // cannot reach a file opened later.
    const FileHandle handle = s.nextHandle++;
    // The position starts at 0 and the content is kept: opening for writing does not empty the
    // file.
    s.handles[handle] = {node, absolute, 0, mode != OpenMode::writeOnly, mode != OpenMode::readOnly,
                         false};
    return {handle, 0};
}

std::int64_t InMemoryFileSystem::read(FileHandle file, char* destination, std::size_t capacity,
                                      int& error) {
    PlatformCall inside;
    OpenFile* open = findHandle(file);
    // Counted before the handle is checked, so a read on a bad handle takes a number too, under an
    // empty path.
    error = countCall(CallKind::read, pathOf(open));
    if (error == 0 && (open == nullptr || !open->readable)) {
        error = systemErrors().badHandle;
    }
    if (error != 0) {
        return -1;
    }
    const std::string& bytes = open->node->bytes;
    // At or beyond the end the count is 0, which is how the end of the file is told. The test
    // comes first because the unsigned subtraction would wrap for a position past the end.
    const std::size_t count =
        open->position >= bytes.size() ? 0 : std::min(capacity, bytes.size() - open->position);
    if (count > 0) {
        // A read hands over bytes, not a string: no NUL is owed after them.
        // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
        std::memcpy(destination, bytes.data() + open->position, count);
    }
    open->position += count;
    return static_cast<std::int64_t>(count);
}

int InMemoryFileSystem::writeWhole(FileHandle file, std::string_view bytes, std::int64_t& written) {
    PlatformCall inside;
    OpenFile* open = findHandle(file);
    const int injected = countCall(CallKind::write, pathOf(open));
    // A bad handle is reported ahead of an injected error, and nothing is written.
    if (open == nullptr || !open->writable) {
        return systemErrors().badHandle;
    }
    // Goes on to the write below with half of the bytes, rounded down: of 5 bytes, 2 are written
    // and counted, and the error is still returned. Any other fault writes nothing.
    if (injected == systemErrors().diskFull) {
        // A filling disk takes what still fits of the record, then refuses the rest.
        bytes = bytes.substr(0, bytes.size() / 2);
    } else if (injected != 0) {
        return injected;
    }
    appendToFile(*open, bytes);
    // Adds to the caller's total and does not set it, so the caller gives it its starting value.
    written += static_cast<std::int64_t>(bytes.size());
    return injected;
}

int InMemoryFileSystem::cut(FileHandle file, std::int64_t length) {
    PlatformCall inside;
    OpenFile* open = findHandle(file);
    if (const int injected = countCall(CallKind::cut, pathOf(open)); injected != 0) {
        return injected;
    }
    if (open == nullptr || !open->writable) {
        return systemErrors().badHandle;
    }
    // A length beyond the end lengthens the file with zeros. The handle's position is not moved,
    // so a caller that cuts and writes on leaves a gap of zeros.
    open->node->bytes.resize(static_cast<std::size_t>(length), '\0');
    return 0;
}

int InMemoryFileSystem::close(FileHandle file) {
    PlatformCall inside;
    OpenFile* open = findHandle(file);
    // Unlike read() and writeWhole(), a handle that is not open is refused before it is counted.
    if (open == nullptr) {
        return systemErrors().badHandle;
    }
    // Must come before the erase, which destroys the path and the flag it reads.
    const int injected = countCall(CallKind::close, open->path, open->wroteTo);
    // Like close(2): the handle is gone whatever the answer.
    state().handles.erase(file);
    return injected;
}

FileKind InMemoryFileSystem::kindOf(const char* path) {
    PlatformCall inside;
    const std::string absolute = absolutePath(path);
    if (countCall(CallKind::kindOfFile, absolute) != 0) {
        return FileKind::unknown;
    }
    const std::shared_ptr<Node> node = findNode(absolute);
    if (node == nullptr) {
        // A file in the place of a folder gives unknown; a name or a folder that is simply not
        // there gives missing.
        return folderError(absolute) == systemErrors().notAFolder ? FileKind::unknown
                                                                  : FileKind::missing;
    }
    return node->folder ? FileKind::directory : FileKind::regular;
}

constexpr std::uint64_t kVolume = 1;

FileFacts InMemoryFileSystem::factsOf(const char* path) {
    PlatformCall inside;
    const std::string absolute = absolutePath(path);
    // The answer for a name that cannot be examined: it is known only by its spelling. The
    // branches below replace this where they learn more.
    FileFacts facts{FileKind::unknown, 0, {FileIdentity::Kind::spelling, 0, 0, path}};
    if (const int injected = countCall(CallKind::facts, absolute); injected != 0) {
        facts.osError = injected;
        return facts;
    }
    if (const std::shared_ptr<Node> node = findNode(absolute); node != nullptr) {
        facts.kind = node->folder ? FileKind::directory : FileKind::regular;
        facts.identity = {FileIdentity::Kind::file, kVolume, node->index, {}};
        return facts;
    }
    const int error = folderError(absolute);
    if (error == systemErrors().notAFolder) {
        facts.osError = error;
        return facts;
    }
    facts.kind = FileKind::missing;
    const std::string_view leaf = lastPart(path);
    // A missing file is named by its folder's index and its last part, so "x" and "a/../x" give
    // the same identity. Without an existing parent there is no index to read, and a last part
    // that is empty, "." or ".." does not name an entry of that parent; these keep the spelling.
    if (error == 0 && !leaf.empty() && leaf != "." && leaf != "..") {
        facts.identity = {FileIdentity::Kind::nameInFolder, kVolume,
                          findNode(parentOf(absolute))->index, leaf};
    }
    return facts;
}

OpenResult InMemoryFileSystem::openForReadingAndWriting(const char* path) {
    // Never created: a name gone meanwhile is refused as a read-only open refuses it.
    if (findNode(absolutePath(path)) == nullptr) {
        return open(path, OpenMode::readOnly);
    }
    // The node exists, so this mode creates nothing here. The lookup above is not counted, so
    // either way the run has made one open.
    return open(path, OpenMode::readWriteCreate);
}

// Gives the answer that an open for reading and writing would give for an existing name, but opens
// no handle. The kind the caller passes is not used.
int InMemoryFileSystem::probeOpen(const char* path, FileKind) {
    PlatformCall inside;
    const std::string absolute = absolutePath(path);
    if (const int injected = countCall(CallKind::probe, absolute); injected != 0) {
        return injected;
    }
    const std::shared_ptr<Node> node = findNode(absolute);
    if (node == nullptr) {
        const int error = folderError(absolute);
        return error != 0 ? error : systemErrors().notFound;
    }
    if (node->folder) {
        return systemErrors().isFolder;
    }
    return node->readOnly ? systemErrors().accessDenied : 0;
}

// Looks only at the name and its folder, not at whether the file already exists, and creates
// nothing.
int InMemoryFileSystem::creationError(const char* path) {
    PlatformCall inside;
    const std::string absolute = absolutePath(path);
    if (const int injected = countCall(CallKind::creation, absolute); injected != 0) {
        return injected;
    }
    if (const int error = nameError(path, absolute); error != 0) {
        return error;
    }
    return folderError(absolute);
}

bool InMemoryFileSystem::spaceOf(const char* path, std::int64_t& freeBytes,
                                 std::int64_t& blockSize) {
    PlatformCall inside;
    // On a failure both results are left as the caller had them.
    if (countCall(CallKind::space, absolutePath(path)) != 0) {
        return false;
    }
    // Room without end: a disk that fills is a fault of a write.
    freeBytes = INT64_MAX / 2;
    blockSize = 4096;
    return true;
}

// Counted as CallKind::facts. -1 stands for a failed call, a missing name and a folder alike; an
// empty file gives 0.
std::int64_t InMemoryFileSystem::diskSizeOf(const char* path) {
    PlatformCall inside;
    const std::string absolute = absolutePath(path);
    if (countCall(CallKind::facts, absolute) != 0) {
        return -1;
    }
    const std::shared_ptr<Node> node = findNode(absolute);
    return node == nullptr || node->folder ? -1 : static_cast<std::int64_t>(node->bytes.size());
}

int InMemoryStreams::writeOutput(std::string_view bytes) {
    PlatformCall inside;
    // An injected error keeps the whole text out, even for a full disk: the half write belongs to
    // writeWhole() alone.
    if (const int injected = countCall(CallKind::consoleWrite, ""); injected != 0) {
        return injected;
    }
    state().standardOutput.append(bytes);
    return 0;
}

void InMemoryStreams::writeError(std::string_view bytes) {
    PlatformCall inside;
    // There is no result to carry an error, so a failure shows only in the missing text and in
    // failedCall().
    if (countCall(CallKind::errorWrite, "") == 0) {
        state().standardError.append(bytes);
    }
}

// Static objects, because the seam is handed references to them that are used for the rest of the
// run.
InMemoryFileSystem gFiles;
InMemoryStreams gStreams;
HeapLargeMemory gLargeMemory;

}  // namespace

// Only chooses the platform. The root and the working folder come from reset(), and until they
// exist a file cannot be created by an open.
void useInMemoryPlatform() {
    useFileSystem(gFiles);
    useStandardStreams(gStreams);
    useLargeMemory(gLargeMemory);
}

}  // namespace memory
}  // namespace kestro::platform
