/*
 * Tests the launcher switch, then takes the store lock briefly as a probe; a caller that needs the
 * store must lock it again.
 */
#include "utility/local_chat/local_store_gate.hpp"

#include "utility/utility_state.hpp"

namespace kova_desktop::utility::local_chat {

Status require_local_store(App& app) {
    auto* state = app.state<UtilityState>();
    if (!state || !state->launcher_enabled.load()) return Error("Enable Launcher in Desktop settings");
    auto locked = state->store.lock();
    if (!locked) return Error("Utility storage lock");
    return {};
}

}  // namespace kova_desktop::utility::local_chat
