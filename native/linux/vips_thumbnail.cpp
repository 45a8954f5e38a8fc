// Image previews through libvips.

#include <vips/vips.h>

#include "native/image_thumbnail.hpp"
#include "native/linux/glib_ptr.hpp"
#include "native/linux/vips_ready.hpp"

namespace kova_desktop::native {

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

}  // namespace kova_desktop::native
