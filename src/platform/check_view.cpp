// The check's view: files by identity, their bytes read from the disk until a run would change
// them, and the changes in memory.

#include "platform/check_view.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/file_facts.h"

namespace kestro::platform {
namespace {

constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1U) != 0 ? 0xEDB88320U ^ (crc >> 1) : crc >> 1;
        }
        table[byte] = crc;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

// The CRC-32 of the bytes `crc` was taken of, followed by `bytes`.
std::uint32_t extendCrc(std::uint32_t crc, std::string_view bytes) {
    crc = ~crc;
    for (const char c : bytes) {
        crc = kCrcTable[(crc ^ static_cast<unsigned char>(c)) & 0xFFU] ^ (crc >> 8);
    }
    return ~crc;
}

// Bytes that stay where they are for the process: the names and last steps the tables point to,
// each followed by a NUL byte, so that a name can be handed to the system as it is.
class TextStore {
  public:
    std::string_view keep(std::string_view text) {
        const std::size_t size = text.size() + 1;
        if (chunks_.empty() || kChunkBytes - used_ < size) {
            chunks_.push_back(std::make_unique<char[]>(std::max(kChunkBytes, size)));
            used_ = 0;
        }
        char* const at = chunks_.back().get() + used_;
        std::copy_n(text.data(), text.size(), at);
        at[text.size()] = '\0';
        used_ += size;
        return {at, text.size()};
    }

  private:
    static constexpr std::size_t kChunkBytes = 1 << 16;
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t used_ = 0;
};

// What the system said of the names asked for: a run asks after one name several times within
// a list entry (its kind, then the open; the check its file number before), and the check has
// asked after every listed name once before the run starts. Nothing on the disk changes under a
// check, so the answers are kept, found by the name's hash, as many as the tables hold; when
// the answers or their names fill their room, all are dropped and asked again as needed.
//
// The answers and names are laid down one after the other as names come, and only a small index
// is spread by hash: a page of memory the check touches first costs about as much as a system
// call, so the check touches only as much as its list has names.
class RecentNames {
  public:
    static constexpr int kUnasked = -1;

    struct Answers {
        FileFacts facts;
        int creation;  // creationError, or kUnasked
        int probe;     // probeOpen, or kUnasked
    };

    explicit RecentNames(FileSystem& disk)
        : disk_(disk),
          index_(std::make_unique<std::uint16_t[]>(kIndexSlots)),
          answers_(std::make_unique_for_overwrite<KeptBytes[]>(kKeptAnswers)),
          names_(std::make_unique_for_overwrite<char[]>(kNameBytes)) {}

    Answers& of(const char* path) {
        const std::string_view name(path);
        const std::size_t hash = hashNameInFolder(name);
        std::size_t slot = hash & (kIndexSlots - 1);
        for (; index_[slot] != 0; slot = (slot + 1) & (kIndexSlots - 1)) {
            Kept& kept = keptAt(index_[slot] - std::size_t{1});
            if (name == std::string_view(names_.get() + kept.nameStart, kept.nameLength)) {
                return kept.answers;
            }
        }
        const FileFacts facts = disk_.factsOf(path);
        // Kept where its last step lies in the name; a symbolic link's target lies in a buffer
        // of the system's answer that the next question reuses.
        const std::string_view leaf = facts.identity.leaf;
        const bool leafInName = leaf.empty() || name.ends_with(leaf);
        if (name.size() > kLongestKeptName || !leafInName) {
            once_ = {facts, kUnasked, kUnasked};
            return once_;
        }
        if (keptCount_ == kKeptAnswers || kNameBytes - namesUsed_ < name.size() + 1) {
            forgetAll();
            slot = hash & (kIndexSlots - 1);
        }
        char* const kept = names_.get() + namesUsed_;
        std::copy_n(path, name.size() + 1, kept);
        Kept& entry = *std::construct_at(
            reinterpret_cast<Kept*>(answers_[keptCount_].bytes),
            Kept{{facts, kUnasked, kUnasked}, namesUsed_, static_cast<std::uint32_t>(name.size())});
        entry.answers.facts.identity.leaf = {kept + name.size() - leaf.size(), leaf.size()};
        namesUsed_ += name.size() + 1;
        index_[slot] = static_cast<std::uint16_t>(++keptCount_);
        return entry.answers;
    }

