// The opener through GIO: default applications by content type or scheme,
// and the file manager's ShowItems call on the session bus.

#include <gio/gio.h>

#include <string>

#include "native/linux/glib_ptr.hpp"
#include "native/opener.hpp"

namespace kova_desktop::native {
namespace {

// A file manager that is started on demand may need a moment.
constexpr int kShowItemsLimitMs = 5000;

// GIO sets `error` only when the launch fails, so the early return leaves nothing to free.
Status launch_default(const std::string& uri) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
    glib::GErrorPtr failed(error);
    return Error(failed ? failed->message : "The address could not be opened.");
}

std::string file_uri(const std::filesystem::path& path) {
    glib::GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri ? uri.get() : std::string();
}

bool show_items(const std::string& uri) {
    GError* error = nullptr;
    glib::GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    glib::GErrorPtr no_bus(error);
    if (!bus) return false;
    // The "^as" part of the format reads a null-terminated array, so the closing nullptr is
    // required.
    const char* uris[] = {uri.c_str(), nullptr};
    // `no_bus` owns any earlier error, and GLib expects a null error at the start of a call.
    error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kShowItemsLimitMs, nullptr,
        &error);
    glib::GErrorPtr failed(error);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

class GioOpener final : public Opener {
public:
    Status open(std::string_view address) override {
        std::string text(address);
        // A leading slash marks a local path, while other text is passed on as a URI unchanged.
        if (!text.empty() && text.front() == '/') text = file_uri(text);
        if (text.empty()) return Error("The address could not be opened.");
        return launch_default(text);
    }

    Status reveal(const std::filesystem::path& file) override {
        std::string uri = file_uri(file);
        if (uri.empty()) return Error("The file could not be shown.");
        if (show_items(uri)) return {};
        // Without a file manager that answers ShowItems, the containing folder is opened instead,
        // with the file not selected.
        std::string folder = file_uri(file.parent_path());
        if (folder.empty()) return Error("The file could not be shown.");
        return launch_default(folder);
    }
};

}  // namespace

std::unique_ptr<Opener> make_system_opener() { return std::make_unique<GioOpener>(); }

}  // namespace kova_desktop::native
