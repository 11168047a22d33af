// Scratch folders for the tests, on the system the tests run on.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace kestro::testing {

// A fresh, empty folder under the system's temporary folder, removed with everything in it
// when the object goes. Its path is resolved (no symbolic links), as the tool sees it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

    void write(const std::string& name, std::string_view bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    // Every regular file below the folder (names relative to it) with its bytes.
    std::map<std::string, std::string> files() const;

  private:
    std::filesystem::path path_;
};

}  // namespace kestro::testing