    int creationError(const char* path) {
        Answers& answers = of(path);
        if (answers.creation == kUnasked) {
            answers.creation = disk_.creationError(path);
        }
        return answers.creation;
    }

    int probeOpen(const char* path) {
        Answers& answers = of(path);
        if (answers.probe == kUnasked) {
            answers.probe = disk_.probeOpen(path, answers.facts.kind);
        }
        return answers.probe;
    }

  private:
    void forgetAll() {
        std::fill_n(index_.get(), kIndexSlots, std::uint16_t{0});
        keptCount_ = 0;
        namesUsed_ = 0;
    }

    // Room for the names of a list of 4,000 files; the index is never more than half full.
    static constexpr std::size_t kIndexSlots = 16384;
    static constexpr std::size_t kKeptAnswers = 8192;
    static constexpr std::size_t kNameBytes = kKeptAnswers * 32;
    static constexpr std::size_t kLongestKeptName = 200;
    struct Kept {
        Answers answers;
        std::uint32_t nameStart;  // in names_, followed by a NUL byte
        std::uint32_t nameLength;
    };
    // Raw bytes until answers are put there: the members' own initialisers would write all of
    // them at the start.
    struct KeptBytes {
        alignas(Kept) std::byte bytes[sizeof(Kept)];
    };
    static_assert(std::is_trivially_destructible_v<Kept>);
    Kept& keptAt(std::size_t at) {
        return *std::launder(reinterpret_cast<Kept*>(answers_[at].bytes));
    }

    FileSystem& disk_;
    std::unique_ptr<std::uint16_t[]> index_;  // per hash: 1 + the place in answers_, 0: none
    std::unique_ptr<KeptBytes[]> answers_;    // filled from the front
    std::unique_ptr<char[]> names_;           // filled from the front
    std::size_t keptCount_ = 0;
    std::uint32_t namesUsed_ = 0;
    Answers once_{};  // the answers of a name that is not kept
};

// One file as the view holds it: every file the run opens or the check asks after, whatever
// names lead to it. Small: a list of 100,000 entries may name 200,000 files, and only the few
// whose bytes are kept hold them, elsewhere.
struct ViewFile {
    static constexpr std::uint32_t kNoBytes = UINT32_MAX;

    FileIdentity identity;  // its last step or spelling in the view's kept text
    // The name it was first opened by; until then the name it was first asked after.
    std::string_view name;
    // Not kept: the length, and the checksum of its first crcLength bytes.
    std::int64_t length = 0;
    std::int64_t crcLength = 0;
    std::uint32_t crc = 0;
    std::uint32_t bytes = kNoBytes;  // kept: the whole file once changed, in the view's keptBytes_
    // A listed file read whole before the run, as the run's open of it found it: its bytes in
    // the view's disk copies, from copyStart.
    std::uint32_t copyStart = 0;
    std::uint32_t copyLength = kNoBytes;
    std::uint32_t changesTag = 0;  // the entry that `changes` tell of; 0: none yet
    FileChanges changes;
    bool onDisk = false;      // it existed before the run
    bool opened = false;      // a run's open reached it
    bool created = false;     // a run's open created it
    bool keepsBytes = false;  // its bytes are kept once it changes
    bool changed = false;
    bool cut = false;  // cut since the run began: no byte of the disk's is left beyond `length`
    bool holdsBytes() const { return bytes != kNoBytes; }
    bool copied() const { return copyLength != kNoBytes; }
};

// A changed file whose bytes are not kept can still be read where it holds none: created, or
// cut to nothing, and not written since.
bool holdsNoByte(const ViewFile& viewed) {
    return viewed.length == 0 && (!viewed.onDisk || viewed.cut);
}

// The files, each once, found by identity. Reserved for the longest list and filled from the
// front; the slots grow with the files, so that a short list touches little memory.
class FileTable {
  public:
    void reserve(std::size_t count) {
        files_.reserve(count);
        slots_.assign(1024, -1);
    }

