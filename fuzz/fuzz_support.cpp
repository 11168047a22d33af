/*
 * Lets a fuzz target make run after run in one process: the process ender set here throws
 * RunEnded, which runUntilEnd catches as the run's status before it calls closeUnitsAfterRun.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "platform/memory/in_memory.h"
#include "records/failure_report.h"
#include "records/run_end.h"
#include "records/units.h"

namespace kestro::fuzzing {
namespace {

namespace memory = platform::memory;

[[noreturn]] void throwRunEnded(int status) {
    throw RunEnded{status};
}

}  // namespace

void prepareInProcessRuns() {
    memory::useInMemoryPlatform();
    memory::reset();
    setProcessEnder(throwRunEnded);
}

void emptyFolders() {
    memory::reset();
}

std::string scratchPath(std::string_view name) {
    return memory::absolutePath(name);
}

void writeFile(const std::string& path, std::string_view bytes) {
    memory::putFile(path, bytes);
}

std::string_view readFile(const std::string& path) {
    const std::string* bytes = memory::fileBytes(path);
    return bytes != nullptr ? std::string_view(*bytes) : std::string_view();
}

void closeUnitsAfterRun() {
    // Reached after a throw as well as a normal return, so a unit may be open, closed already by
    // the body or never opened.
    for (const int unit : {kListUnit, kTrackUnit, kOutputUnit}) {
        closeUnit(unit);
    }
    rearmRunEnd();
}

std::vector<std::string_view> recordsOf(std::string_view bytes) {
    std::vector<std::string_view> records;
    // A final LF adds no empty record: "a\r\n\nb\n" gives "a", "" and "b".
    while (!bytes.empty()) {
        const std::size_t lineFeed = bytes.find('\n');
        std::string_view record = bytes.substr(0, lineFeed);
        bytes.remove_prefix(lineFeed == std::string_view::npos ? bytes.size() : lineFeed + 1);
        if (record.ends_with('\r')) {
            record.remove_suffix(1);
        }
        // Tested after the CR is dropped, so Ctrl-Z followed by CR LF also ends the file.
        if (record == "\x1a") {
            break;
        }
        records.push_back(record);
    }
    return records;
}

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "kestro fuzz: property broken: %s\n", what);
        std::abort();
    }
}

}  // namespace kestro::fuzzing
