// Image previews through libvips.

#include <fcntl.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "native/image_thumbnail.hpp"
#include "native/linux/glib_ptr.hpp"
#include "native/linux/vips_ready.hpp"

namespace kova_desktop::native {

// Makes small PNG previews in memory, from encoded image bytes or from an open screenshot
// descriptor. Both routes open the input, shrink it and save it as PNG; libvips works lazily, so
// damaged pixel data may show up as a failure only at the save. The screenshot route also insists
// on PNG input of the stated size and takes its exact target from thumbnail_size. Each failure
// clears the process-wide libvips error buffer and gives no value.
std::optional<std::string> png_thumbnail(std::span<const std::uint8_t> image, int max_side) {
    if (!vips_ready() || image.empty()) return std::nullopt;
    VipsImage* raw = nullptr;
    if (vips_thumbnail_buffer(const_cast<std::uint8_t*>(image.data()), image.size(), &raw, max_side, "height",
                              max_side, "size", VIPS_SIZE_DOWN, nullptr) != 0) {
        vips_error_clear();
        return std::nullopt;
    }
    glib::GObjectPtr<VipsImage> thumb(raw);
    void* png = nullptr;
    std::size_t length = 0;
    if (vips_pngsave_buffer(thumb.get(), &png, &length, nullptr) != 0) {
        vips_error_clear();
        return std::nullopt;
    }
    glib::GCharPtr owned(static_cast<gchar*>(png));
    return std::string(static_cast<const char*>(png), length);
}

// One scale serves both sides, so the shape is kept: 1920x1080 in a 320x200 box scales by 1/6 to
// 320x180. A small picture is enlarged to meet the box. A side that rounds to 0 becomes 1, as with
// 4000x4 in 200x200. Width and height must not be zero, since both are divisors.
ThumbnailSize thumbnail_size(std::uint32_t width, std::uint32_t height, std::uint32_t box_width,
                             std::uint32_t box_height) {
    double scale = std::min(static_cast<double>(box_width) / width, static_cast<double>(box_height) / height);
    auto side = [scale](std::uint32_t length) {
        return static_cast<std::uint32_t>(std::max(1.0, std::round(scale * length)));
    };
    return {side(width), side(height)};
}

std::optional<std::string> screenshot_thumbnail(int descriptor, std::uint32_t width, std::uint32_t height,
                                                std::uint32_t box_width, std::uint32_t box_height) {
    if (!vips_ready() || width == 0 || height == 0) return std::nullopt;
    // The source reads its own duplicate, so the caller may close its
    // descriptor whenever it likes.
    int duplicate = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0) return std::nullopt;
    glib::GObjectPtr<VipsSource> source(vips_source_new_from_descriptor(duplicate));
    ::close(duplicate);  // the source holds a duplicate of its own
    if (!source) {
        vips_error_clear();
        return std::nullopt;
    }
    const char* loader = vips_foreign_find_load_source(source.get());
    // The loader is picked from the content, so data in another format is turned away before an
    // image is opened.
    if (!loader || std::strstr(loader, "Png") == nullptr) {
        vips_error_clear();
        return std::nullopt;
    }
    VipsImage* raw = vips_image_new_from_source(source.get(), "", "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    if (!raw) {
        vips_error_clear();
        return std::nullopt;
    }
    glib::GObjectPtr<VipsImage> image(raw);
    // The target is computed from the caller's numbers, so a file of another size would come out
    // distorted.
    if (static_cast<std::uint32_t>(vips_image_get_width(raw)) != width ||
        static_cast<std::uint32_t>(vips_image_get_height(raw)) != height)
        return std::nullopt;
    ThumbnailSize target = thumbnail_size(width, height, box_width, box_height);
    VipsImage* scaled = nullptr;
    // FORCE yields exactly the target size, enlarging if needed; the proportions were already
    // settled by thumbnail_size.
    if (vips_thumbnail_image(raw, &scaled, static_cast<int>(target.width), "height", static_cast<int>(target.height),
                             "size", VIPS_SIZE_FORCE, nullptr) != 0) {
        vips_error_clear();
        return std::nullopt;
    }
    glib::GObjectPtr<VipsImage> thumb(scaled);
    void* png = nullptr;
    std::size_t length = 0;
    if (vips_pngsave_buffer(scaled, &png, &length, nullptr) != 0) {
        vips_error_clear();
        return std::nullopt;
    }
    glib::GCharPtr owned(static_cast<gchar*>(png));
    return std::string(static_cast<const char*>(png), length);
}

}  // namespace kova_desktop::native
