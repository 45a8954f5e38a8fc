/*
 * Finds windows over Xlib, copies their pixels into a Capture, and measures or saves that copy. A
 * search starts at the root window's client list and filters by title and map state; the id it
 * yields can go to capture, or to capture_frame, which first climbs to the outermost window around
 * it. Measuring and PNG writing use only the copied pixels, so they need no connection. The X
 * calls share the display opened in the constructor, and because X errors are swallowed, a failure
 * has to be noticed from return values.
 */
#include "x11_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <stdexcept>
#include <thread>

namespace kova_e2e {

double Capture::near_white_share(int top, int bottom) const {
    // The default of -1 means down to the last row. Other bounds are not clamped, so callers keep
    // them within 0..height.
    if (bottom < 0) bottom = height;
    std::size_t white = 0, total = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < width; ++x) {
            auto p = at(x, y);
            ++total;
            // Each channel must pass by itself: 0xf0f0f0 counts, 0xffffef does not because its
            // blue is 0xef.
            if (((p >> 16) & 0xff) >= 0xf0 && ((p >> 8) & 0xff) >= 0xf0 && (p & 0xff) >= 0xf0) ++white;
        }
    }
    return total ? static_cast<double>(white) / static_cast<double>(total) : 0.0;
}

// Here a negative bottom has no special meaning: it gives an empty range and the result 0.0.
// Otherwise the result lies between 0 and 255.
double Capture::mean_level(int top, int bottom) const {
    double sum = 0;
    std::size_t total = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < width; ++x) {
            auto p = at(x, y);
            // Dividing by 3.0 keeps the fraction: 0xff8000 adds (255 + 128 + 0) / 3, about 127.67.
            sum += (((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff)) / 3.0;
            ++total;
        }
    }
    return total ? sum / static_cast<double>(total) : 0.0;
}

void Capture::write_png(const std::filesystem::path& file) const {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(surface);
    auto* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        // The stride is in bytes and may include padding, so the row start is computed on the byte
        // pointer before the cast.
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        // RGB24 keeps red, green and blue in the low 24 bits of a native 32-bit word, the layout
        // Capture uses, so no conversion is needed.
        for (int x = 0; x < width; ++x) row[x] = at(x, y);
    }
    // Cairo must be told that the pixels were changed without its drawing calls.
    cairo_surface_mark_dirty(surface);
    cairo_surface_write_to_png(surface, file.c_str());
    cairo_surface_destroy(surface);
}

namespace {

// A window can go away between listing it and reading it; Xlib's default
// handler would end the process for that.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

X11Connection::X11Connection(const std::string& display_name) {
    // The handler belongs to the whole process, not to one display.
    XSetErrorHandler(ignore_x_errors);
    display_ = XOpenDisplay(display_name.c_str());
    if (!display_) throw std::runtime_error("cannot open display " + display_name);
}

X11Connection::~X11Connection() {
    if (display_) XCloseDisplay(display_);
}

std::vector<unsigned long> X11Connection::cardinals(unsigned long window, const char* property) {
    Atom atom = XInternAtom(display_, property, False);
    std::vector<unsigned long> out;
    long offset = 0;
    while (true) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Offset and length count 32-bit units, so one request fetches at most 4 MiB.
        if (XGetWindowProperty(display_, window, atom, offset, 1 << 20, False, AnyPropertyType, &type, &format, &count,
                               &after, &data) != Success)
            return out;
        if (format == 32) {
            // Xlib hands 32-bit items over as longs.
            auto* items = reinterpret_cast<unsigned long*>(data);
            out.insert(out.end(), items, items + count);
        }
        if (data) XFree(data);
        // An unset property reports format 0 and ends here with an empty result.
        if (format != 32 || after == 0) return out;
        // A property of 1,500,000 items arrives as 1,048,576 and then, from that offset, the
        // remaining 451,424.
        offset += static_cast<long>(count);
    }
}

std::optional<unsigned long> X11Connection::find_viewable_client(const std::string& title) {
    auto clients = cardinals(DefaultRootWindow(display_), "_NET_CLIENT_LIST");
    Atom net_wm_name = XInternAtom(display_, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    for (auto client : clients) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string name;
        // Reads at most 4096 bytes of title. A property that is absent or not UTF8_STRING leaves
        // the name empty.
        if (XGetWindowProperty(display_, client, net_wm_name, 0, 1024, False, utf8, &type, &format, &count, &after,
                               &data) == Success &&
            data) {
            name.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
        if (name != title) continue;
        XWindowAttributes attributes;
        // Viewable requires every ancestor to be mapped too, so a client inside an unmapped frame
        // is passed over.
        if (XGetWindowAttributes(display_, client, &attributes) && attributes.map_state == IsViewable) return client;
    }
    return std::nullopt;
}

std::optional<std::pair<unsigned long, std::chrono::steady_clock::time_point>> X11Connection::wait_for_viewable_client(
    const std::string& title, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // The time is taken after the search succeeds, so it is a latest bound for when the window
        // appeared.
        if (auto found = find_viewable_client(title)) return std::make_pair(*found, std::chrono::steady_clock::now());
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    return std::nullopt;
}

Capture X11Connection::capture(unsigned long window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) throw std::runtime_error("no such window");
    // A window that shrinks or vanishes after the size was read makes this return null, since the
    // error handler lets the process go on.
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) throw std::runtime_error("the window's pixels cannot be read");
    Capture out;
    out.width = attributes.width;
    out.height = attributes.height;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.pixels[static_cast<std::size_t>(y) * out.width + x] = XGetPixel(image, x, y) & 0xffffff;
    XDestroyImage(image);
    return out;
}

// Climbs parent by parent until the next one is the root. A window that was never reparented is
// its own frame, and a failed query falls back to the window asked for.
unsigned long X11Connection::frame_of(unsigned long window) {
    Window current = window;
    while (true) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, current, &root, &parent, &children, &count)) return window;
        if (children) XFree(children);
        if (parent == root || parent == 0) return current;
        current = parent;
    }
}

Capture X11Connection::capture_frame(unsigned long window) { return capture(frame_of(window)); }

std::vector<std::pair<unsigned long, unsigned long>> icon_sizes(const std::vector<unsigned long>& net_wm_icon) {
    std::vector<std::pair<unsigned long, unsigned long>> sizes;
    std::size_t i = 0;
    while (i + 2 <= net_wm_icon.size()) {
        auto width = net_wm_icon[i], height = net_wm_icon[i + 1];
        sizes.emplace_back(width, height);
        // Skips the two header items and one item per pixel: a 16 by 16 picture at index 0 puts
        // the next header at 258.
        i += 2 + width * height;
    }
    return sizes;
}

}  // namespace kova_e2e