    int find(const FileIdentity& id) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = hashOf(id) & mask;; slot = (slot + 1) & mask) {
            const int at = slots_[slot];
            if (at < 0 || sameFile(files_[static_cast<std::size_t>(at)].identity, id)) {
                return at;
            }
        }
    }

    // REQUIRES: find(file.identity) < 0; its last step lies in kept text.
    int add(const ViewFile& file) {
        if (2 * (files_.size() + 1) > slots_.size()) {
            grow();
        }
        files_.push_back(file);
        const int at = static_cast<int>(files_.size() - 1);
        place(at);
        return at;
    }

    ViewFile& operator[](int at) { return files_[static_cast<std::size_t>(at)]; }
    const ViewFile& operator[](int at) const { return files_[static_cast<std::size_t>(at)]; }

  private:
    void place(int at) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t slot = hashOf((*this)[at].identity) & mask;
        while (slots_[slot] >= 0) {
            slot = (slot + 1) & mask;
        }
        slots_[slot] = at;
    }

    void grow() {
        slots_.assign(2 * slots_.size(), -1);
        for (std::size_t at = 0; at < files_.size(); ++at) {
            place(static_cast<int>(at));
        }
    }

    std::vector<ViewFile> files_;
    std::vector<int> slots_;
};

struct ViewHandle {
    int file = -1;  // -1: the slot is free
    std::int64_t position = 0;
    FileHandle disk = kNoFile;  // the file's bytes on the disk, read while it is unchanged
    bool diskEnded = false;     // a read met the end of the bytes on the disk
};

class CheckView final : public FileSystem {
  public:
    // Over `disk`, the file system a run would work on.
    CheckView(ForecastEndHandler onEnd, std::size_t maxNames, bool checksums, FileSystem& disk)
        : onEnd_(onEnd),
          checksums_(checksums),
          disk_(disk),
          recent_(disk),
          descriptorsLeft_(disk.descriptorsLeft(kRunFiles)),
          sizeLimit_(disk.fileSizeLimit()) {
        files_.reserve(maxNames);
        changed_.reserve(maxNames);
    }

    // A run's open takes a descriptor first and only then looks at the name: once its limit is
    // reached, every open is refused alike, and nothing is created.
    OpenResult open(const char* path, OpenMode mode) override {
        if (runHolds_ >= descriptorsLeft_) {
            return {kNoFile, tooManyOpenFilesError()};
        }
        const OpenResult opened = openAsARun(path, mode);
        runHolds_ += opened.file != kNoFile ? 1 : 0;
        return opened;
    }

    OpenResult openAsARun(const char* path, OpenMode mode) {
        const FileFacts facts = recent_.of(path).facts;
        switch (facts.kind) {
            case FileKind::missing:
                return openMissing(path, facts, mode);
            case FileKind::regular:
                return openExisting(path, facts, mode);
            case FileKind::fifo:
                end(ForecastEnd::fifo, path);
            case FileKind::device:
                end(ForecastEnd::device, path);
            case FileKind::directory:
            case FileKind::other:
            case FileKind::unknown:
                break;
        }
        // A folder, a socket, a name the system cannot resolve: the system refuses the open
        // itself, and says why.
        if (const int error = recent_.probeOpen(path); error != 0) {
            return {kNoFile, error};
        }
        end(ForecastEnd::device, path);
    }

    std::int64_t read(FileHandle file, char* destination, std::size_t capacity,
                      int& error) override {
        ViewHandle& handle = handleOf(file);
        ViewFile& viewed = files_[handle.file];
        error = 0;
        if (!viewed.changed && viewed.copied()) {
            return readFrom({diskCopies_.get() + viewed.copyStart, viewed.copyLength}, handle,
                            destination, capacity);
        }
        if (!viewed.changed) {
            if (handle.disk == kNoFile) {
                const OpenResult disk = disk_.openForReading(viewed.name.data());
                if (disk.file == kNoFile) {
                    error = disk.error;
                    return -1;
                }
                handle.disk = disk.file;
            }
            if (handle.diskEnded) {
                return 0;
            }
            const std::int64_t got = disk_.read(handle.disk, destination, capacity, error);
            handle.position += got > 0 ? got : 0;
            // A regular file gives fewer bytes than asked for only at its end: the next read
            // would only say so.
            handle.diskEnded = got >= 0 && static_cast<std::size_t>(got) < capacity;
            return got;
        }
        if (!viewed.holdsBytes()) {
            if (!holdsNoByte(viewed)) {
                end(ForecastEnd::bytesNotKept, viewed.name.data());
            }
            return 0;
        }
        return readFrom(bytesOf(viewed), handle, destination, capacity);
    }

