#pragma once
// The judge rubric of one account's workspace: read it, or save criticism
// based on a revision (the service refuses a save based on an older one).

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"
#include "main/app.hpp"
#include "utility/arena/arena_inputs.hpp"

namespace kova_desktop::utility::arena {

inline constexpr std::size_t kMaxCriticismUnits = 1600;

// The body of a save: {"arenaId"?, "criticism", "revision"}, or the sentence
// that refuses it. The length is checked before the Arena id.
Result<nlohmann::json> rubric_save_body(const SaveRubric& save);

Result<nlohmann::json> run_arena_rubric(App& app, const std::string& window_label, const std::string& account_id,
                                        const RubricAction& action);

}  // namespace kova_desktop::utility::arena
