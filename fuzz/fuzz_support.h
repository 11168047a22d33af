// What the fuzz targets share: runs of the record and track layers inside the fuzzing process,
// over the in-memory platform. The end of the run throws instead of ending the process, each
// input reaches the layers as a file of the in-memory platform (nothing touches the disk), and
// a broken property stops the fuzzer on the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestro::fuzzing {

// Status returned by runUntilEnd when the run did not end.
inline constexpr int kRunGoesOn = -1;

// Picks the in-memory platform and empties it, and has every end of the run throw, so that many
// runs fit in one process. Call once, from LLVMFuzzerInitialize.
void prepareInProcessRuns();

// Empties the in-memory platform's folders again, for an input that makes a folder of its own.
void emptyFolders();

// The absolute name of the file `name` in the in-memory platform's working folder.
std::string scratchPath(std::string_view name);

// Replaces the in-memory file at `path` with `bytes`.
void writeFile(const std::string& path, std::string_view bytes);

// The bytes of the in-memory file at `path` (empty when there is none), valid until the file
// is written again: an output of a few hundred kilobytes is looked at where it lies.
std::string_view readFile(const std::string& path);

// Runs `body` until it returns (kRunGoesOn) or ends the run (the run's exit status). Every
// unit is closed afterwards and the next run may end again.
template <typename Body>
int runUntilEnd(Body body);

// The records of `bytes` by the record rules, plainly, for the targets to check the record
// layer against: lines split at LF, one CR before the LF (or at the very end) dropped, bytes
// after the last LF a last record, and a record made of Ctrl-Z alone the end of the file.
std::vector<std::string_view> recordsOf(std::string_view bytes);

// Stops the fuzzer with `what` on the standard error when `holds` is false; libFuzzer keeps
// the input that broke it.
void require(bool holds, const char* what);

// The input as text.
inline std::string_view asBytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// --- implementation of the template

struct RunEnded {
    int status;
};

void closeUnitsAfterRun();

template <typename Body>
int runUntilEnd(Body body) {
    int status = kRunGoesOn;
    try {
        body();
    } catch (const RunEnded& end) {
        status = end.status;
    }
    closeUnitsAfterRun();
    return status;
}

}  // namespace kestro::fuzzing
