#pragma once
// The global shortcuts: the launcher pages' chords kept registered with the
// platform's hot-key service, what a press does, and the recording that
// hands every chord to a settings view while the user types a new one.
//
// Lock order: the recording slot, then "Shortcut lock" (the registry); the
// main thread only ever tries the slot, so an opening or closing that holds
// it while it waits for the main thread cannot stall presses.

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "json/typed.hpp"
#include "native/global_hot_keys.hpp"
#include "utility/launcher_page.hpp"
#include "utility/shortcuts/chord.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility {

struct ShortcutRegistry;

native::HotKeyChord hot_key_chord(const Chord& chord);

// The catalogue label of the binding whose global page is `page`.
std::string global_label(LauncherPage page);

// Registers and releases chords through the service; every call happens on
// the main thread, waiting for it when called elsewhere.
class GlobalShortcuts {
public:
    explicit GlobalShortcuts(std::shared_ptr<native::GlobalHotKeys> hot_keys,
                             std::chrono::milliseconds recording_limit = std::chrono::seconds(20))
        : hot_keys_(std::move(hot_keys)), recording_limit_(recording_limit) {}

    // How long a recording stays open when nobody closes it.
    std::chrono::milliseconds recording_limit() const { return recording_limit_.load(); }
    void set_recording_limit(std::chrono::milliseconds limit) { recording_limit_ = limit; }
    // Expires when this state goes, so that late timers leave the application alone.
    std::weak_ptr<const bool> lifetime() const { return alive_; }

    // Applies the changed chords (page → chord text, empty text: none) under
    // "Shortcut lock"; pages not named keep their registration.
    Status register_shortcuts(App& app, const std::map<LauncherPage, std::string>& changes);
    // Releases every registered chord.
    Status release_global_shortcuts(App& app);
    // Registers the chords in use of every global page, one page at a time;
    // failures stay in the registry's errors.
    void register_all(App& app, const std::map<LauncherPage, std::string>& chords);

    // With the registry held: the whole apply step.
    Status apply(App& app, ShortcutRegistry& registry, const std::map<LauncherPage, std::string>& changes);

private:
    Status bind(App& app, const Chord& chord);
    Status unbind(App& app, const Chord& chord);
    std::shared_ptr<native::GlobalHotKeys> hot_keys_;
    std::atomic<std::chrono::milliseconds> recording_limit_;
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

// On the main thread: what a press of the page's chord does.
void handle_global_shortcut(App& app, LauncherPage page);

// The front end makes a new random id for every recording.
struct ShortcutRecording {
    std::optional<std::string> id;
    bool active = false;
};
constexpr auto describe(json::Tag<ShortcutRecording>) {
    return json::record<ShortcutRecording>("ShortcutRecording", json::field("id", &ShortcutRecording::id),
                                           json::field("active", &ShortcutRecording::active));
}

Status set_shortcut_recording(App& app, const ShortcutRecording& input);
Status finish_shortcut_recording(App& app, const std::string& id);

}  // namespace kova_desktop::utility
