// Global hot keys through keybinder-3.0, which grabs the key on the X root
// window. A grab that another X client holds fails with BadAccess, which
// keybinder reports as a refused binding. Without an X11 display (another
// kind of session, or no display at all) every binding is refused.

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <keybinder.h>
// Xlib's macro of that name would rename our result type.
#undef Status

#include <array>
#include <map>
#include <optional>
#include <set>
#include <memory>
#include <string_view>
#include <utility>

#include "native/global_hot_keys.hpp"
#include "native/linux/main_context_check.hpp"

namespace kova_desktop::native {
namespace {

// The X keysym names of the launcher's key names that are not letters,
// digits or function keys.
std::optional<std::string> keysym_name(std::string_view key) {
    static const std::map<std::string_view, std::string_view> names = {
        {"Backquote", "grave"},
        {"Backslash", "backslash"},
        {"BracketLeft", "bracketleft"},
        {"BracketRight", "bracketright"},
        {"Comma", "comma"},
        {"Equal", "equal"},
        {"Minus", "minus"},
        {"Period", "period"},
        {"Quote", "apostrophe"},
        {"Semicolon", "semicolon"},
        {"Slash", "slash"},
        {"Backspace", "BackSpace"},
        {"CapsLock", "Caps_Lock"},
        {"Enter", "Return"},
        {"Space", "space"},
        {"Tab", "Tab"},
        {"Delete", "Delete"},
        {"End", "End"},
        {"Home", "Home"},
        {"Insert", "Insert"},
        {"PageDown", "Page_Down"},
        {"PageUp", "Page_Up"},
        {"PrintScreen", "Print"},
        {"ScrollLock", "Scroll_Lock"},
        {"Pause", "Pause"},
        {"Escape", "Escape"},
        {"ArrowUp", "Up"},
        {"ArrowDown", "Down"},
        {"ArrowLeft", "Left"},
        {"ArrowRight", "Right"},
        {"NumLock", "Num_Lock"},
        {"NumpadAdd", "KP_Add"},
        {"NumpadDecimal", "KP_Decimal"},
        {"NumpadDivide", "KP_Divide"},
        {"NumpadEnter", "KP_Enter"},
        {"NumpadEqual", "KP_Equal"},
        {"NumpadMultiply", "KP_Multiply"},
        {"NumpadSubtract", "KP_Subtract"},
        {"AudioVolumeUp", "XF86AudioRaiseVolume"},
        {"AudioVolumeDown", "XF86AudioLowerVolume"},
        {"AudioVolumeMute", "XF86AudioMute"},
        {"MediaPlay", "XF86AudioPlay"},
        {"MediaPause", "XF86AudioPause"},
        {"MediaPlayPause", "XF86AudioPlay"},
        {"MediaStop", "XF86AudioStop"},
        {"MediaTrackNext", "XF86AudioNext"},
        {"MediaTrackPrevious", "XF86AudioPrev"},
    };
    if (auto it = names.find(key); it != names.end()) return std::string(it->second);
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') return std::string(1, static_cast<char>(key[0] - 'A' + 'a'));
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return std::string(key);
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') return std::string(key);
    if (key.size() == 7 && key.substr(0, 6) == "Numpad" && key[6] >= '0' && key[6] <= '9')
        return "KP_" + std::string(1, key[6]);
    return std::nullopt;
}

// GTK's accelerator form, which keybinder reads: "<Super><Shift>space".
std::optional<std::string> accelerator(const HotKeyChord& chord) {
    auto key = keysym_name(chord.key);
    if (!key) return std::nullopt;
    std::string out;
    if (chord.super) out += "<Super>";
    if (chord.control) out += "<Control>";
    if (chord.alt) out += "<Alt>";
    if (chord.shift) out += "<Shift>";
    return out + *key;
}

void on_key(const char*, void* data) {
    auto* callback = static_cast<std::function<void()>*>(data);
    if (*callback) (*callback)();
}

void delete_callback(void* data) { delete static_cast<std::function<void()>*>(data); }

class KeybinderHotKeys final : public GlobalHotKeys {
public:
    Status bind(const HotKeyChord& chord, std::function<void()> on_press) override {
        linux_main::expect_main_context("A global shortcut's binding");
        auto text = accelerator(chord);
        if (!text) return Error("This key cannot be used as a global shortcut.");
        if (bound_.count(*text)) return Error("This shortcut is bound already.");
        auto* callback = new std::function<void()>(std::move(on_press));
        if (!keybinder_bind_full(text->c_str(), on_key, callback, delete_callback)) {
            // keybinder keeps nothing of a refused binding.
            delete callback;
            return Error("Another application holds this shortcut.");
        }
        bound_.insert(*text);
        return {};
    }

    Status unbind(const HotKeyChord& chord) override {
        linux_main::expect_main_context("A global shortcut's release");
        auto text = accelerator(chord);
        if (!text || !bound_.erase(*text)) return Error("This shortcut is not bound.");
        keybinder_unbind_all(text->c_str());
        return {};
    }

private:
    std::set<std::string> bound_;
};

class NoHotKeys final : public GlobalHotKeys {
public:
    Status bind(const HotKeyChord&, std::function<void()>) override {
        return Error("Global shortcuts need an X11 session.");
    }
    Status unbind(const HotKeyChord&) override { return Error("This shortcut is not bound."); }
};

}  // namespace

std::shared_ptr<GlobalHotKeys> make_system_hot_keys() {
    linux_main::expect_main_context("The global shortcuts' start");
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return std::make_shared<NoHotKeys>();
    keybinder_init();
    // Match presses by key code and the chord's own modifiers: in the default
    // ("cooked") mode a chord with Shift is looked up by the shifted keysym
    // ("R" for Shift+r) and never matches the grab made for "r".
    keybinder_set_use_cooked_accelerators(FALSE);
    return std::make_shared<KeybinderHotKeys>();
}

}  // namespace kova_desktop::native
