#include "key_input.hpp"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>
#include <vector>

#include "commands.hpp"
#include "window_target.hpp"

namespace agent_desktop {
namespace {

using namespace std::chrono_literals;

Fault require_xtest(Display* display) {
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor))
        return Failure{codes::unsupported, "The X server takes no synthetic key events."};
    return std::nullopt;
}

void tap(Display* display, KeyCode code) {
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
}

// Code points of UTF-8 text; malformed bytes become U+FFFD.
std::vector<char32_t> code_points(const std::string& text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        int length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) {
            points.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t point = length == 1 ? byte : byte & (0x7F >> length);
        for (int k = 1; k < length; ++k) point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        points.push_back(point);
        i += static_cast<std::size_t>(length);
    }
    return points;
}

KeySym keysym_of(char32_t point) {
    if (point == '\n' || point == '\r') return XK_Return;
    if (point == '\t') return XK_Tab;
    if ((point >= 0x20 && point <= 0x7E) || (point >= 0xA0 && point <= 0xFF)) return point;
    return 0x01000000 | point;
}

// A key code that has no symbols: each character is mapped onto it in turn,
// so any character can be typed whatever the keyboard layout, without
// modifiers. The original (empty) mapping is put back afterwards.
class SpareKey {
public:
    explicit SpareKey(Display* display) : display_(display) {
        int min_code = 0, max_code = 0, per_code = 0;
        XDisplayKeycodes(display, &min_code, &max_code);
        KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per_code);
        if (!map) return;
        for (int code = max_code; code >= min_code && code_ == 0; --code) {
            bool empty = true;
            for (int k = 0; k < per_code; ++k)
                if (map[(code - min_code) * per_code + k] != NoSymbol) empty = false;
            if (empty) code_ = static_cast<KeyCode>(code);
        }
        XFree(map);
    }
    ~SpareKey() {
        if (code_ == 0 || !used_) return;
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(display_, code_, 1, &none, 1);
        XSync(display_, False);
    }
    SpareKey(const SpareKey&) = delete;
    SpareKey& operator=(const SpareKey&) = delete;

    bool available() const { return code_ != 0; }
    void type(KeySym symbol) {
        used_ = true;
        XChangeKeyboardMapping(display_, code_, 1, &symbol, 1);
        XSync(display_, False);
        // Clients read the new mapping when its notice arrives.
        std::this_thread::sleep_for(15ms);
        tap(display_, code_);
    }

private:
    Display* display_;
    KeyCode code_ = 0;
    bool used_ = false;
};

}  // namespace

Fault type_keys(Display* display, const std::string& text) {
    if (auto fault = require_xtest(display)) return fault;
    SpareKey spare(display);
    if (!spare.available()) return Failure{codes::unsupported, "No free key is left for typing."};
    for (char32_t point : code_points(text)) spare.type(keysym_of(point));
    return std::nullopt;
}

Fault press_return(Display* display) {
    if (auto fault = require_xtest(display)) return fault;
    KeyCode code = XKeysymToKeycode(display, XK_Return);
    if (code == 0) return Failure{codes::unsupported, "The keyboard has no Return key."};
    tap(display, code);
    return std::nullopt;
}

Fault bring_forward(Display* display, Window window) {
    Window root = DefaultRootWindow(display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // a request on the user's behalf
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    while (active_window(display) != window) std::this_thread::sleep_for(20ms);
    return std::nullopt;
}

Outcome<Json> press_key(const Invocation& call) {
    if (call.line.positional[0] != "return")
        return Failure{codes::invalid_arguments, "Only the key return can be pressed."};
    auto window = find_window(call.display, *call.line.option("--app"), *call.line.option("--window-id"));
    if (!window.ok()) return window.failure();
    if (call.line.flags.contains("--headed")) {
        if (auto fault = bring_forward(call.display, window.value().xid)) return *fault;
    } else if (active_window(call.display) != window.value().xid) {
        return Failure{"WINDOW_NOT_ACTIVE", "The window does not have the keyboard focus."};
    }
    if (auto fault = press_return(call.display)) return *fault;
    return Json{{"key", "return"}};
}

}  // namespace agent_desktop
