/*
 * Looks up the process's standard handles and writes to them through writeWhole. A null device
 * installed by guardStandardStreams is picked up by later writes, because each write asks for the
 * handle again.
 */
#include <windows.h>

#include <cstdint>

#include "platform/files.h"
#include "platform/standard_streams.h"

namespace kestro::platform {
namespace {

// Asked at every write: a test that captures a stream puts its own handle in place.
FileHandle standardHandle(DWORD stream) {
    return reinterpret_cast<FileHandle>(::GetStdHandle(stream));
}

}  // namespace

void guardStandardStreams() {
    for (const DWORD stream : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        const HANDLE handle = ::GetStdHandle(stream);
        // GetStdHandle gives null when the process has no such handle and INVALID_HANDLE_VALUE
        // when the call fails; both count as absent.
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
            const HANDLE null = ::CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            // On success the handle stays open, as it now serves as the stream; on failure the
            // slot stays as it was.
            if (null != INVALID_HANDLE_VALUE) {
                ::SetStdHandle(stream, null);
            }
        }
    }
}

int writeStandardOutput(std::string_view bytes) {
    std::int64_t written = 0;
    return writeWhole(standardHandle(STD_OUTPUT_HANDLE), bytes, written);
}

void writeStandardError(std::string_view bytes) {
    std::int64_t written = 0;
    static_cast<void>(writeWhole(standardHandle(STD_ERROR_HANDLE), bytes, written));
}

}  // namespace kestro::platform
