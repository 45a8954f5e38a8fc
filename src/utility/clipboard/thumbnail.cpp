#include "utility/clipboard/thumbnail.hpp"

#include <vips/vips.h>


namespace kova_desktop::utility {
namespace {

bool vips_ready() {
    static const bool ready = [] {
        if (VIPS_INIT("kova-desktop") != 0) return false;
        // Clipboard images come from other applications: only the loaders
        // that are fit for untrusted input.
        vips_block_untrusted_set(TRUE);
        return true;
    }();
    return ready;
}

struct ImageRef {
    VipsImage* image = nullptr;
    ~ImageRef() {
        if (image) g_object_unref(image);
    }
};

}  // namespace

bool write_clipboard_thumbnail(std::span<const std::uint8_t> image, const std::filesystem::path& destination) {
    if (!vips_ready() || image.empty()) return false;
    ImageRef thumb;
    if (vips_thumbnail_buffer(const_cast<std::uint8_t*>(image.data()), image.size(), &thumb.image, 80, "height", 80,
                              "size", VIPS_SIZE_DOWN, nullptr) != 0) {
        vips_error_clear();
        return false;
    }
    if (vips_pngsave(thumb.image, destination.c_str(), nullptr) != 0) {
        vips_error_clear();
        return false;
    }
    return true;
}

}  // namespace kova_desktop::utility
