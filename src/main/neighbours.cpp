#include "main/neighbours.hpp"

#include "main/app.hpp"
#include "utility/launcher_services.hpp"
#include "utility/welcome/welcome_tour.hpp"

namespace kova_desktop {

Status ShellNeighbours::hide_launcher(App& app) {
    if (auto* slot = app.state<utility::LauncherServicesSlot>()) return slot->get()->hide_launcher(app);
    return {};
}

bool ShellNeighbours::welcome_tour_pending(App& app) { return utility::welcome_tour_pending(app); }

Status ShellNeighbours::focus_webview(App& app, std::string_view label) { return app.windows().focus(label); }

std::shared_ptr<ShellNeighbours> neighbours(App& app) {
    if (auto* slot = app.state<ShellNeighboursSlot>()) return slot->get();
    return std::make_shared<ShellNeighbours>();
}

}  // namespace kova_desktop
