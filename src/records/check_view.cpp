/*
 * Connects the records layer to the platform's check view, turning text fields into NUL-terminated
 * paths and platform types into this layer's own. useCheckView installs the view together with a
 * callback; when the view cannot go on, that callback saves the file name and throws
 * ForecastEnded, after which forecastEndName gives the name.
 */
#include "records/check_view.h"

#include <algorithm>
#include <cstring>

#include "platform/check_view.h"
#include "platform/file_facts.h"
#include "platform/file_system.h"
#include "records/file_identity_of.h"
#include "records/unit_table.h"
#include "records/units.h"

namespace kestro {
namespace {

// Static because ForecastEnded carries only the reason: the name must outlive the stack that the
// throw unwinds.
char gEndName[detail::kFileNameCapacity];

ForecastEndReason reasonOf(platform::ForecastEnd why) {
    switch (why) {
        case platform::ForecastEnd::fifo:
            return ForecastEndReason::fifo;
        case platform::ForecastEnd::device:
            return ForecastEndReason::device;
        case platform::ForecastEnd::systemCreate:
            return ForecastEndReason::systemCreate;
        case platform::ForecastEnd::bytesNotKept:
            // Leaves the switch for the final return, which also gives a value outside the
            // enumeration a defined result.
            break;
    }
    return ForecastEndReason::bytesNotKept;
}

[[noreturn]] void throwForecastEnd(platform::ForecastEnd why, const char* path) {
    // A longer name is cut to leave room for the NUL, so the copy never overruns the buffer.
    const std::size_t length = std::min(std::strlen(path), sizeof gEndName - 1);
    std::copy_n(path, length, gEndName);
    gEndName[length] = '\0';
    throw ForecastEnded{reasonOf(why)};
}

// The name `field` opens, NUL-terminated in `path`; false for one no open takes (a NUL byte
// inside, or too long), which the open refuses before it asks the file system.
bool pathOf(std::string_view field, char (&path)[detail::kFileNameCapacity]) {
    const std::string_view name = fileNameOf(field);
    // The array is passed by reference, so sizeof is its full capacity; a name of exactly that
    // size is refused because the NUL would not fit.
    if (name.size() >= sizeof path || name.find('\0') != std::string_view::npos) {
        return false;
    }
    std::copy_n(name.data(), name.size(), path);
    path[name.size()] = '\0';
    return true;
}

}  // namespace

void useCheckView(std::size_t maxNames, bool checksums) {
    platform::useFileSystem(platform::checkView(throwForecastEnd, maxNames, checksums));
}

void keepBytesOfFileName(std::string_view field) {
    char path[detail::kFileNameCapacity];
    // A name that no open takes is passed over silently, as no run could change such a file.
    if (pathOf(field, path)) {
        platform::keepBytesOf(path);
    }
}

FileKind kindOfFileName(std::string_view field) {
    char path[detail::kFileNameCapacity];
    return pathOf(field, path) ? detail::fileKindOf(platform::fileSystem().kindOf(path))
                               : FileKind::unknown;
}

FileKey keyOfFileName(std::string_view field) {
    char path[detail::kFileNameCapacity];
    // A refused name yields a default FileKey without asking the view.
    return pathOf(field, path) ? detail::fileKeyOf(platform::viewFactsOf(path).key) : FileKey{};
}

bool namesTellCaseApart() {
    return platform::namesTellCaseApart();
}

bool namesKeepTrailingDotsAndBlanks() {
    return platform::namesKeepTrailingDotsAndBlanks();
}

int listWorkingFolder(FolderNameVisit visit, void* context) {
    return platform::listWorkingFolder(visit, context);
}

std::string_view forecastEndName() {
    return gEndName;
}

std::size_t changedFileCount() {
    return platform::changedFileCount();
}

ChangedFileFacts changedFile(std::size_t index) {
    const platform::ChangedFile changed = platform::changedFile(index);
    // The name is handed on as a view, without copying its characters.
    return {changed.name, changed.length, changed.crc32};
}

}  // namespace kestro
