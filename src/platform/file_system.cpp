// The system's file system as the interface the records layer calls, and the one in use.

#include "platform/file_system.h"

namespace kestro::platform {
namespace {

// Each call goes straight to the function of files.h that does it.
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

SystemFileSystem gSystem;
FileSystem* gInUse = &gSystem;

}  // namespace

FileSystem& systemFileSystem() {
    return gSystem;
}

FileSystem& fileSystem() {
    return *gInUse;
}

void useFileSystem(FileSystem& files) {
    gInUse = &files;
}

}  // namespace kestro::platform
