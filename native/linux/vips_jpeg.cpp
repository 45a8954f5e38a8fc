// JPEG copies through libvips. Only the loader that the first bytes name is
// used, and the header's declared size is checked before any pixel is read.

#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "native/image_jpeg.hpp"
#include "native/linux/glib_ptr.hpp"
#include "native/linux/vips_ready.hpp"

namespace kova_desktop::native {
namespace {

using ImagePtr = glib::GObjectPtr<VipsImage>;

// libvips appends its messages to one shared buffer. The text is copied first and the buffer then
// cleared, or it would turn up again in the report of a later failure. Only trailing newlines go:
// "a\nb\n" becomes "a\nb".
std::string take_vips_error(const char* fallback) {
    std::string detail = vips_error_buffer();
    vips_error_clear();
    while (!detail.empty() && detail.back() == '\n') detail.pop_back();
    return detail.empty() ? std::string(fallback) : detail;
}

// The size is compared first, so input shorter than the prefix gives false and is not read past
// its end: two bytes never match a three-byte prefix.
bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

bool looks_like_png(std::span<const std::uint8_t> b) {
    return starts_with(b, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
}
// TIFF exists in two byte orders, and the number after the letters is stored in the order they
// announce, hence two prefixes.
bool looks_like_tiff(std::span<const std::uint8_t> b) {
    return starts_with(b, {'I', 'I', 0x2A, 0x00}) || starts_with(b, {'M', 'M', 0x00, 0x2A});
}

// The image returned reads from the given bytes when its pixels are needed, not now. The bytes
// must therefore outlive it, or at least the copy into memory that image_to_jpeg makes.
ImagePtr load(std::span<const std::uint8_t> bytes, ImageFormats formats) {
    void* data = const_cast<std::uint8_t*>(bytes.data());
    VipsImage* raw = nullptr;
    // Starts as a failure, so bytes that match no permitted format take the same path as a loader
    // error. JPEG is accepted for each value of formats, PNG and TIFF only for png_jpeg_tiff.
    int failed = -1;
    if (looks_like_jpeg(bytes))
        failed = vips_jpegload_buffer(data, bytes.size(), &raw, "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
    else if (formats == ImageFormats::png_jpeg_tiff && looks_like_png(bytes))
        failed = vips_pngload_buffer(data, bytes.size(), &raw, "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
    else if (formats == ImageFormats::png_jpeg_tiff && looks_like_tiff(bytes))
        failed = vips_tiffload_buffer(data, bytes.size(), &raw, "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
    if (failed != 0) {
        // The caller learns only that the image is undecodable, so the message is dropped here to
        // keep it out of a later take_vips_error.
        vips_error_clear();
        return nullptr;
    }
    return ImagePtr(raw);
}

bool within(VipsImage* image, const ImageLimits& limits) {
    const int width = vips_image_get_width(image);
    const int height = vips_image_get_height(image);
    // Must come before the casts to unsigned below, which would turn a negative side into a huge
    // one.
    if (width <= 0 || height <= 0) return false;
    // A max_side of 0 means that the sides have no limit; the memory limit still applies.
    if (limits.max_side && (static_cast<std::uint32_t>(width) > limits.max_side ||
                            static_cast<std::uint32_t>(height) > limits.max_side))
        return false;
    // Computed in 64 bits: 50000 × 50000 pixels of 3 bytes are 7,500,000,000 bytes, more than 32
    // bits can hold.
    const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) *
                                static_cast<std::uint64_t>(VIPS_IMAGE_SIZEOF_PEL(image));
    return bytes <= limits.max_memory;
}

// 8-bit sRGB with three bands: alpha and extra bands are dropped.
ImagePtr to_rgb8(VipsImage* in) {
    VipsImage* out = nullptr;
    if (vips_colourspace(in, &out, VIPS_INTERPRETATION_sRGB, nullptr) != 0) return nullptr;
    ImagePtr srgb(out);
    if (vips_image_get_bands(srgb.get()) > 3) {
        // Keeps bands 0 to 2. out can be reused because srgb already owns the earlier image, and
        // the new image holds its own reference to its input.
        if (vips_extract_band(srgb.get(), &out, 0, "n", 3, nullptr) != 0) return nullptr;
        srgb.reset(out);
    }
    if (vips_image_get_format(srgb.get()) != VIPS_FORMAT_UCHAR) {
        if (vips_cast_uchar(srgb.get(), &out, nullptr) != 0) return nullptr;
        srgb.reset(out);
    }
    return srgb;
}

// Exactly width × height: the scale factors are derived from the target, and
// a pixel lost or gained by rounding inside the library is cropped or
// repeated from the edge.
ImagePtr resize_to(VipsImage* in, std::uint32_t width, std::uint32_t height, VipsKernel kernel) {
    const int w = vips_image_get_width(in);
    const int h = vips_image_get_height(in);
    if (static_cast<std::uint32_t>(w) == width && static_cast<std::uint32_t>(h) == height) return glib::retain(in);
    VipsImage* out = nullptr;
    // Each side has its own factor, since rounding the target shifts the ratio a little: 1000 ×
    // 333 to 100 × 33 needs 0.1 across and about 0.0991 down.
    if (vips_resize(in, &out, static_cast<double>(width) / w, "vscale", static_cast<double>(height) / h, "kernel",
                    kernel, nullptr) != 0)
        return nullptr;
    ImagePtr resized(out);
    const int rw = vips_image_get_width(resized.get());
    const int rh = vips_image_get_height(resized.get());
    if (static_cast<std::uint32_t>(rw) == width && static_cast<std::uint32_t>(rh) == height) return resized;
    if (vips_embed(resized.get(), &out, 0, 0, static_cast<int>(width), static_cast<int>(height), "extend",
                   VIPS_EXTEND_COPY, nullptr) != 0)
        return nullptr;
    return ImagePtr(out);
}

bool encode(VipsImage* image, int quality, std::string& jpeg) {
    void* buffer = nullptr;
    std::size_t length = 0;
    if (vips_jpegsave_buffer(image, &buffer, &length, "Q", quality, "strip", TRUE, "interlace", FALSE, nullptr) != 0)
        return false;
    // libvips allocated the buffer and leaves it to the caller, so it is owned here and freed
    // after the copy. On failure the message stays in the error buffer for the caller to take.
    glib::GCharPtr owned(static_cast<gchar*>(buffer));
    jpeg.assign(static_cast<const char*>(buffer), length);
    return true;
}

}  // namespace

bool looks_like_jpeg(std::span<const std::uint8_t> b) { return starts_with(b, {0xFF, 0xD8, 0xFF}); }

bool looks_like_png_jpeg_or_tiff(std::span<const std::uint8_t> b) {
    return looks_like_png(b) || looks_like_jpeg(b) || looks_like_tiff(b);
}

// The smaller of the two ratios is used, so both sides fit: 4000 × 3000 in a box of 1000 gives
// 0.25 and 1000 × 750. The factor is not capped at 1, so 100 × 50 in a box of 200 grows to 200 ×
// 100.
std::pair<std::uint32_t, std::uint32_t> fit_into_box(std::uint32_t width, std::uint32_t height, std::uint32_t box) {
    if (width == 0 || height == 0) return {1, 1};
    const double factor = std::min(static_cast<double>(box) / width, static_cast<double>(box) / height);
    auto side = [&](std::uint32_t value) {
        const double scaled = std::round(value * factor);
        // A very thin image would otherwise lose a side: 5000 × 1 in a box of 100 rounds the
        // height 0.02 to 0.
        return static_cast<std::uint32_t>(std::max(1.0, scaled));
    };
    return {side(width), side(height)};
}

JpegConversion image_to_jpeg(std::span<const std::uint8_t> image, const JpegFit& fit) {
    if (!vips_ready() || image.empty()) return ImageUndecodable{};
    ImagePtr decoded = load(image, fit.formats);
    // Only header values are tested here, before the copy below decodes the pixels.
    if (!decoded || !within(decoded.get(), fit.limits)) return ImageUndecodable{};

    // Decoding in full tells damaged data (the image's fault) from a failing
    // encoder (the library's); the limits bound this copy.
    VipsImage* pixels = vips_image_copy_memory(decoded.get());
    if (!pixels) {
        vips_error_clear();
        return ImageUndecodable{};
    }
    ImagePtr in_memory(pixels);

    auto [width, height] = fit_into_box(static_cast<std::uint32_t>(vips_image_get_width(pixels)),
                                        static_cast<std::uint32_t>(vips_image_get_height(pixels)), fit.box);
    ImagePtr rgb = to_rgb8(pixels);
    // When the conversion failed, scaling is skipped and its message is still in the buffer for
    // the return below.
    ImagePtr current = rgb ? resize_to(rgb.get(), width, height, VIPS_KERNEL_LANCZOS3) : nullptr;
    if (!current) return ImageEncodeFailed{take_vips_error("Image scaling failed")};

    std::string jpeg;
    // Each attempt reads its own entry of fit.qualities, which must hold at least three.
    for (std::size_t attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
            // Later attempts halve the previous size and shrink the previous picture, not the
            // original: 800 × 600, then 400 × 300, then 200 × 150. A side stops at 1.
            width = std::max<std::uint32_t>(1, width / 2);
            height = std::max<std::uint32_t>(1, height / 2);
            current = resize_to(current.get(), width, height, VIPS_KERNEL_LINEAR);
            if (!current) return ImageEncodeFailed{take_vips_error("Image scaling failed")};
        }
        if (!encode(current.get(), fit.qualities[attempt], jpeg))
            return ImageEncodeFailed{take_vips_error("JPEG encoding failed")};
        // A max_bytes of 0 means no budget, so the first encoding is returned whatever its size.
        if (fit.max_bytes == 0 || jpeg.size() <= fit.max_bytes) return JpegImage{std::move(jpeg), width, height};
    }
    return JpegOverBudget{};
}

}  // namespace kova_desktop::native