    // A read of bytes the view holds, at the handle's position.
    static std::int64_t readFrom(std::string_view bytes, ViewHandle& handle, char* destination,
                                 std::size_t capacity) {
        const auto size = static_cast<std::int64_t>(bytes.size());
        const std::int64_t count = std::min(static_cast<std::int64_t>(capacity),
                                            std::max<std::int64_t>(0, size - handle.position));
        std::copy_n(bytes.data() + handle.position, count, destination);
        handle.position += count;
        return count;
    }

    // Beyond the process's file-size limit a run's write takes what fits, and the next write is
    // refused: the same here.
    int writeWhole(FileHandle file, std::string_view bytes, std::int64_t& written) override {
        ViewHandle& handle = handleOf(file);
        const std::int64_t room = std::max<std::int64_t>(0, sizeLimit_ - handle.position);
        const bool beyondLimit = static_cast<std::int64_t>(bytes.size()) > room;
        if (beyondLimit) {
            bytes = bytes.substr(0, static_cast<std::size_t>(room));
        }
        writeInView(handle, bytes, written);
        return beyondLimit ? fileTooLargeError() : 0;
    }

    void writeInView(ViewHandle& handle, std::string_view bytes, std::int64_t& written) {
        ViewFile& viewed = change(handle.file);
        const auto count = static_cast<std::int64_t>(bytes.size());
        if (viewed.holdsBytes()) {
            std::string& kept = bytesOf(viewed);
            const auto at = static_cast<std::size_t>(handle.position);
            if (kept.size() < at + bytes.size()) {
                kept.resize(at + bytes.size());
            }
            kept.replace(at, bytes.size(), bytes);
        } else {
            if (handle.position == 0) {
                viewed.crc = 0;
                viewed.crcLength = 0;
            }
            if (handle.position == viewed.crcLength) {
                viewed.crc = checksums_ ? extendCrc(viewed.crc, bytes) : 0;
                viewed.crcLength += count;
            }
            viewed.length = std::max(viewed.length, handle.position + count);
        }
        handle.position += count;
        written += count;
    }

    int cut(FileHandle file, std::int64_t length) override {
        ViewFile& viewed = change(handleOf(file).file);
        viewed.changes.cut = true;
        if (viewed.holdsBytes()) {
            bytesOf(viewed).resize(static_cast<std::size_t>(length));
        } else {
            viewed.length = length;
            viewed.cut = true;
        }
        return 0;
    }

    int close(FileHandle file) override {
        ViewHandle& handle = handleOf(file);
        if (handle.disk != kNoFile) {
            disk_.close(handle.disk);
        }
        handle = ViewHandle{};
        --runHolds_;
        return 0;
    }

    FileKind kindOf(const char* path) override {
        const FileFacts facts = recent_.of(path).facts;
        if (facts.kind == FileKind::missing) {
            if (const int known = files_.find(facts.identity);
                known >= 0 && files_[known].created) {
                return FileKind::regular;
            }
        }
        return facts.kind;
    }

    FileNumber numberOf(const char* path) {
        const FileFacts facts = recent_.of(path).facts;
        return static_cast<FileNumber>(fileAt(path, facts));
    }

    void keepBytesOf(const char* path) {
        const FileFacts facts = recent_.of(path).facts;
        if (facts.kind == FileKind::missing || facts.kind == FileKind::regular) {
            ViewFile& viewed = files_[fileAt(path, facts)];
            viewed.keepsBytes = true;
            if (facts.kind == FileKind::regular && !viewed.copied()) {
                copyFromDisk(viewed, path);
            }
        }
    }

    void beginEntry() { ++entryTag_; }

    FileChanges entryChangesOf(FileNumber number) const {
        const ViewFile& viewed = files_[static_cast<int>(number)];
        if (viewed.changesTag != entryTag_) {
            return {};
        }
        FileChanges changes = viewed.changes;
        changes.leftEmpty =
            viewed.holdsBytes() ? keptBytes_[viewed.bytes].empty() : holdsNoByte(viewed);
        return changes;
    }

    std::size_t changedCount() const { return changed_.size(); }

