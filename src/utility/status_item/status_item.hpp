#pragma once
// The status item "kova-utility" in the desktop's tray and its menu, and
// the handler that every menu activation of the application reaches.

#include <string_view>

#include "core/result.hpp"
#include "main/app.hpp"

namespace kova_desktop::utility {

// Registers StartAtLoginMenu and puts the status item up (set-up step).
Status build_status_item(App& app);
// Never fails: problems are shown in message dialogs.
void handle_utility_menu_event(App& app, std::string_view id);

}  // namespace kova_desktop::utility
