#pragma once
// The annotation editor windows ("screenshot-0", "screenshot-1", …) and the
// sessions behind them: which screenshot each edits, how one is opened,
// pointed at another screenshot or closed, and where focus goes before and
// after. Window work runs on the main thread; the dispatchers below post one
// step there and wait for its answer, so never call them on the main thread.

#include <memory>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "utility/capture/capture_service.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility::capture {

inline constexpr std::string_view kEditorPrefix = "screenshot-";
inline constexpr std::string_view kWindowUnavailable = "Screenshot window unavailable.";

bool is_editor_label(std::string_view label);

// Main thread: where focus should return once an editor closes.
RestoreFocus focus_to_restore(App& app);

// Dispatchers (any thread but the main thread).
Result<RestoreFocus> prepare_editor_focus(App& app);
Status open_capture_editor(App& app, std::shared_ptr<SavedCapture> capture, std::optional<RestoreFocus> focus);
Status retarget_editor(App& app, const std::string& label, std::shared_ptr<SavedCapture> capture);
Status dismiss_editor(App& app, const std::string& label, bool keep_open);

// Main thread.
Status restore_editor_focus(App& app, const std::optional<RestoreFocus>& focus);
// Ends the session of a window (also for any destroyed window); answers
// where its focus would have returned.
std::optional<RestoreFocus> close_editor_session(App& app, const std::string& label);
bool capture_in_foreground(App& app);

// The screenshot's own bytes once the file and its PNG header pass the
// editor's checks. Blocking.
Result<std::string> read_editor_png(const SavedCapture& capture);

}  // namespace kova_desktop::utility::capture
