#pragma once
// Start-up: the managed states in their fixed order and the setup step that
// runs once the event loop is ready.

#include "core/result.hpp"
#include "main/app.hpp"

namespace kova_desktop {

// States 1 and 2 (widget pages, MCP listeners), registered before the URL
// scheme handler and the shell services.
void register_early_states(App& app);

// States 3 to 9, registered after the shell services.
void register_shell_states(App& app);

// The parts of the setup step that do not need a window system: the launcher
// side of the application (store, launcher states).
Status setup_headless(App& app);

}  // namespace kova_desktop
