#include "utility/clipboard/thumbnail.hpp"

#include <vips/vips.h>

#include <memory>
#include <string_view>

#include "core/durable_file.hpp"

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
    void* png = nullptr;
    std::size_t length = 0;
    if (vips_pngsave_buffer(thumb.image, &png, &length, nullptr) != 0) {
        vips_error_clear();
        return false;
    }
    std::unique_ptr<void, decltype(&g_free)> owned(png, &g_free);
    // A preview is derived from the image and written whole: replacing one
    // loses nothing.
    return write_file_durably(destination, std::string_view(static_cast<const char*>(png), length),
                              ExistingFile::replace)
        .ok();
}

}  // namespace kova_desktop::utility
