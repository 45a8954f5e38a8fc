// Writes the application's icon as the PNG files that the configuration's
// packaging section names ("icons/icon.png" at full size, "icons/128x128.png"
// and the like scaled), below the folder given as the only argument. The
// desktop entry's install step puts them into the icon theme.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/app_config.hpp"
#include "config/window_icon.hpp"

namespace {

// "icon.png" is the full picture; "128x128.png" a square of that size.
std::optional<int> size_for(std::string_view name, int full) {
    if (name == "icon.png") return full;
    if (!name.ends_with(".png")) return std::nullopt;
    auto stem = name.substr(0, name.size() - 4);
    auto cross = stem.find('x');
    if (cross == std::string_view::npos || stem.substr(0, cross) != stem.substr(cross + 1)) return std::nullopt;
    int size = 0;
    auto [end, error] = std::from_chars(stem.data(), stem.data() + cross, size);
    if (error != std::errc() || end != stem.data() + cross || size <= 0 || size > full) return std::nullopt;
    return size;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "kova-write-icons: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return fail("usage: kova-write-icons OUTPUT_FOLDER");
    const std::filesystem::path root = argv[1];
    auto config = kova_desktop::config::builtin_app_config();
    if (!config) return fail(config.error().message);
    auto icon = kova_desktop::config::default_window_icon();
    const int full = static_cast<int>(icon.width);
    GdkPixbuf* picture = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, full,
                                                  static_cast<int>(icon.height), full * 4, nullptr, nullptr);
    int status = 0;
    for (const auto& relative : config->bundle.icons) {
        auto target = root / relative;
        auto size = size_for(target.filename().string(), full);
        if (!size) {
            status = fail("no size for " + relative);
            continue;
        }
        std::error_code ec;
        std::filesystem::create_directories(target.parent_path(), ec);
        GdkPixbuf* scaled = *size == full ? GDK_PIXBUF(g_object_ref(picture))
                                          : gdk_pixbuf_scale_simple(picture, *size, *size, GDK_INTERP_HYPER);
        GError* error = nullptr;
        if (!gdk_pixbuf_save(scaled, target.c_str(), "png", &error, nullptr)) {
            status = fail("could not write " + target.string() + ": " + (error ? error->message : "unknown error"));
            g_clear_error(&error);
        }
        g_object_unref(scaled);
    }
    g_object_unref(picture);
    return status;
}
