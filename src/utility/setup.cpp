#include "utility/setup.hpp"

#include "utility/utility_state.hpp"

namespace kova_desktop::utility {

Status setup_utility(App& app) {
    app.states().emplace<UtilityState>();
    return {};
}

}  // namespace kova_desktop::utility
