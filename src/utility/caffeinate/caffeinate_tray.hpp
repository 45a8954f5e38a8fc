#pragma once
// Caffeinate on the launcher's status item: the three menu entries, the
// menu's start and stop, and the refresh that brings the icon, the tooltip
// and the menu in line with the session (run by the clipboard watcher on
// every tick, on the main thread).

#include <string>
#include <vector>

#include "core/result.hpp"
#include "main/app.hpp"
#include "utility/caffeinate/caffeinate_state.hpp"

namespace kova_desktop::utility {

// "caffeinate-status" and "caffeinate-stop" (hidden), then
// "caffeinate-start": the first entries of the status menu.
std::vector<StatusMenuEntry> caffeinate_tray_entries(bool launcher_enabled);

// What the menu line says for a status; the tooltip puts "Kova · " before it.
std::string caffeinate_status_text(const TrayStatus& status);

// The menu's action: start (a running session goes on) or stop. Emits
// utility-caffeinate-changed and refreshes the item.
Status set_caffeinate(App& app, bool on);

// Never fails: what could not be shown is tried again on the next call.
void refresh_caffeinate_tray(App& app);

}  // namespace kova_desktop::utility
