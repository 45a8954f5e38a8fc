#pragma once
// The system clipboard: a change counter of our own, the formats the owner
// offers with the owner's application, reading one format, writing text or
// a PNG image, and the paste key press.
//
// Every call runs on the main thread. Reads are asynchronous: the owner is
// another process that answers in its own time, and the main thread must
// keep running meanwhile. Their `done` runs later on the main thread (or
// before the call returns, where the answer is at hand).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace kova_desktop::native {

// The formats the clipboard's owner offers, and who offers them.
struct ClipboardOffer {
    // Format names as the window system spells them ("UTF8_STRING",
    // "image/png", "x-kde-passwordManagerHint", …); empty when nobody owns
    // the clipboard.
    std::vector<std::string> targets;
    // The application names (X11 WM_CLASS: instance and class) of the window
    // that owns the clipboard and of the active window, for recognising a
    // password manager. Names that a window does not set are left out.
    std::vector<std::string> application_classes;
    // A readable name of the active application; none when no window is
    // active or it names no application.
    std::optional<std::string> source;
};

// What reading one format found.
struct ClipboardData {
    enum class Outcome { read, missing, too_large };
    Outcome outcome = Outcome::missing;
    std::string bytes;
};

class ClipboardAccess {
public:
    virtual ~ClipboardAccess() = default;

    // Advanced on every change of the clipboard's owner (another copy) and,
    // synchronously, by write(); a write of ours is not counted again when the
    // window system reports it later.
    virtual std::int64_t change_count() = 0;

    // Runs `changed` on the main thread, from the main loop, after every
    // change of the clipboard's owner, our own writes included; an empty
    // function ends the calls. Answers false when the window system does not
    // report owner changes: the caller must then look at change_count() itself.
    virtual bool watch_changes(std::function<void()> changed) = 0;

    virtual void read_offer(std::function<void(ClipboardOffer)> done) = 0;
    // The plain text, converted to UTF-8 from whichever text format the
    // owner offers. Text longer than `limit` bytes answers too_large.
    virtual void read_text(std::size_t limit, std::function<void(ClipboardData)> done) = 0;
    // The bytes of one format ("image/png", "image/tiff"), exactly as
    // offered. Data longer than `limit` bytes answers too_large, without
    // being copied.
    virtual void read(const std::string& target, std::size_t limit, std::function<void(ClipboardData)> done) = 0;

    // Takes the clipboard and offers `bytes` as text (as UTF-8, invalid
    // sequences replaced by U+FFFD) or as a PNG image; answers the change
    // count after the write, or "Could not write the clipboard".
    virtual Result<std::int64_t> write(const std::string& bytes, bool is_image) = 0;

    // Whether key presses can be sent to other applications.
    virtual bool can_send_keys() = 0;
    // Presses and releases Ctrl+V in the active window; false when the key
    // events could not be made.
    virtual bool send_paste_keys() = 0;
};

// The GTK clipboard of the default display, with XTest for the paste keys.
// Without a display nothing is ever offered and writes fail.
std::unique_ptr<ClipboardAccess> make_linux_clipboard_access();

}  // namespace kova_desktop::native
