#pragma once
// Hiding the launcher after something was opened from it, without giving
// focus back to the previous application (the opened one takes it).

#include "core/result.hpp"
#include "main/app.hpp"
#include "utility/launcher_services.hpp"

namespace kova_desktop::utility {

inline Status hide_launcher(App& app) {
    if (auto* slot = app.state<LauncherServicesSlot>()) return slot->get()->hide_launcher(app);
    return {};
}

}  // namespace kova_desktop::utility
