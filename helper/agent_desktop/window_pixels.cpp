#include "window_pixels.hpp"

#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <algorithm>

namespace agent_desktop {
namespace {

using namespace std::chrono_literals;

bool composite_available(Display* display) {
    int event_base = 0, error_base = 0;
    if (!XCompositeQueryExtension(display, &event_base, &error_base)) return false;
    // Naming a window's picture came with version 0.2.
    int major = 0, minor = 2;
    if (!XCompositeQueryVersion(display, &major, &minor)) return false;
    return major > 0 || minor >= 2;
}

// Composite redirection and the damage watch last as long as this object.
class Redirection {
public:
    Redirection(Display* display, Window window) : display_(display), window_(window) {
        int error_base = 0;
        if (XDamageQueryExtension(display, &damage_event_, &error_base))
            damage_ = XDamageCreate(display, window, XDamageReportRawRectangles);
        XCompositeRedirectWindow(display, window, CompositeRedirectAutomatic);
        XSync(display, False);
        // What the server itself drew while redirecting is not the
        // application's painting.
        drain();
    }
    ~Redirection() {
        if (damage_) XDamageDestroy(display_, damage_);
        XCompositeUnredirectWindow(display_, window_, CompositeRedirectAutomatic);
        XSync(display_, False);
    }
    Redirection(const Redirection&) = delete;
    Redirection& operator=(const Redirection&) = delete;

    // The new picture holds only what was on the screen; the application is
    // asked to paint the whole window again, and its painting is awaited
    // until it covered the window's area and then rested a moment, or until
    // `limit`.
    void await_painting(int width, int height, std::chrono::steady_clock::time_point limit) {
        XEvent expose{};
        expose.xexpose.type = Expose;
        expose.xexpose.window = window_;
        expose.xexpose.width = width;
        expose.xexpose.height = height;
        XSendEvent(display_, window_, False, ExposureMask, &expose);
        XFlush(display_);
        if (!damage_) return;
        int left = width, top = height, right = 0, bottom = 0;
        auto covered = [&] { return left <= 0 && top <= 0 && right >= width && bottom >= height; };
        auto last_painting = std::chrono::steady_clock::now();
        while (!covered() || std::chrono::steady_clock::now() - last_painting < 150ms) {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type != damage_event_ + XDamageNotify) continue;
                const auto& area = reinterpret_cast<XDamageNotifyEvent&>(event).area;
                left = std::min<int>(left, area.x);
                top = std::min<int>(top, area.y);
                right = std::max<int>(right, area.x + area.width);
                bottom = std::max<int>(bottom, area.y + area.height);
                last_painting = std::chrono::steady_clock::now();
            }
            auto left_ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
            if (left_ms.count() <= 0) return;
            pollfd wait{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&wait, 1, static_cast<int>(std::min<long long>(left_ms.count(), 50)));
        }
        XSync(display_, False);
    }

private:
    void drain() {
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }

    Display* display_;
    Window window_;
    Damage damage_ = 0;
    int damage_event_ = 0;
};

struct PixmapFree {
    Display* display;
    void operator()(Pixmap* pixmap) const {
        XFreePixmap(display, *pixmap);
        delete pixmap;
    }
};

}  // namespace

ImageHandle window_content(Display* display, Window window, std::chrono::steady_clock::time_point deadline) {
    if (!composite_available(display)) return nullptr;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return nullptr;
    Redirection redirection(display, window);
    // Keep time to write the picture; an application that does not paint
    // in time leaves what the server kept of the window.
    auto limit = std::min(deadline - 1500ms, std::chrono::steady_clock::now() + 3s);
    redirection.await_painting(attributes.width, attributes.height, limit);
    std::unique_ptr<Pixmap, PixmapFree> pixmap(new Pixmap(XCompositeNameWindowPixmap(display, window)), {display});
    XSync(display, False);
    ImageHandle image(XGetImage(display, *pixmap, 0, 0, static_cast<unsigned>(attributes.width),
                                static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap));
    // A pixmap has no visual of its own: its pixels are laid out as the
    // window's.
    if (image && attributes.visual) {
        image->red_mask = attributes.visual->red_mask;
        image->green_mask = attributes.visual->green_mask;
        image->blue_mask = attributes.visual->blue_mask;
    }
    return image;
}

}  // namespace agent_desktop
