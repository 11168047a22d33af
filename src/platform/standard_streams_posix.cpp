/*
 * Sends output and error bytes to fixed descriptor numbers through writeWhole. Those numbers mean
 * the standard streams only if guardStandardStreams ran before any other open could take a free
 * one.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/files.h"
#include "platform/standard_streams.h"

namespace kestro::platform {
namespace {

constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

}  // namespace

void guardStandardStreams() {
    constexpr int kStandardStreams = 3;
    for (int fd = 0; fd < kStandardStreams; ++fd) {
        // F_GETFD only reads descriptor flags, so this probes without touching the stream.
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            // The lowest free descriptor is this one, since those below it are open.
            static_cast<void>(::open("/dev/null", O_RDWR));
        }
    }
}

int writeStandardOutput(std::string_view bytes) {
    std::int64_t written = 0;
    return writeWhole(kStandardOutput, bytes, written);
}

void writeStandardError(std::string_view bytes) {
    std::int64_t written = 0;
    static_cast<void>(writeWhole(kStandardError, bytes, written));
}

}  // namespace kestro::platform
