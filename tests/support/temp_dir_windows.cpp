/*
 * Makes a randomly named folder under the system's temporary directory in the constructor, and
 * deletes it with its contents in the destructor, which ignores errors.
 */
#include <random>
#include <stdexcept>

#include "support/temp_dir.h"

namespace kestro::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int tries = 0; tries < 100; ++tries) {
        const fs::path candidate =
            fs::temp_directory_path() / ("kestro-test-" + std::to_string(random() % 1000000000));
        std::error_code error;
        // A name already taken gives false without throwing, so the loop draws another number
        // instead of adopting a folder that something else made.
        if (fs::create_directory(candidate, error)) {
            path_ = fs::canonical(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Read-only files must be made writable before they can be removed.
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
}

}  // namespace kestro::testing
