#pragma once
// Writing the system clipboard and pasting into the application the user
// came from. The clipboard is written on the main thread; callers on other
// threads post a step there and wait for its answer.
//
// A paste hides the launcher, which gives focus back (the focus hand-off),
// waits until the remembered window is active again and only then presses
// Ctrl+V: key presses go to whatever window has focus, so they are never
// sent while another one might.

#include <chrono>
#include <cstdint>
#include <string>

#include "core/result.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility {

// How long a paste waits for the remembered window to become active.
inline constexpr std::chrono::milliseconds kPasteFocusWait{1500};

// Said when the paste keys cannot be sent (no X11 display that takes them).
inline constexpr const char* kPasteKeysUnavailable =
    "Enable Kova in System Settings → Privacy & Security → Accessibility to paste into other apps. Copy remains "
    "available.";

// Main thread. Puts text (UTF-8, invalid sequences replaced) or PNG bytes on
// the clipboard; answers the change count after the write, or "Could not
// write the clipboard".
Result<std::int64_t> write_pasteboard(App& app, const std::string& bytes, bool is_image);

// Main thread. Whether pasting can press keys in other applications.
bool paste_available(App& app);

// Any thread but the main one. A plain copy: the watcher sees it like any
// other copy.
Status copy_to_clipboard(App& app, const std::string& bytes, bool is_image);

// Any thread but the main one. Writes the clipboard without the watcher
// capturing it and, with `paste`, pastes it into the previous application.
Status paste_text(App& app, const std::string& bytes, bool is_image, bool paste);

}  // namespace kova_desktop::utility
