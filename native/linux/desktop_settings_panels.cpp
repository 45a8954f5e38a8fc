// Settings panels from the desktop entries GIO finds in the XDG data
// folders. Opening starts the settings application found on PATH with the
// panel's name, without a shell and in a session of its own, so that it
// outlives us and never receives our signals.

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

#include <array>
#include <string_view>

#include "native/linux/glib_ptr.hpp"
#include "native/settings_panels.hpp"

namespace kova_desktop::native {
namespace {

using Desktop = SettingsPanel::Desktop;

void own_session(gpointer) { (void)::setsid(); }

// The first word of the entry's command line, without its folder.
std::string program_of(GDesktopAppInfo* entry) {
    const char* line = g_app_info_get_commandline(G_APP_INFO(entry));
    if (!line) return {};
    std::string_view command(line);
    command = command.substr(0, command.find(' '));
    if (auto slash = command.rfind('/'); slash != std::string_view::npos) command.remove_prefix(slash + 1);
    return std::string(command);
}

bool is_kde_settings_program(const std::string& program) {
    return program == "systemsettings" || program == "systemsettings5" || program == "kcmshell5" ||
           program == "kcmshell6";
}

// A KDE module's entry is named for the module and starts System Settings
// (or its one-module shell) with it.
std::string kde_module(GDesktopAppInfo* entry) {
    const char* id = g_app_info_get_id(G_APP_INFO(entry));
    if (!id) return {};
    std::string_view name(id);
    if (!name.starts_with("kcm_") || !name.ends_with(".desktop")) return {};
    if (!is_kde_settings_program(program_of(entry))) return {};
    return std::string(name.substr(0, name.size() - std::string_view(".desktop").size()));
}

// The settings programs that open a panel of each desktop, in preference order.
constexpr std::array<const char*, 1> kGnomePrograms = {"gnome-control-center"};
constexpr std::array<const char*, 3> kKdePrograms = {"systemsettings", "systemsettings5", "kcmshell5"};

class DesktopSettingsPanels final : public SettingsPanels {
public:
    std::vector<SettingsPanel> installed() override {
        std::vector<SettingsPanel> out;
        GList* all = g_app_info_get_all();
        for (GList* item = all; item; item = item->next) {
            if (!G_IS_DESKTOP_APP_INFO(item->data)) continue;
            auto* entry = G_DESKTOP_APP_INFO(item->data);
            const char* name = g_app_info_get_name(G_APP_INFO(entry));
            if (!name || g_desktop_app_info_get_is_hidden(entry)) continue;
            glib::GCharPtr panel(g_desktop_app_info_get_string(entry, "X-GNOME-Settings-Panel"));
            if (panel && *panel.get()) {
                out.push_back({Desktop::gnome, panel.get(), name});
            } else if (auto module = kde_module(entry); !module.empty()) {
                out.push_back({Desktop::kde, std::move(module), name});
            }
        }
        g_list_free_full(all, g_object_unref);
        return out;
    }

    Status open(const SettingsPanel& panel) override {
        glib::GCharPtr program;
        auto find = [&](const auto& names) {
            for (const char* name : names) {
                program.reset(g_find_program_in_path(name));
                if (program) return;
            }
        };
        if (panel.desktop == Desktop::gnome) find(kGnomePrograms);
        else find(kKdePrograms);
        if (!program) return Error("The settings application is not installed.");
        std::string module = panel.module;
        char* argv[] = {program.get(), module.data(), nullptr};
        GError* raw = nullptr;
        gboolean ok = g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, own_session, nullptr, nullptr, &raw);
        glib::GErrorPtr error(raw);
        if (!ok) return Error(error ? error->message : "The settings application could not be started.");
        return {};
    }
};

}  // namespace

std::unique_ptr<SettingsPanels> make_desktop_settings_panels() { return std::make_unique<DesktopSettingsPanels>(); }

}  // namespace kova_desktop::native
