/*
 * Types text as synthetic key presses, presses Return, and brings a window to the front. Typing
 * has two phases: first each character is turned into a stroke, borrowing unused key codes where
 * the keyboard map lacks a symbol, and only then is anything pressed. Text that cannot be typed
 * completely therefore fails before its first key. press_key settles which window is active before
 * it sends Return, since the events carry no target.
 */
#include "key_input.hpp"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <map>
#include <optional>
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
    // Waits until the server has processed both events; False keeps events that are queued for
    // this client.
    XSync(display, False);
}

// Code points of UTF-8 text; malformed bytes become U+FFFD.
std::vector<char32_t> code_points(const std::string& text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        // The leading bits of the first byte give the length. A continuation byte in this place,
        // 0x80 to 0xBF, fits no pattern and gives 0.
        int length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
        // Only one byte is skipped, so decoding resumes at the next one. A three-byte sequence cut
        // off after two bytes gives two replacement characters.
        if (length == 0 || i + length > text.size()) {
            points.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The shift leaves the payload bits of the first byte. For "é", bytes C3 A9: 0xC3 & 0x1F
        // is 3, then (3 << 6) | 0x29 is 0xE9.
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
    // Latin-1 characters are their own keysyms; others use X11's Unicode range, so U+20AC becomes
    // 0x010020AC.
    return 0x01000000 | point;
}

// How to produce one symbol: a key, with Shift or without.
struct Stroke {
    KeyCode code = 0;
    bool shift = false;
};

std::optional<Stroke> existing_stroke(Display* display, KeySym symbol) {
    KeyCode code = XKeysymToKeycode(display, symbol);
    if (code == 0) return std::nullopt;
    // XKeysymToKeycode tells only that the key carries the symbol somewhere. Just the plain and
    // the Shift level of the first group can be produced here; a symbol found elsewhere on the key
    // counts as missing and gets a borrowed key.
    if (XkbKeycodeToKeysym(display, code, 0, 0) == symbol) return Stroke{code, false};
    if (XkbKeycodeToKeysym(display, code, 0, 1) == symbol) return Stroke{code, true};
    return std::nullopt;
}

// Characters the keyboard map lacks are put on key codes that have no
// symbols, all before the first key press: an application reads the map
// when it handles a key, which may be well after the press, so a map that
// changed between presses would turn earlier presses into later
// characters. The empty map is put back once the application has had time
// to handle the presses.
class BorrowedKeys {
public:
    explicit BorrowedKeys(Display* display) : display_(display) {
        int min_code = 0, max_code = 0, per_code = 0;
        XDisplayKeycodes(display, &min_code, &max_code);
        KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per_code);
        if (!map) return;
        for (int code = max_code; code >= min_code; --code) {
            bool empty = true;
            // The map is one flat array with per_code symbols for each key code, starting at
            // min_code. With min_code 8 and per_code 7, code 10 owns entries 14 to 20. A key is
            // free only if all of its entries are empty.
            for (int k = 0; k < per_code; ++k)
                if (map[(code - min_code) * per_code + k] != NoSymbol) empty = false;
            if (empty) free_.push_back(static_cast<KeyCode>(code));
        }
        XFree(map);
    }
    ~BorrowedKeys() {
        // Without borrowed keys there is nothing to restore, so plain text does not pay for the
        // wait. This also runs when type_keys gives up halfway, which returns the keys taken so
        // far.
        if (borrowed_.empty()) return;
        XSync(display_, False);
        std::this_thread::sleep_for(500ms);
        for (KeyCode code : borrowed_) {
            KeySym none = NoSymbol;
            XChangeKeyboardMapping(display_, code, 1, &none, 1);
        }
        XSync(display_, False);
    }
    BorrowedKeys(const BorrowedKeys&) = delete;
    BorrowedKeys& operator=(const BorrowedKeys&) = delete;

    std::optional<Stroke> borrow(KeySym symbol) {
        if (free_.empty()) return std::nullopt;
        KeyCode code = free_.back();
        free_.pop_back();
        // The symbol is put on the plain level, so the stroke needs no Shift. The code is noted
        // for the destructor, which restores exactly these.
        XChangeKeyboardMapping(display_, code, 1, &symbol, 1);
        borrowed_.push_back(code);
        return Stroke{code, false};
    }
    // Gives applications the new map before the first press.
    void publish() {
        if (borrowed_.empty()) return;
        XSync(display_, False);
        std::this_thread::sleep_for(50ms);
    }

private:
    Display* display_;
    std::vector<KeyCode> free_;
    std::vector<KeyCode> borrowed_;
};

}  // namespace

Fault type_keys(Display* display, const std::string& text) {
    if (auto fault = require_xtest(display)) return fault;
    KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    BorrowedKeys borrowed(display);
    // Remembers the stroke for each symbol, so a repeated character borrows only one key: the
    // number of different missing characters is what counts, not the length of the text.
    std::map<KeySym, Stroke> strokes;
    std::vector<Stroke> sequence;
    for (char32_t point : code_points(text)) {
        KeySym symbol = keysym_of(point);
        auto known = strokes.find(symbol);
        if (known == strokes.end()) {
            auto stroke = existing_stroke(display, symbol);
            // A keyboard map without a left Shift key cannot produce shifted symbols; dropping the
            // stroke sends the symbol to a borrowed key instead.
            if (stroke && stroke->shift && shift == 0) stroke.reset();
            if (!stroke) stroke = borrowed.borrow(symbol);
            if (!stroke) return Failure{codes::unsupported, "The text holds more different characters than free keys."};
            known = strokes.emplace(symbol, *stroke).first;
        }
        sequence.push_back(known->second);
    }
    borrowed.publish();
    for (const Stroke& stroke : sequence) {
        // Shift is held for this one stroke only, so it cannot alter the next character.
        if (stroke.shift) XTestFakeKeyEvent(display, shift, True, CurrentTime);
        tap(display, stroke.code);
        if (stroke.shift) XTestFakeKeyEvent(display, shift, False, CurrentTime);
    }
    XSync(display, False);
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
    // The request further down needs a window manager to act on it; without one, this client
    // raises and focuses the window itself.
    if (!window_manager_running(display)) {
        // Nobody else decides the stacking and the focus.
        XRaiseWindow(display, window);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        while (active_window(display) != window) std::this_thread::sleep_for(20ms);
        return std::nullopt;
    }
    Window root = DefaultRootWindow(display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // a request on the user's behalf
    event.xclient.data.l[1] = CurrentTime;
    // The message goes to the root window with these two masks because that is where a window
    // manager listens for such requests; the target is named inside the event.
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
    // With --headed the window is brought forward first. Without it the run changes nothing on the
    // screen and refuses unless the window is already active.
    if (call.line.flags.contains("--headed")) {
        if (auto fault = bring_forward(call.display, window.value().xid)) return *fault;
    } else if (active_window(call.display) != window.value().xid) {
        return Failure{"WINDOW_NOT_ACTIVE", "The window does not have the keyboard focus."};
    }
    if (auto fault = press_return(call.display)) return *fault;
    return Json{{"key", "return"}};
}

}  // namespace agent_desktop
