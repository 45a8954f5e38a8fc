#include "main/neighbours.hpp"

#include "login/saved_session.hpp"
#include "main/app.hpp"
#include "utility/welcome/welcome_tour.hpp"

namespace kova_desktop {

// The saved session restored quietly under its own 5-second limit: a restore
// that gives up puts nothing into memory.
Result<SessionAtLaunch> ShellNeighbours::restore_session_at_launch(App& app) {
    auto answer = KOVA_TRY(login::restore_session_at_launch(app));
    if (answer == "ready") return SessionAtLaunch::ready;
    if (answer == "locked") return SessionAtLaunch::locked;
    return SessionAtLaunch::missing;
}

void ShellNeighbours::forget_saved_session(App& app) { (void)login::forget_saved_session(app); }

bool ShellNeighbours::welcome_tour_pending(App& app) { return utility::welcome_tour_pending(app); }

std::shared_ptr<ShellNeighbours> neighbours(App& app) {
    if (auto* slot = app.state<ShellNeighboursSlot>()) return slot->get();
    return std::make_shared<ShellNeighbours>();
}

}  // namespace kova_desktop
