// The three parts of the seam that the program picks when it starts (file_system.h,
// standard_streams.h, large_memory.h): for each, the system's own, which goes straight to the
// functions that do the work, and the one in use, the system's until another is picked.

#include "platform/file_system.h"
#include "platform/large_memory.h"
#include "platform/standard_streams.h"

namespace kestro::platform {
namespace {

class SystemFileSystem final : public FileSystem {
  public:
    OpenResult open(const char* path, OpenMode mode) override { return openFile(path, mode); }
    std::int64_t read(FileHandle file, char* destination, std::size_t capacity,
                      int& error) override {
        return readFile(file, destination, capacity, error);
    }
    int writeWhole(FileHandle file, std::string_view bytes, std::int64_t& written) override {
        return platform::writeWhole(file, bytes, written);
    }
    int cut(FileHandle file, std::int64_t length) override { return cutFile(file, length); }
    int close(FileHandle file) override { return closeFile(file); }
    FileKind kindOf(const char* path) override { return kindOfFile(path); }
};

class SystemStandardStreams final : public StandardStreams {
  public:
    void guard() override { guardStandardStreams(); }
    int writeOutput(std::string_view bytes) override { return writeStandardOutput(bytes); }
    void writeError(std::string_view bytes) override { writeStandardError(bytes); }
};

class SystemLargeMemory final : public LargeMemory {
  public:
    void* allocate(std::size_t bytes) override { return allocateLargeBlock(bytes); }
    void release(void* block) override { releaseLargeBlock(block); }
};

// The system's part, and the one in use.
template <typename Part, typename SystemPart>
struct Choice {
    SystemPart system;
    Part* inUse = &system;
};

Choice<FileSystem, SystemFileSystem> gFiles;
Choice<StandardStreams, SystemStandardStreams> gStreams;
Choice<LargeMemory, SystemLargeMemory> gMemory;

}  // namespace

FileSystem& systemFileSystem() {
    return gFiles.system;
}

FileSystem& fileSystem() {
    return *gFiles.inUse;
}

void useFileSystem(FileSystem& files) {
    gFiles.inUse = &files;
}

StandardStreams& systemStandardStreams() {
    return gStreams.system;
}

StandardStreams& standardStreams() {
    return *gStreams.inUse;
}

void useStandardStreams(StandardStreams& streams) {
    gStreams.inUse = &streams;
}

LargeMemory& systemLargeMemory() {
    return gMemory.system;
}

LargeMemory& largeMemory() {
    return *gMemory.inUse;
}

void useLargeMemory(LargeMemory& memory) {
    gMemory.inUse = &memory;
}

}  // namespace kestro::platform
