#pragma once
// Reading an Arena or acting on it, and settling its queued follow-up when
// the answer shows it resolved.

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"
#include "main/app.hpp"
#include "utility/arena/arena_inputs.hpp"

namespace kova_desktop::utility::arena {

inline constexpr std::chrono::milliseconds kRejudgeLimit{75000};

// The gate and the id rule come first; the answer is the service's JSON,
// with "queuedFollowup" when this call took the Arena's follow-up.
Result<nlohmann::json> run_arena_action(App& app, const std::string& window_label, const std::string& id,
                                        const ArenaAction& action,
                                        std::chrono::milliseconds rejudge_limit = kRejudgeLimit);

}  // namespace kova_desktop::utility::arena
