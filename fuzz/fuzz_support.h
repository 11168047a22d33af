// What the fuzz targets share: runs of the record and track layers inside the fuzzing process.
// The end of the run throws instead of ending the process, each input reaches the layers as a
// real file in a scratch folder, and a broken property stops the fuzzer on the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestro::fuzzing {

// Status returned by runUntilEnd when the run did not end.
inline constexpr int kRunGoesOn = -1;

// Makes a scratch folder and has every end of the run throw, so that many runs fit in one
// process. Call once, from LLVMFuzzerInitialize. The working directory stays: libFuzzer reads
// the corpus folders named relative to it.
void prepareInProcessRuns();

// The absolute name of the file `name` in the scratch folder.
std::string scratchPath(std::string_view name);

// Replaces the file at `path` with `bytes`.
void writeFile(const std::string& path, std::string_view bytes);

// The bytes of the file at `path`.
std::string readFile(const std::string& path);

// Runs `body` until it returns (kRunGoesOn) or ends the run (the run's exit status). Every
// unit is closed afterwards and the next run may end again.
template <typename Body>
int runUntilEnd(Body body);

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