    // Each file system's room is asked once, with the first changed file on it; the old
    // lengths only on one where the new lengths alone would not fit.
    std::size_t shortfalls(SpaceShortfall* out, std::size_t capacity) const {
        std::array<VolumeRoom, kVolumesTold> volumes{};
        std::size_t volumeCount = 0;
        for (const int file : changed_) {
            const ViewFile& viewed = files_[file];
            VolumeRoom* room = roomOf(viewed, volumes, volumeCount);
            if (room != nullptr && room->known) {
                room->added += inBlocks(lengthOf(viewed), room->blockSize);
            }
        }
        std::size_t told = 0;
        for (std::size_t at = 0; at < volumeCount && told < capacity; ++at) {
            VolumeRoom& room = volumes[at];
            if (!room.known || room.added <= room.freeBytes) {
                continue;
            }
            room.added -= oldBlocksOn(room);
            if (room.added > room.freeBytes) {
                out[told++] = {room.first->name, room.freeBytes, room.added};
            }
        }
        return told;
    }

    ChangedFile changedAt(std::size_t index) const {
        const ViewFile& viewed = files_[changed_[index]];
        if (viewed.holdsBytes()) {
            const std::string& kept = keptBytes_[viewed.bytes];
            return {viewed.name, static_cast<std::int64_t>(kept.size()),
                    checksums_ ? extendCrc(0, kept) : 0};
        }
        return {viewed.name, viewed.length, viewed.crc};
    }

  private:
    // The room of one file system the changes reach, and what they add there.
    struct VolumeRoom {
        std::uint64_t volume = 0;
        const ViewFile* first = nullptr;
        bool known = false;
        std::int64_t freeBytes = 0;
        std::int64_t blockSize = 1;
        std::int64_t added = 0;
    };
    // A run writes its outputs beside its track files: more file systems than this are not
    // told.
    static constexpr std::size_t kVolumesTold = 16;

    static std::int64_t inBlocks(std::int64_t length, std::int64_t blockSize) {
        return (length + blockSize - 1) / blockSize * blockSize;
    }

    std::int64_t lengthOf(const ViewFile& viewed) const {
        return viewed.holdsBytes() ? static_cast<std::int64_t>(keptBytes_[viewed.bytes].size())
                                   : viewed.length;
    }

    VolumeRoom* roomOf(const ViewFile& viewed, std::array<VolumeRoom, kVolumesTold>& volumes,
                       std::size_t& count) const {
        if (viewed.identity.kind == FileIdentity::Kind::spelling) {
            return nullptr;
        }
        for (std::size_t at = 0; at < count; ++at) {
            if (volumes[at].volume == viewed.identity.volume) {
                return &volumes[at];
            }
        }
        if (count == volumes.size()) {
            return nullptr;
        }
        VolumeRoom& room = volumes[count++];
        room.volume = viewed.identity.volume;
        room.first = &viewed;
        room.known = disk_.spaceOf(viewed.name.data(), room.freeBytes, room.blockSize);
        return &room;
    }

    // What the files on the disk before the run held on that file system.
    std::int64_t oldBlocksOn(const VolumeRoom& room) const {
        std::int64_t blocks = 0;
        for (const int file : changed_) {
            const ViewFile& viewed = files_[file];
            if (viewed.onDisk && viewed.identity.kind != FileIdentity::Kind::spelling &&
                viewed.identity.volume == room.volume) {
                blocks += inBlocks(std::max<std::int64_t>(0, disk_.diskSizeOf(viewed.name.data())),
                                   room.blockSize);
            }
        }
        return blocks;
    }

    [[noreturn]] void end(ForecastEnd why, const char* path) {
        onEnd_(why, path);
        std::abort();  // the handler must not return
    }

    OpenResult openMissing(const char* path, const FileFacts& facts, OpenMode mode) {
        const int file = fileAt(path, facts);
        if (files_[file].created) {
            return handleOn(opened(file, path), kNoFile);
        }
        // An empty name, or an open that does not create: the system's own refusal.
        if (mode != OpenMode::readWriteCreate || *path == '\0') {
            return {kNoFile, recent_.probeOpen(path)};
        }
        const int error = recent_.creationError(path);
        if (error == kCreateNotAskable) {
            end(ForecastEnd::systemCreate, path);
        }
        if (error != 0) {
            return {kNoFile, error};
        }
        ViewFile& created = change(file);
        created.created = true;
        created.changes.created = true;
        return handleOn(opened(file, path), kNoFile);
    }

