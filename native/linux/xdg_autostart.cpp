// Start at login the way desktop sessions look for it: a
// desktop entry named after the application identifier in
// $XDG_CONFIG_HOME/autostart, which the session starts at login. Its Exec
// line is this program's absolute path, without arguments.

#include <glib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "core/build_settings.hpp"
#include "core/durable_file.hpp"
#include "native/autostart.hpp"
#include "native/linux/glib_ptr.hpp"

namespace kova_desktop::native {
namespace {

// An Exec argument, quoted so that session launchers read back exactly this
// path: inside double quotes, `"`, `` ` ``, `$` and `\` are escaped with a backslash;
// `%` is doubled (field codes); then the value escape doubles every
// backslash once more, since the key file reader undoes one level.
std::string exec_argument(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        if (c == '\\') value += '\\';
        value += c;
    }
    return value;
}

Result<std::filesystem::path> this_program() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return Error("Kova could not tell where its program is: " + error.message());
    return path;
}

class XdgAutostart final : public Autostart {
public:
    XdgAutostart(std::filesystem::path entry, std::filesystem::path program, std::string name)
        : entry_(std::move(entry)), program_(std::move(program)), name_(std::move(name)) {}

    Status enable() override {
        if (program_.empty()) {
            auto found = this_program();
            if (!found) return std::move(found).error();
            program_ = std::move(found).value();
        }
        std::error_code error;
        std::filesystem::create_directories(entry_.parent_path(), error);
        if (error) return Error("Kova could not create " + entry_.parent_path().string() + ": " + error.message());
        std::string text = "[Desktop Entry]\nType=Application\nName=" + name_ + "\nExec=" + exec_argument(program_) +
                           "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
        auto written = write_file_durably(entry_, text, ExistingFile::replace);
        if (!written) return Error("Kova could not write " + entry_.string() + ": " + written.error().message);
        return {};
    }

    Status disable() override {
        std::error_code error;
        std::filesystem::remove(entry_, error);
        if (error) return Error("Kova could not remove " + entry_.string() + ": " + error.message());
        return {};
    }

    // On when the entry exists and the session would start it: a desktop
    // that switches it off in place (Hidden, or the GNOME flag) counts as off.
    Result<bool> is_enabled() override {
        std::error_code error;
        auto status = std::filesystem::symlink_status(entry_, error);
        if (error && error != std::errc::no_such_file_or_directory)
            return Error("Kova could not read " + entry_.string() + ": " + error.message());
        if (!std::filesystem::exists(status)) return false;
        GKeyFile* raw = g_key_file_new();
        GError* failure = nullptr;
        bool loaded = g_key_file_load_from_file(raw, entry_.c_str(), G_KEY_FILE_NONE, &failure);
        glib::GErrorPtr owned_failure(failure);
        if (!loaded) {
            g_key_file_unref(raw);
            return Error("Kova could not read " + entry_.string() + ": " +
                         (failure ? failure->message : "unreadable desktop entry"));
        }
        auto flag = [&](const char* key, bool fallback) {
            GError* missing = nullptr;
            gboolean value = g_key_file_get_boolean(raw, G_KEY_FILE_DESKTOP_GROUP, key, &missing);
            glib::GErrorPtr owned(missing);
            return missing ? fallback : value != FALSE;
        };
        bool on = !flag(G_KEY_FILE_DESKTOP_KEY_HIDDEN, false) && flag("X-GNOME-Autostart-enabled", true);
        g_key_file_unref(raw);
        return on;
    }

private:
    std::filesystem::path entry_;
    std::filesystem::path program_;
    std::string name_;
};

}  // namespace

std::unique_ptr<Autostart> make_xdg_autostart(const std::filesystem::path& config_home) {
    return std::make_unique<XdgAutostart>(config_home / "autostart" / (std::string(build::kIdentifier) + ".desktop"),
                                          std::filesystem::path(), build::kProductName);
}

}  // namespace kova_desktop::native
