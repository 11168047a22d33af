#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "records/run_end.h"
#include "records/units.h"

namespace kestro::fuzzing {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void throwRunEnded(int status) {
    throw RunEnded{status};
}

std::string& scratchFolder() {
    static std::string folder;
    return folder;
}

void removeScratchFolder() {
    std::error_code ignored;
    fs::remove_all(scratchFolder(), ignored);
}

}  // namespace

void prepareInProcessRuns() {
    std::string& folder = scratchFolder();
    folder = (fs::temp_directory_path() / "kestro-fuzz-XXXXXX").string();
    require(::mkdtemp(folder.data()) != nullptr, "cannot make the scratch folder");
    std::atexit(removeScratchFolder);
    setProcessEnder(throwRunEnded);
}

std::string scratchPath(std::string_view name) {
    return scratchFolder() + "/" + std::string(name);
}

void writeFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    while (written && !bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        written = count > 0;
        if (written) {
            bytes.remove_prefix(static_cast<std::size_t>(count));
        }
    }
    if (fd >= 0) {
        ::close(fd);
    }
    require(written, "cannot write the input file");
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void closeUnitsAfterRun() {
    for (const int unit : {kListUnit, kTrackUnit, kOutputUnit}) {
        closeUnit(unit);
    }
    rearmRunEnd();
}

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "kestro fuzz: property broken: %s\n", what);
        std::abort();
    }
}

}  // namespace kestro::fuzzing
