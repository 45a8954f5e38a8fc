#pragma once
// Reading, adding or removing the one queued follow-up of an Arena.

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"
#include "main/app.hpp"
#include "utility/arena/arena_inputs.hpp"

namespace kova_desktop::utility::arena {

// Answers the Arena's queue state {"revision", "text"} after the action.
Result<nlohmann::json> run_arena_queue(App& app, const std::string& window_label, const std::string& id,
                                       const QueueAction& action);

}  // namespace kova_desktop::utility::arena
