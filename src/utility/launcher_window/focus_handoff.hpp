#pragma once
// Remembering what had focus before one of our windows takes it, and giving
// it back when the launcher hides: another application's window, or one of
// our own windows by its label.

#include "core/result.hpp"
#include "main/app.hpp"

namespace kova_desktop::utility {

// Nothing is remembered while the launcher is up: it is what has the focus.
Status save_previous_focus(App& app);
// For a launcher that shows already; launcher_was_up tells whether it was
// up before.
Status save_previous_focus(App& app, bool launcher_was_up);
Status hide_launcher_restoring_focus(App& app);

}  // namespace kova_desktop::utility
