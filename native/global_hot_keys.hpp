#pragma once
// System-wide hot keys: a chord grabbed for the whole session, whatever
// window has the focus, with a callback for each press. Every call happens on
// the main thread, and the callbacks run there.

#include <functional>
#include <memory>
#include <string>

#include "core/result.hpp"

namespace kova_desktop::native {

struct HotKeyChord {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool super = false;
    // The key's name as the launcher's chords spell it: "Space", "R", "7",
    // "F5", "ArrowUp", "Backquote", "NumpadAdd", …
    std::string key;
};

class GlobalHotKeys {
public:
    virtual ~GlobalHotKeys() = default;

    // Grabs the chord; `on_press` runs at each press, whatever the Caps Lock
    // and Num Lock states (releases are not reported). Refused with an error when another program holds the chord,
    // the key is unknown, or the session offers no global hot keys.
    virtual Status bind(const HotKeyChord& chord, std::function<void()> on_press) = 0;

    // Gives a grabbed chord back; an error when it was not grabbed here.
    virtual Status unbind(const HotKeyChord& chord) = 0;
};

// Hot keys of the display GTK opened; on a session without X11 (or without a
// display) every binding is refused.
std::shared_ptr<GlobalHotKeys> make_system_hot_keys();

}  // namespace kova_desktop::native
