// screenshot --app NAME --window-id ID -- PATH: the window's pixels as a PNG
// file at PATH. The file is created new: an existing file or a link at PATH
// is never written through. The reply says where the pixels came from:
// "window" (its own content, covered parts included) or "screen" (on a
// server without Composite, where covered parts show what covers them).

#include <X11/Xutil.h>
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "commands.hpp"
#include "window_pixels.hpp"
#include "window_target.hpp"

namespace agent_desktop {
namespace {

struct FileClose {
    void operator()(FILE* file) const {
        if (file) std::fclose(file);
    }
};

// The channel's bits of a pixel scaled to 8 bits.
unsigned char channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    unsigned long max = mask >> shift;
    return static_cast<unsigned char>(((pixel & mask) >> shift) * 255 / max);
}

// libpng reports failures by jumping out of its calls; each write runs in a
// function of its own that keeps no C++ objects alive across the jump.
bool write_png(FILE* file, const std::vector<png_bytep>& rows, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

Failure write_failed() { return {codes::failed, "The picture cannot be written at this path."}; }

}  // namespace

Outcome<Json> screenshot(const Invocation& call) {
    const std::string& path = call.line.positional[0];
    if (path.empty() || path.front() != '/')
        return Failure{codes::invalid_arguments, "The picture's path must be absolute."};
    auto window = find_window(call.display, *call.line.option("--app"), *call.line.option("--window-id"));
    if (!window.ok()) return window.failure();
    if (!window.value().visible) return Failure{codes::window_not_found, "The window is not shown."};

    const char* source = "window";
    ImageHandle image = window_content(call.display, window.value().xid, call.deadline);
    int width = image ? image->width : 0, height = image ? image->height : 0;
    if (!image) {
        // Only the part of the window on the screen has pixels.
        source = "screen";
        auto area = window_area(call.display, window.value().xid);
        if (!area) return Failure{codes::window_not_found, "The window is gone."};
        int screen_width = DisplayWidth(call.display, DefaultScreen(call.display));
        int screen_height = DisplayHeight(call.display, DefaultScreen(call.display));
        int left = std::max(0, -area->x), top = std::max(0, -area->y);
        width = std::min(area->width, screen_width - area->x) - left;
        height = std::min(area->height, screen_height - area->y) - top;
        if (width <= 0 || height <= 0) return Failure{codes::window_not_found, "The window is off the screen."};
        image.reset(XGetImage(call.display, window.value().xid, left, top, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap));
        if (!image) return Failure{codes::failed, "The window's pixels cannot be read."};
    }

    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        unsigned char* row = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
        rows[static_cast<std::size_t>(y)] = row;
        for (int x = 0; x < width; ++x) {
            unsigned long pixel = XGetPixel(image.get(), x, y);
            row[x * 3] = channel(pixel, image->red_mask);
            row[x * 3 + 1] = channel(pixel, image->green_mask);
            row[x * 3 + 2] = channel(pixel, image->blue_mask);
        }
    }

    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return write_failed();
    std::unique_ptr<FILE, FileClose> file(::fdopen(fd, "wb"));
    if (!file) {
        ::close(fd);
        ::unlink(path.c_str());
        return write_failed();
    }
    bool written = write_png(file.get(), rows, width, height);
    bool closed = std::fclose(file.release()) == 0;
    if (!written || !closed) {
        // The file is this run's own (created new above).
        ::unlink(path.c_str());
        return write_failed();
    }
    return Json{{"width", width}, {"height", height}, {"source", source}};
}

}  // namespace agent_desktop