    OpenResult openExisting(const char* path, const FileFacts& facts, OpenMode mode) {
        // A listed file that no entry changed yet is read as the run reads it: the run's own
        // open of it is its answer and gives the bytes, one question for two.
        if (const int listed = files_.find(facts.identity);
            mode != OpenMode::readOnly && listed >= 0 && files_[listed].keepsBytes &&
            !files_[listed].changed) {
            // Read whole before the run: the open was granted then, and the bytes are here.
            if (files_[listed].copied()) {
                return handleOn(opened(listed, path), kNoFile);
            }
            const OpenResult disk = disk_.openForReadingAndWriting(path);
            if (disk.file == kNoFile) {
                return disk;
            }
            return handleOn(opened(listed, path), disk.file);
        }
        if (mode != OpenMode::readOnly) {
            if (const int error = recent_.probeOpen(path); error != 0) {
                return {kNoFile, error};
            }
        }
        const int file = opened(fileAt(path, facts), path);
        // The probe answered for an open for writing: its bytes are opened at the first read,
        // which an output never makes. A read-only open is itself the system's answer.
        if (mode != OpenMode::readOnly) {
            return handleOn(file, kNoFile);
        }
        const OpenResult disk = disk_.openForReading(path);
        if (disk.file == kNoFile) {
            return disk;
        }
        return handleOn(file, disk.file);
    }

    // The file `path` stands for, added when it is not known yet.
    int fileAt(const char* path, const FileFacts& facts) {
        if (const int known = files_.find(facts.identity); known >= 0) {
            return known;
        }
        ViewFile viewed;
        viewed.name = text_.keep(std::string_view(path));
        // The last step mostly ends the name itself: kept once.
        const std::string_view leaf = facts.identity.leaf;
        viewed.identity = facts.identity;
        viewed.identity.leaf = viewed.name.ends_with(leaf)
                                   ? viewed.name.substr(viewed.name.size() - leaf.size())
                                   : text_.keep(leaf);
        viewed.onDisk = facts.kind != FileKind::missing;
        return files_.add(viewed);
    }

    // The file, reached by a run's open of `path`: its first open names it.
    int opened(int file, const char* path) {
        ViewFile& viewed = files_[file];
        if (!viewed.opened) {
            viewed.opened = true;
            if (viewed.name != path) {
                viewed.name = text_.keep(std::string_view(path));
            }
        }
        return file;
    }

    // The file, marked changed by the entry at hand. Called for every write: what is new to
    // the entry or to the run is marked apart.
    ViewFile& change(int file) {
        ViewFile& viewed = files_[file];
        if (viewed.changesTag != entryTag_ || !viewed.changed) [[unlikely]] {
            markChange(viewed, file);
        }
        return viewed;
    }

    // A kept file's bytes are taken from the disk at its first change.
    void markChange(ViewFile& viewed, int file) {
        if (viewed.changesTag != entryTag_) {
            viewed.changesTag = entryTag_;
            viewed.changes = {};
        }
        if (viewed.changed) {
            return;
        }
        viewed.changed = true;
        viewed.changes.replaced = viewed.onDisk;
        changed_.push_back(file);
        if (viewed.keepsBytes) {
            viewed.bytes = static_cast<std::uint32_t>(keptBytes_.size());
            keptBytes_.emplace_back();
            if (viewed.onDisk) {
                readWhole(viewed);
            }
        }
    }

    void readWhole(ViewFile& viewed) {
        if (viewed.copied()) {
            bytesOf(viewed).assign(diskCopies_.get() + viewed.copyStart, viewed.copyLength);
            return;
        }
        const OpenResult disk = disk_.openForReading(viewed.name.data());
        if (disk.file == kNoFile) {
            end(ForecastEnd::bytesNotKept, viewed.name.data());
        }
        char block[1 << 16];
        int error = 0;
        for (std::int64_t got = 0; (got = disk_.read(disk.file, block, sizeof block, error)) > 0;) {
            bytesOf(viewed).append(block, static_cast<std::size_t>(got));
        }
        disk_.close(disk.file);
        if (error != 0) {
            end(ForecastEnd::bytesNotKept, viewed.name.data());
        }
    }

