// The in-memory platform's error codes on POSIX systems: errno values.

#include <cerrno>

#include "platform/memory/in_memory.h"

namespace kestro::platform::memory {
namespace {

constexpr SystemErrors kErrors{
    .notFound = ENOENT,
    .pathNotFound = ENOENT,
    .notAFolder = ENOTDIR,
    .accessDenied = EACCES,
    .isFolder = EISDIR,
    .noDevice = ENXIO,
    .nameTooLong = ENAMETOOLONG,
    .badHandle = EBADF,
    .diskFull = ENOSPC,
    .io = EIO,
    .brokenPipe = EPIPE,
    .fileTooLarge = EFBIG,
    .tooManyFiles = EMFILE,
    .noMemory = ENOMEM,
};

}  // namespace

const SystemErrors& systemErrors() {
    return kErrors;
}

}  // namespace kestro::platform::memory
