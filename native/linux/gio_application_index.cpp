// Installed applications through GIO's desktop-entry support, icons through
// GTK's icon theme (a private theme object, so no display is needed and
// nothing is shared with the main thread), launches through GIO without a
// shell, each launched program in a session of its own.

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "native/application_index.hpp"
#include "native/linux/glib_ptr.hpp"

namespace kova_desktop::native {
namespace {

std::optional<std::string> optional_text(const char* text) {
    if (!text || !*text) return std::nullopt;
    return std::string(text);
}

// Runs in the child between fork and exec: detach it from our session and
// process group, so it outlives us and never receives our signals.
void own_session(gpointer) { (void)::setsid(); }

// Draws the pixbuf centred into a transparent size × size canvas.
glib::GObjectPtr<GdkPixbuf> on_square_canvas(GdkPixbuf* icon, int size) {
    glib::GObjectPtr<GdkPixbuf> canvas(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size));
    if (!canvas) return nullptr;
    gdk_pixbuf_fill(canvas.get(), 0x00000000);
    int width = gdk_pixbuf_get_width(icon);
    int height = gdk_pixbuf_get_height(icon);
    double scale = std::min(static_cast<double>(size) / width, static_cast<double>(size) / height);
    int drawn_width = std::max(1, static_cast<int>(width * scale + 0.5));
    int drawn_height = std::max(1, static_cast<int>(height * scale + 0.5));
    int x = (size - drawn_width) / 2;
    int y = (size - drawn_height) / 2;
    gdk_pixbuf_composite(icon, canvas.get(), x, y, drawn_width, drawn_height, x, y, scale, scale,
                         GDK_INTERP_HYPER, 255);
    return canvas;
}

// What the user lacks when nothing is set to open `uri`: the sentence says
// what is missing and what to do. None when a handler exists, or when the
// address cannot be looked at (the launch then reports its own reason).
std::optional<std::string> missing_handler(const std::string& uri) {
    glib::GCharPtr scheme(g_uri_parse_scheme(uri.c_str()));
    if (!scheme) return std::nullopt;
    if (std::string_view(scheme.get()) != "file") {
        glib::GObjectPtr<GAppInfo> handler(g_app_info_get_default_for_uri_scheme(scheme.get()));
        if (handler) return std::nullopt;
        return std::string("no web browser is set up to open web addresses. Install a browser, or choose a default "
                           "browser in your desktop's settings.");
    }
    glib::GObjectPtr<GFile> file(g_file_new_for_uri(uri.c_str()));
    GError* error = nullptr;
    glib::GObjectPtr<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                       G_FILE_QUERY_INFO_NONE, nullptr, &error));
    glib::GErrorPtr unreadable(error);
    const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
    if (!type) return std::nullopt;
    glib::GObjectPtr<GAppInfo> handler(g_app_info_get_default_for_type(type, FALSE));
    if (handler) return std::nullopt;
    if (g_content_type_equals(type, "inode/directory"))
        return std::string("no file manager is installed to open folders. Install a file manager, or choose a default "
                           "application for folders in your desktop's settings.");
    glib::GCharPtr kind(g_content_type_get_description(type));
    return std::string("no application is set up to open this kind of file (") + (kind ? kind.get() : type) +
           "). Install one, or choose a default application for it in your desktop's settings.";
}

class GioApplicationIndex final : public ApplicationIndex {
public:
    std::vector<InstalledApplication> applications() override {
        std::vector<InstalledApplication> out;
        GList* all = g_app_info_get_all();
        for (GList* item = all; item; item = item->next) {
            auto* info = G_APP_INFO(item->data);
            if (!G_IS_DESKTOP_APP_INFO(info) || !g_app_info_should_show(info)) continue;
            auto* entry = G_DESKTOP_APP_INFO(info);
            if (g_desktop_app_info_get_is_hidden(entry) || g_desktop_app_info_get_nodisplay(entry)) continue;
            const char* file = g_desktop_app_info_get_filename(entry);
            const char* id = g_app_info_get_id(info);
            const char* name = g_app_info_get_name(info);
            if (!file || !id || !name) continue;
            out.push_back({file, id, name, optional_text(g_desktop_app_info_get_generic_name(entry))});
        }
        g_list_free_full(all, g_object_unref);
        return out;
    }

    std::optional<std::string> icon_png(const std::string& path, int size) override {
        glib::GObjectPtr<GDesktopAppInfo> entry(g_desktop_app_info_new_from_filename(path.c_str()));
        if (!entry) return std::nullopt;
        GIcon* icon = g_app_info_get_icon(G_APP_INFO(entry.get()));
        if (!icon) return std::nullopt;
        glib::GObjectPtr<GdkPixbuf> pixbuf;
        {
            // One private theme; it caches the folders it has read.
            std::lock_guard lock(theme_mutex_);
            if (!theme_) theme_.reset(gtk_icon_theme_new());
            glib::GObjectPtr<GtkIconInfo> found(
                gtk_icon_theme_lookup_by_gicon(theme_.get(), icon, size, GTK_ICON_LOOKUP_FORCE_SIZE));
            if (!found) return std::nullopt;
            GError* error = nullptr;
            pixbuf.reset(gtk_icon_info_load_icon(found.get(), &error));
            glib::GErrorPtr ignored(error);
        }
        if (!pixbuf) return std::nullopt;
        auto canvas = on_square_canvas(pixbuf.get(), size);
        if (!canvas) return std::nullopt;
        gchar* buffer = nullptr;
        gsize length = 0;
        GError* error = nullptr;
        if (!gdk_pixbuf_save_to_buffer(canvas.get(), &buffer, &length, "png", &error, nullptr)) {
            glib::GErrorPtr ignored(error);
            return std::nullopt;
        }
        glib::GCharPtr owned(buffer);
        return std::string(buffer, length);
    }

    Status launch(const std::string& path) override {
        glib::GObjectPtr<GDesktopAppInfo> entry(g_desktop_app_info_new_from_filename(path.c_str()));
        if (!entry) return Error("The application's desktop entry cannot be read.");
        GError* error = nullptr;
        gboolean ok = g_desktop_app_info_launch_uris_as_manager(entry.get(), nullptr, nullptr, G_SPAWN_SEARCH_PATH,
                                                                own_session, nullptr, nullptr, nullptr, &error);
        glib::GErrorPtr owned(error);
        if (!ok) return Error(owned ? owned->message : "The application could not be started.");
        return {};
    }

    Status open(const std::string& uri) override {
        if (auto missing = missing_handler(uri)) return Error(std::move(*missing));
        GError* error = nullptr;
        gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
        glib::GErrorPtr owned(error);
        if (!ok) return Error(owned ? owned->message : "Nothing could open the address.");
        return {};
    }

private:
    std::mutex theme_mutex_;
    glib::GObjectPtr<GtkIconTheme> theme_;
};

}  // namespace

std::shared_ptr<ApplicationIndex> make_system_application_index() { return std::make_shared<GioApplicationIndex>(); }

}  // namespace kova_desktop::native