    std::string& bytesOf(const ViewFile& viewed) { return keptBytes_[viewed.bytes]; }

    // Reads the listed file `path` whole through the run's own open of it, where it fits the
    // room left for such copies: a later entry then reads it without asking the disk again,
    // which on some systems costs as much as the read. A file the open refuses, or too long,
    // is left to be read as the run reads it.
    void copyFromDisk(ViewFile& viewed, const char* path) {
        const std::uint32_t start = copiesUsed_;
        const std::uint32_t room = std::min(kCopyRoom - start, kCopiedFileRoom);
        if (room == 0) {
            return;
        }
        const OpenResult disk = disk_.openForReadingAndWriting(path);
        if (disk.file == kNoFile) {
            return;
        }
        if (diskCopies_ == nullptr) {
            diskCopies_ = std::make_unique_for_overwrite<char[]>(kCopyRoom + 1);
        }
        std::uint32_t length = 0;
        int error = 0;
        // One byte more than the room tells a file that does not fit.
        for (std::int64_t got = 0;
             length <= room && (got = disk_.read(disk.file, diskCopies_.get() + start + length,
                                                 room + 1 - length, error)) > 0;) {
            length += static_cast<std::uint32_t>(got);
        }
        disk_.close(disk.file);
        if (error == 0 && length <= room) {
            viewed.copyStart = start;
            viewed.copyLength = length;
            copiesUsed_ = start + length;
        }
    }

    OpenResult handleOn(int file, FileHandle disk) {
        for (std::size_t slot = 0; slot < handles_.size(); ++slot) {
            if (handles_[slot].file < 0) {
                handles_[slot] = {file, 0, disk, false};
                return {static_cast<FileHandle>(slot + 1), 0};
            }
        }
        std::abort();  // a run holds three files at most
    }

    ViewHandle& handleOf(FileHandle file) {
        return handles_.at(static_cast<std::size_t>(file - 1));
    }

    // A run holds the list and one track or output file at a time: room for one more says that
    // its opens are never refused for want of descriptors.
    static constexpr int kRunFiles = 3;

    ForecastEndHandler onEnd_;
    bool checksums_;
    FileSystem& disk_;  // the file system under the view, which it reads and asks
    RecentNames recent_;
    int descriptorsLeft_;  // for the files of a run, counted when the check started
    std::int64_t sizeLimit_;
    int runHolds_ = 0;  // files the run over the view holds open
    TextStore text_;
    FileTable files_;
    std::vector<int> changed_;
    std::vector<std::string> keptBytes_;  // of the files whose bytes are kept
    // The listed files read whole before the run, one after the other; made at the first.
    static constexpr std::uint32_t kCopyRoom = 2U << 20;
    static constexpr std::uint32_t kCopiedFileRoom = 64U << 10;
    std::unique_ptr<char[]> diskCopies_;
    std::uint32_t copiesUsed_ = 0;
    std::array<ViewHandle, 8> handles_{};
    std::uint32_t entryTag_ = 1;  // the entry whose changes are recorded now
};

CheckView* gView = nullptr;

}  // namespace

FileSystem& checkView(ForecastEndHandler onEnd, std::size_t maxNames, bool checksums) {
    if (gView == nullptr) {
        gView = new CheckView(onEnd, maxNames, checksums, fileSystem());
    }
    return *gView;
}

void keepBytesOf(const char* path) {
    gView->keepBytesOf(path);
}

FileNumber fileNumberOf(const char* path) {
    return gView->numberOf(path);
}

void beginEntry() {
    gView->beginEntry();
}

FileChanges entryChangesOf(FileNumber file) {
    return gView->entryChangesOf(file);
}

std::size_t changedFileCount() {
    return gView == nullptr ? 0 : gView->changedCount();
}

ChangedFile changedFile(std::size_t index) {
    return gView->changedAt(index);
}

std::size_t spaceShortfalls(SpaceShortfall* shortfalls, std::size_t capacity) {
    return gView == nullptr ? 0 : gView->shortfalls(shortfalls, capacity);
}

}  // namespace kestro::platform
