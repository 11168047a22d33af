// The check's view of the folder: a file system in which every read comes from the disk and
// every create, write and cut stays in memory. A check runs the run itself over it, so that a
// later list entry reads what an earlier one would have written, by file identity (hard links,
// symbolic links and the list itself included), and nothing on the disk changes.
//
// The view asks the system, and changes nothing: whether a run's open of an existing file
// would be granted is the system's answer to the same open made without creating anything
// (file_facts.h), and whether a missing name could be created, the answer its folder gives. A
// FIFO or a device is never opened: where a run would open one, the view cannot tell what
// would follow, and hands that to the check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/file_facts.h"
#include "platform/file_system.h"

namespace kestro::platform {

// Why the view cannot go on where a run would.
enum class ForecastEnd {
    fifo,          // the run would open a FIFO: it would wait for the other end
    device,        // the run would open a device
    bytesNotKept,  // the run would read back a file the view kept only the length of
    systemCreate,  // the run would create a file on a file system of the system's own
};

// Called where the view cannot tell what the system would give, with the name concerned; must
// not return.
using ForecastEndHandler = void (*)(ForecastEnd why, const char* path);

// A file that a run would create or change, as it would stand after the run.
struct ChangedFile {
    std::string_view name;  // the name it was first opened by
    std::int64_t length;
    std::uint32_t crc32;  // of its bytes (the zlib polynomial)
};

// The view, with its tables allocated on the first call (sized for `maxNames` names of files)
// and kept for the process. Every call hands back the same view. Without `checksums` the
// changed files' CRC-32 is not reckoned (changedFile gives 0).
FileSystem& checkView(ForecastEndHandler onEnd, std::size_t maxNames, bool checksums);

// Keeps the bytes of the file `path` names (by identity) should a run change it, so that a
// later read gets them back. Of every other file it changes, the view keeps the length and a
// checksum only. To be called before the run over the view starts.
void keepBytesOf(const char* path);

// The facts of `path` on the disk (file_facts.h), as the view last asked for them.
FileFacts viewFactsOf(const char* path);

// The files a run over the view created or changed so far, in the order of their first change.
std::size_t changedFileCount();
ChangedFile changedFile(std::size_t index);

}  // namespace kestro::platform
