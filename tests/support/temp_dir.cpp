// What a scratch folder does the same way on every system: reading its files back.

#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace kestro::testing {
namespace fs = std::filesystem;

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
