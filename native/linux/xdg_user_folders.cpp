// The XDG user folders as GLib reads them (user-dirs.dirs). A session that
// configures no download folder gets the XDG default, ~/Downloads.

#include <glib.h>

#include "native/user_folders.hpp"

namespace kova_desktop::native {
namespace {

class XdgUserFolders final : public UserFolders {
public:
    std::optional<std::filesystem::path> downloads() const override {
        if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir && *dir) return std::filesystem::path(dir);
        const char* home = g_get_home_dir();
        if (!home || !*home) return std::nullopt;
        return std::filesystem::path(home) / "Downloads";
    }
};

}  // namespace

std::unique_ptr<UserFolders> make_system_user_folders() { return std::make_unique<XdgUserFolders>(); }

}  // namespace kova_desktop::native
