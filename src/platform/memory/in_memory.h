// The platform seam held in memory, for the fault-injection tests and the fuzz targets only:
// never linked into the tool. A file system (file_system.h), standard streams
// (standard_streams.h) and large memory (large_memory.h) that a test picks at its start with
// useInMemoryPlatform(), over folders and files in this process, with the working folder
// kWorkingFolder; the rest of the seam (the system's error codes and their texts, the end of the
// process) stays the real platform's. The file system also answers what a check's view asks of
// the one under it (file_system.h): a check over this platform reads and asks these files.
//
// Every call the real platform would make into the system is counted, and one of them can be
// made to fail with a chosen error code: the n-th call of a run fails, whatever its kind.
//
// Single-threaded: runs on the in-memory platform never start the console interrupt thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kestro::platform::memory {

// The working folder, with its separator; relative names are taken against it.
inline constexpr std::string_view kWorkingFolder = "/in-memory/";

// The host system's error codes: for what the in-memory platform refuses by itself, and for the
// faults a test gives its calls. errno values on POSIX systems, Windows' own codes on Windows,
// so that the records layer takes them and describes them as it takes the system's.
struct SystemErrors {
    int notFound;      // no such file
    int pathNotFound;  // a folder on the path is missing
    int notAFolder;    // a part of the path is a file, not a folder
    int accessDenied;  // permission refused
    int isFolder;      // a folder opened as a file
    int noDevice;      // a name that is no file to open (a socket)
    int nameTooLong;   // a name or one of its parts too long for the file system
    int badHandle;     // a handle not open, or not open for that use
    int diskFull;      // the disk is full: a write takes part of its bytes first
    int io;            // the device failed
    int brokenPipe;    // the reading end of a pipe is gone
    int fileTooLarge;  // beyond the largest file the file system holds
    int tooManyFiles;  // the process has too many files open
    int noMemory;      // the system has no memory left for the call
};
const SystemErrors& systemErrors();

// The calls the real platform makes into the system, one kind per call of the seam.
enum class CallKind {
    kindOfFile,    // stat
    open,          // open
    read,          // read
    write,         // write of one record to a file
    cut,           // ftruncate
    close,         // close
    consoleWrite,  // write of one record to the standard output
    errorWrite,    // write of a failure report to the standard error
    // What a check's view asks of the file system under it; a run never asks these.
    facts,     // lstat of a name (and stat where it is a link), or stat for a file's length
    probe,     // access(2) for a run's open of an existing name
    creation,  // stat and access(2) of the folder a create would add a name to
    space,     // statvfs of a file's file system
};

// What a call concerned.
struct CallRecord {
    CallKind kind = CallKind::open;
    std::string path;      // the file's absolute name; empty for the standard streams
    bool existed = false;  // the file existed when the call was made
    bool wroteTo = false;  // close only: something was written through the handle
};

// Has every later run work on this platform: its file system, its standard streams and its
// large memory (the heap, so that a count of the run's allocations holds the large tables).
// Made once, at the test's start, before the first unit is opened.
void useInMemoryPlatform();

// Forgets every folder, file, handle, stream text, call and armed fault. Afterwards only the
// root and the working folder exist.
void reset();

// Creates the folder `path` and the folders above it.
void makeFolder(std::string_view path);

// Creates or replaces the file `path` (relative to the working folder or absolute). A read-only
// file refuses opens for writing. REQUIRES: its folder exists.
void putFile(std::string_view path, std::string_view bytes, bool readOnly = false);

// Every file below the root, by absolute name.
std::map<std::string, std::string> files();

// The absolute names of every file below the root.
std::vector<std::string> fileNames();

// The bytes of the file `path`, or nullptr when there is none.
const std::string* fileBytes(std::string_view path);

// The absolute, normalised form of `path`: "." and ".." steps and repeated separators go.
std::string absolutePath(std::string_view path);

// What the run wrote to its standard output and standard error.
const std::string& standardOutput();
const std::string& standardError();

// Handles opened and not yet closed.
int openHandleCount();

// Calls counted since reset(), whatever their outcome.
std::int64_t callCount();

// Keeps a CallRecord of every call from now on (the counting run).
void recordCalls();
const std::vector<CallRecord>& recordedCalls();

// Makes call number `n` (counted from 1 since reset()) fail with `error`. A failing write to a
// file that reports the disk full takes the first half of its bytes, as a disk that fills
// does, before it fails.
void failCall(std::int64_t n, int error);

// Called before every counted call is made, with the call's number (from 1 since reset()) and
// what it concerns; returns the error code the call fails with, or 0. Replaces failCall's fault.
using CallHook = int (*)(std::int64_t n, const CallRecord& call);
void setCallHook(CallHook hook);

// The call that failed by failCall or the hook, once it has been made.
const CallRecord* failedCall();

// True while one of the platform's own calls runs: what it allocates is the file system's,
// not the run's, and a count of the run's allocations leaves it out.
bool insidePlatformCall();

}  // namespace kestro::platform::memory
