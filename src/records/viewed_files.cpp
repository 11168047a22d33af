/*
 * Turns the text fields of list records into NUL-terminated paths for the check view and forwards
 * the other questions to it. useCheckView installs the view as the file system, with
 * throwForecastEnd as its handler. That handler stores the file's name in gEndName before it
 * throws, so whoever catches ForecastEnded can still ask forecastEndName for it.
 */
#include "records/viewed_files.h"

#include <algorithm>
#include <cstring>

#include "platform/check_view.h"
#include "platform/file_facts.h"
#include "platform/file_system.h"
#include "records/unit_table.h"
#include "records/units.h"

namespace kestro {
namespace {

// Static storage, so the name outlasts the unwinding of the stack; empty until a forecast ends.
char gEndName[detail::kFileNameCapacity];

[[noreturn]] void throwForecastEnd(ForecastEnd why, const char* path) {
    const std::size_t length = std::min(std::strlen(path), sizeof gEndName - 1);
    std::copy_n(path, length, gEndName);
    gEndName[length] = '\0';
    throw ForecastEnded{why};
}

// The name `field` opens, NUL-terminated in `path`; false for one no open takes (a NUL byte
// inside, or too long), which the open refuses before it asks the file system.
bool pathOf(std::string_view field, char (&path)[detail::kFileNameCapacity]) {
    // Trimming comes first, so NUL bytes that pad the end of a field do not count as a NUL inside
    // the name.
    const std::string_view name = fileNameOf(field);
    // A name of exactly `sizeof path` bytes is refused too, since the terminator needs the last
    // one.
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
    // A name that no open takes is passed over silently.
    if (pathOf(field, path)) {
        platform::keepBytesOf(path);
    }
}

FileNumber fileNumberOfFileName(std::string_view field) {
    char path[detail::kFileNameCapacity];
    return pathOf(field, path) ? platform::fileNumberOf(path) : kNoFileNumber;
}

void beginViewedEntry() {
    platform::beginEntry();
}

FileChanges entryChangesOf(FileNumber file) {
    // kNoFileNumber is answered here with default changes and never reaches the view.
    return file == kNoFileNumber ? FileChanges{} : platform::entryChangesOf(file);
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

ChangedFile changedFile(std::size_t index) {
    return platform::changedFile(index);
}

std::size_t spaceShortfalls(SpaceShortfall* shortfalls, std::size_t capacity) {
    return platform::spaceShortfalls(shortfalls, capacity);
}

}  // namespace kestro
