// Image previews through libvips.

#include <vips/vips.h>

#include "native/image_thumbnail.hpp"
#include "native/linux/glib_ptr.hpp"

namespace kova_desktop::native {
namespace {

bool vips_ready() {
    static const bool ready = [] {
        if (VIPS_INIT("kova-desktop") != 0) return false;
        // The images come from other applications: only the loaders that
        // are fit for untrusted input.
        vips_block_untrusted_set(TRUE);
        return true;
    }();
    return ready;
}

}  // namespace

bool write_png_thumbnail(std::span<const std::uint8_t> image, const std::filesystem::path& destination, int max_side) {
    if (!vips_ready() || image.empty()) return false;
    VipsImage* raw = nullptr;
    if (vips_thumbnail_buffer(const_cast<std::uint8_t*>(image.data()), image.size(), &raw, max_side, "height",
                              max_side, "size", VIPS_SIZE_DOWN, nullptr) != 0) {
        vips_error_clear();
        return false;
    }
    glib::GObjectPtr<VipsImage> thumb(raw);
    if (vips_pngsave(thumb.get(), destination.c_str(), nullptr) != 0) {
        vips_error_clear();
        return false;
    }
    return true;
}

}  // namespace kova_desktop::native
