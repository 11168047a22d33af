// What the check's view of the folder (check_view.h) tells of the files a run over it meets,
// as plain types: nothing of the system's own, no system header. The one header of the seam
// that the layers above the records may include: a check reads these facts as the view gives
// them, without a copy of each type of its own.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestro::platform {

// The view's number of a file: one number for all the names that stand for one file, through
// hard links and symbolic links, dangling ones too, and whatever spelling the file system takes
// for the same name. Numbers are handed out from 0 as files come.
using FileNumber = std::uint32_t;

// What one list entry of a run over the view did to one file.
struct FileChanges {
    bool created = false;    // its open created the file: nothing of that name was there
    bool replaced = false;   // it was the first to change a file that was on the disk before
    bool cut = false;        // it cut the file
    bool leftEmpty = false;  // it created or changed the file and left it holding no byte
};

// Why the view cannot go on where a run would.
enum class ForecastEnd {
    fifo,          // the run would open a FIFO: it would wait for the other end
    device,        // the run would open a device
    bytesNotKept,  // the run would read back a file the view kept only the length of
    systemCreate,  // the run would create a file on a file system of the system's own
};

// A file system that the files a run changed so far would need more room on than it has free
// now: the first of those files, the bytes free there now, and the bytes the changes add, in
// whole blocks of the file system, net of what they free.
struct SpaceShortfall {
    std::string_view name;
    std::int64_t freeBytes;
    std::int64_t addedBytes;
};

// A file that a run would create or change, as it would stand after the run.
struct ChangedFile {
    std::string_view name;  // the name it was first opened by
    std::int64_t length;
    std::uint32_t crc32;  // of its bytes (the zlib polynomial)
};

}  // namespace kestro::platform
