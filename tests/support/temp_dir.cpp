// What a scratch folder does the same way on every system: writing its files and reading them
// back.

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/temp_dir.h"

namespace kestro::testing {
namespace fs = std::filesystem;

void TempDir::write(const std::string& name, std::string_view bytes) const {
    const fs::path file = path_ / name;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
    // Readable and writable by every user, so that a run as uid 65534 can read and replace it.
    // On Windows this only makes sure the file is not read-only, as it is anyway when new.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write | fs::perms::others_read |
                              fs::perms::others_write);
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool TempDir::exists(const std::string& name) const {
    return fs::exists(fs::symlink_status(path_ / name));
}

std::map<std::string, std::string> TempDir::files() const {
    std::map<std::string, std::string> result;
    for (const auto& entry : fs::recursive_directory_iterator(path_)) {
        if (entry.is_regular_file() && !entry.is_symlink()) {
            const std::string name = fs::relative(entry.path(), path_).string();
            result[name] = read(name);
        }
    }
    return result;
}

}  // namespace kestro::testing
