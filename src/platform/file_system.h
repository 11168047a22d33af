// The file system a run works on, chosen once when the program starts: the system's own for a
// run, the check's view (check_view.h) for a check, one held in memory for the fault injection
// and the fuzz targets. The records layer reaches files only through the one in use, and nothing
// above it knows which one that is.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/file_facts.h"
#include "platform/files.h"

namespace kestro::platform {

// What files.h does, as calls on one file system. Each call answers as the function of the same
// name in files.h answers.
class FileSystem {
  public:
    virtual ~FileSystem() = default;

    virtual OpenResult open(const char* path, OpenMode mode) = 0;
    virtual std::int64_t read(FileHandle file, char* destination, std::size_t capacity,
                              int& error) = 0;
    virtual int writeWhole(FileHandle file, std::string_view bytes, std::int64_t& written) = 0;
    virtual int cut(FileHandle file, std::int64_t length) = 0;
    virtual int close(FileHandle file) = 0;
    virtual FileKind kindOf(const char* path) = 0;

    // How the file system takes names. A file system on the disk (the system's, the check's
    // view) takes them as the system does: these answer as files.h does. The one held in
    // memory has a working folder and rules of its own.
    virtual std::string_view absoluteNamePrefix(std::string_view name) {
        return platform::absoluteNamePrefix(name);
    }
    virtual bool namesReservedDevice(std::string_view name) {
        return platform::namesReservedDevice(name);
    }
    virtual bool namesInAnsiCodePage() { return platform::namesInAnsiCodePage(); }
    virtual int nameTooLongError() { return platform::nameTooLongError(); }

    // What the check's view (check_view.h) asks of the file system under it, creating, cutting
    // and writing nothing: each answers as the function of the same name in file_facts.h. The
    // system's answers, but for the file system held in memory, which answers of its own files.
    virtual FileFacts factsOf(const char* path) { return fileFactsOf(path); }
    virtual int probeOpen(const char* path, FileKind kind) {
        return platform::probeOpen(path, kind);
    }
    virtual int creationError(const char* path) { return platform::creationError(path); }
    virtual OpenResult openForReading(const char* path) { return platform::openForReading(path); }
    virtual OpenResult openForReadingAndWriting(const char* path) {
        return platform::openForReadingAndWriting(path);
    }
    virtual int descriptorsLeft(int enough) { return platform::descriptorsLeft(enough); }
    virtual std::int64_t fileSizeLimit() { return platform::fileSizeLimit(); }
    virtual bool spaceOf(const char* path, std::int64_t& freeBytes, std::int64_t& blockSize) {
        return platform::spaceOf(path, freeBytes, blockSize);
    }
    virtual std::int64_t diskSizeOf(const char* path) { return platform::diskSizeOf(path); }

  protected:
    FileSystem() = default;
    FileSystem(const FileSystem&) = default;
    FileSystem& operator=(const FileSystem&) = default;
};

// The files of the system the program runs on.
FileSystem& systemFileSystem();

// The file system in use: the system's until useFileSystem picks another.
FileSystem& fileSystem();

// Picks the file system every later call works on. Made once, before the first unit is opened.
void useFileSystem(FileSystem& files);

}  // namespace kestro::platform
