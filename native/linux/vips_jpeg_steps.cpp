// Window pictures as small JPEGs through libvips. The header is read first: the limits are
// checked before a single pixel is decoded.

#include <vips/vips.h>

#include <algorithm>
#include <cmath>

#include "native/image_jpeg_steps.hpp"
#include "native/linux/glib_ptr.hpp"
#include "native/linux/vips_ready.hpp"

namespace kova_desktop::native {
namespace {

using Image = glib::GObjectPtr<VipsImage>;

// Reading and clearing go together, so that each report holds only messages gathered since the
// last clearing. The fallback is used when libvips left no text.
std::string take_error(const char* fallback) {
    std::string detail = vips_error_buffer();
    vips_error_clear();
    while (!detail.empty() && detail.back() == '\n') detail.pop_back();
    return detail.empty() ? std::string(fallback) : detail;
}

// 8-bit sRGB without alpha, the form a JPEG holds.
Image opaque_rgb(VipsImage* in) {
    VipsImage* current = in;
    // held gives up one reference when it goes, so it needs one of its own; the caller keeps the
    // one it has on in. From here on held owns whatever current points to.
    g_object_ref(current);
    Image held(current);
    if (vips_image_get_interpretation(current) != VIPS_INTERPRETATION_sRGB) {
        VipsImage* out = nullptr;
        if (vips_colourspace(current, &out, VIPS_INTERPRETATION_sRGB, nullptr) != 0) return Image();
        // Replacing held drops the earlier image, which stays alive as long as the new one needs
        // it, because libvips images keep references to their inputs.
        held = Image(out);
        current = out;
    }
    if (vips_image_hasalpha(current)) {
        // One value for each colour band. This fits because the conversion to sRGB has already
        // happened, so the order of the two steps matters.
        VipsArrayDouble* white = vips_array_double_newv(3, 255.0, 255.0, 255.0);
        VipsImage* out = nullptr;
        int failed = vips_flatten(current, &out, "background", white, nullptr);
        // Released before the result is checked, so a failed flatten does not leak the array.
        vips_area_unref(VIPS_AREA(white));
        if (failed != 0) return Image();
        held = Image(out);
        current = out;
    }
    if (vips_image_get_format(current) != VIPS_FORMAT_UCHAR) {
        VipsImage* out = nullptr;
        if (vips_cast_uchar(current, &out, nullptr) != 0) return Image();
        held = Image(out);
    }
    return held;
}

}  // namespace

// Tries the steps in the order given and returns the first JPEG that fits max_bytes, so the order
// decides which picture the caller gets. Each step starts again from the full-size pixels, so
// losses do not add up from step to step.
SteppedJpegResult image_to_stepped_jpeg(std::span<const std::uint8_t> image, ImageLimits limits,
                              std::span<const JpegSizeStep> steps, std::size_t max_bytes) {
    if (!vips_ready() || image.empty()) return ImageUndecodable{};
    VipsImage* raw = vips_image_new_from_buffer(image.data(), image.size(), "", "access", VIPS_ACCESS_RANDOM,
                                                "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
    if (!raw) {
        vips_error_clear();
        return ImageUndecodable{};
    }
    Image decoded(raw);
    const int width = vips_image_get_width(raw);
    const int height = vips_image_get_height(raw);
    const std::uint64_t pixel_bytes = static_cast<std::uint64_t>(VIPS_IMAGE_SIZEOF_PEL(raw));
    // The sign is tested before the casts to unsigned. A max_side of 0 is no exemption here: it
    // rejects every image. The product is 64 bits wide; 4000 × 3000 pixels of 4 bytes make
    // 48,000,000.
    if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) > limits.max_side ||
        static_cast<std::uint32_t>(height) > limits.max_side ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * pixel_bytes > limits.max_memory)
        return ImageUndecodable{};
    // The pixels are decoded once, here, and shared by all steps. Damaged data thus shows up as
    // undecodable and not as an encoding failure further down.
    VipsImage* pixels = vips_image_copy_memory(raw);
    if (!pixels) {
        vips_error_clear();
        return ImageUndecodable{};
    }
    Image in_memory(pixels);

    for (const JpegSizeStep& step : steps) {
        const int longer = std::max(width, height);
        int target_width = width;
        int target_height = height;
        // Steps only shrink. With 1920 × 1080 and a max_side of 1280 the scale is about 0.667 and
        // the target 1280 × 720; a smaller picture keeps its size.
        if (static_cast<std::uint32_t>(longer) > step.max_side) {
            const double scale = static_cast<double>(step.max_side) / longer;
            // Keeps a thin picture from vanishing: 3000 × 1 at a max_side of 1000 would round its
            // height to 0.
            target_width = std::max(1, static_cast<int>(std::lround(width * scale)));
            target_height = std::max(1, static_cast<int>(std::lround(height * scale)));
        }
        Image scaled;
        if (target_width == width && target_height == height) {
            // in_memory and scaled each release the image once, so the second owner needs its own
            // reference.
            g_object_ref(pixels);
            scaled = Image(pixels);
        } else {
            // Averaging the covered area keeps small text legible when shrunk.
            VipsImage* out = nullptr;
            if (vips_resize(pixels, &out, static_cast<double>(target_width) / width, "vscale",
                            static_cast<double>(target_height) / height, "kernel", VIPS_KERNEL_LINEAR,
                            nullptr) != 0)
                return ImageEncodeFailed{take_error("JPEG scaling failed")};
            scaled = Image(out);
        }
        Image ready = opaque_rgb(scaled.get());
        if (!ready) return ImageEncodeFailed{take_error("JPEG preparation failed")};
        void* jpeg = nullptr;
        std::size_t length = 0;
        // libvips computes pixels on demand, so the scaling and conversion set up above run during
        // this call, and a fault in them can surface here.
        if (vips_jpegsave_buffer(ready.get(), &jpeg, &length, "Q", step.quality, "strip", TRUE, nullptr) != 0)
            return ImageEncodeFailed{take_error("JPEG encoding failed")};
        glib::GCharPtr owned(static_cast<gchar*>(jpeg));
        // The size reported is read from the encoded image, not from the target, so it holds even
        // if the library rounded differently. Unlike a limit that 0 switches off, a max_bytes of 0
        // lets nothing through.
        if (length <= max_bytes)
            return SteppedJpeg{std::string(static_cast<const char*>(jpeg), length),
                             static_cast<std::uint32_t>(vips_image_get_width(ready.get())),
                             static_cast<std::uint32_t>(vips_image_get_height(ready.get())), step.quality};
    }
    // Also the answer when steps is empty, since nothing was tried.
    return SteppedJpegTooLarge{};
}

}  // namespace kova_desktop::native
