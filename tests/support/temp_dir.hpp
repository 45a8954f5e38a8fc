/*
 * The constructor makes a folder with a fresh name and the destructor deletes it, ignoring errors.
 */
#pragma once
// A folder under the system's temporary directory, removed with its contents.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace kova_desktop::testing {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kova-test-XXXXXX").string();
        // mkdtemp writes the chosen name into pattern; on failure path_ stays empty and nothing is
        // removed.
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the same folder while the other still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace kova_desktop::testing
