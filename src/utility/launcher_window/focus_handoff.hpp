#pragma once
// Remembering what had focus before one of our windows takes it, and giving
// it back when the launcher hides: another application's window, or one of
// our own windows by its label.

#include "core/result.hpp"
#include "main/app.hpp"

namespace kova_desktop::utility {

Status save_previous_focus(App& app);
Status hide_launcher_restoring_focus(App& app);

}  // namespace kova_desktop::utility
