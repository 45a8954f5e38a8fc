#include "utility/launcher_surface.hpp"

#include "main/app.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility {

Status require_launcher_surface(App& app, std::string_view window_label) {
    const Error refused("Open AI in the launcher to use this feature.");
    // The label decides first; the flag is read only for the two windows.
    if (window_label != "launcher" && window_label != "chat") return refused;
    auto* state = app.state<UtilityState>();
    if (!state || !state->launcher_enabled.load(std::memory_order_relaxed)) return refused;
    return {};
}

}  // namespace kova_desktop::utility
