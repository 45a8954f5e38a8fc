#pragma once
// The user's standard folders.

#include <filesystem>
#include <memory>
#include <optional>

namespace kova_desktop::native {

class UserFolders {
public:
    virtual ~UserFolders() = default;
    // Where the user's downloads go; nothing when the session names none.
    virtual std::optional<std::filesystem::path> downloads() const = 0;
};

std::unique_ptr<UserFolders> make_system_user_folders();

}  // namespace kova_desktop::native
