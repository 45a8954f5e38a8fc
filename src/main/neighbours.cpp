#include "main/neighbours.hpp"

#include "main/app.hpp"

namespace kova_desktop {

Status ShellNeighbours::focus_webview(App& app, std::string_view label) { return app.windows().focus(label); }

std::shared_ptr<ShellNeighbours> neighbours(App& app) {
    if (auto* slot = app.state<ShellNeighboursSlot>()) return slot->get();
    return std::make_shared<ShellNeighbours>();
}

}  // namespace kova_desktop
