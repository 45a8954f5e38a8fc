// PNG re-encoding through libvips. The header is read first: the limits are
// checked before a single pixel is decoded.

#include <vips/vips.h>

#include "native/image_png.hpp"
#include "native/linux/glib_ptr.hpp"
#include "native/linux/vips_ready.hpp"

namespace kova_desktop::native {

PngConversion image_to_png(std::span<const std::uint8_t> image, ImageLimits limits) {
    if (!vips_ready() || image.empty()) return ImageUndecodable{};
    VipsImage* raw = vips_image_new_from_buffer(image.data(), image.size(), "", "access", VIPS_ACCESS_SEQUENTIAL,
                                                "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
    if (!raw) {
        vips_error_clear();
        return ImageUndecodable{};
    }
    glib::GObjectPtr<VipsImage> decoded(raw);
    const int width = vips_image_get_width(raw);
    const int height = vips_image_get_height(raw);
    const std::uint64_t pixel_bytes = static_cast<std::uint64_t>(VIPS_IMAGE_SIZEOF_PEL(raw));
    if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) > limits.max_side ||
        static_cast<std::uint32_t>(height) > limits.max_side ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * pixel_bytes > limits.max_memory)
        return ImageUndecodable{};

    // Decoding in full first tells a broken image (its fault) from a
    // failing encoder (the library's); the limits bound this copy.
    VipsImage* pixels = vips_image_copy_memory(raw);
    if (!pixels) {
        vips_error_clear();
        return ImageUndecodable{};
    }
    glib::GObjectPtr<VipsImage> in_memory(pixels);

    void* png = nullptr;
    std::size_t length = 0;
    if (vips_pngsave_buffer(pixels, &png, &length, nullptr) != 0) {
        std::string detail = vips_error_buffer();
        vips_error_clear();
        while (!detail.empty() && detail.back() == '\n') detail.pop_back();
        return ImageEncodeFailed{detail.empty() ? std::string("PNG encoding failed") : detail};
    }
    glib::GCharPtr owned(static_cast<gchar*>(png));
    return PngImage{std::string(static_cast<const char*>(png), length), static_cast<std::uint32_t>(width),
                    static_cast<std::uint32_t>(height)};
}

}  // namespace kova_desktop::native
