/*
 * Turns raw pixels, encoded bytes or a file into an ImageResource with four bytes per pixel and no
 * row padding. A file is read whole into memory under a byte limit and then takes the same path as
 * encoded bytes: signature check, pixbuf loader, copy into RGBA. The pixel limit applies to raw
 * and decoded images alike, and failures come back as an Error. Nothing is kept between calls.
 */
#include "shell/image_service.hpp"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "native/linux/glib_ptr.hpp"

namespace kova_desktop::shell {
namespace {

using glib::GObjectPtr;

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
// The length is given because the signature starts with a zero byte, where a plain literal would
// end.
constexpr std::string_view kIcoSignature{"\0\0\1\0", 4};

Error too_large() { return Error("The image is larger than 16 megapixels."); }

bool within_limit(std::uint64_t width, std::uint64_t height) {
    // Dividing instead of multiplying keeps huge sizes from overflowing: at width 8192 the height
    // may be at most 2048. The zero test on width must come before the division.
    return width > 0 && height > 0 && width <= kMaxImagePixels && height <= kMaxImagePixels / width;
}

struct SizeGuard {
    bool too_large = false;
};

void on_size_prepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
    if (within_limit(static_cast<std::uint64_t>(std::max(width, 0)), static_cast<std::uint64_t>(std::max(height, 0))))
        return;
    // Decoding goes on at one pixel, so nothing large is allocated.
    static_cast<SizeGuard*>(data)->too_large = true;
    gdk_pixbuf_loader_set_size(loader, 1, 1);
}

ImageResource to_rgba(GdkPixbuf* pixbuf) {
    GObjectPtr<GdkPixbuf> with_alpha(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
    ImageResource image;
    image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(with_alpha.get()));
    image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(with_alpha.get()));
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(with_alpha.get()));
    const guint8* pixels = gdk_pixbuf_read_pixels(with_alpha.get());
    const std::size_t row = static_cast<std::size_t>(image.width) * 4;
    image.rgba.resize(row * image.height);
    // Rows are copied one by one because the pixbuf may pad them: a row 3 pixels wide takes 12
    // bytes here, while the stride can be larger.
    for (std::uint32_t y = 0; y < image.height; ++y) std::memcpy(image.rgba.data() + y * row, pixels + y * stride, row);
    return image;
}

}  // namespace

Result<ImageResource> image_from_rgba(std::vector<std::uint8_t> rgba, std::uint64_t width, std::uint64_t height) {
    if (!within_limit(width, height)) {
        if (width == 0 || height == 0) return Error("An image needs a width and a height of at least 1.");
        return too_large();
    }
    // The limit check above keeps this product at 64 MiB or less, so it cannot overflow, and both
    // sides fit in 32 bits.
    if (rgba.size() != width * height * 4)
        return Error("The image data holds " + std::to_string(rgba.size()) + " bytes, not " +
                     std::to_string(width * height * 4) + " (width × height × 4).");
    return ImageResource{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), std::move(rgba)};
}

Result<ImageResource> decode_image(std::string_view bytes) {
    // Only the two formats the service takes, chosen by their signature: no
    // other image loader ever sees page data.
    const char* type = nullptr;
    if (bytes.substr(0, kPngSignature.size()) == kPngSignature)
        type = "png";
    else if (bytes.substr(0, kIcoSignature.size()) == kIcoSignature)
        type = "ico";
    else
        return Error("The image is neither PNG nor ICO.");
    GError* error = nullptr;
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type(type, &error));
    if (!loader) {
        g_clear_error(&error);
        return Error("This system cannot decode " + std::string(type) + " images.");
    }
    SizeGuard guard;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &guard);
    bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error);
    g_clear_error(&error);
    // The loader must be closed before its last reference goes, even after a failed write. The
    // error is cleared first because GLib expects it to be null on entry.
    bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
    g_clear_error(&error);
    // Tested before the other failures, since an oversized image may still decode well, at one
    // pixel.
    if (guard.too_large) return too_large();
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!written || !closed || !pixbuf) return Error("The image could not be decoded.");
    // The loader owns the pixbuf, so the pixels are copied out before it is released.
    return to_rgba(pixbuf);
}

Result<ImageResource> read_image_file(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer; such a path is then
    // refused by the regular-file test.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return Error("The image file could not be opened: " + std::string(std::strerror(errno)) + ".");
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return Error("The image path is not a file.");
    if (static_cast<std::uint64_t>(info.st_size) > kMaxImageFileBytes) return Error("The image file is larger than 64 MiB.");
    std::string bytes;
    char buffer[65536];
    while (true) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Error("The image file could not be read: " + std::string(std::strerror(errno)) + ".");
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
        // Checked again while reading, because the file can grow after fstat.
        if (bytes.size() > kMaxImageFileBytes) return Error("The image file is larger than 64 MiB.");
    }
    return decode_image(bytes);
}

}  // namespace kova_desktop::shell
