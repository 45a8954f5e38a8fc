/*
 * Reads or saves the judge rubric of one account through the workspace service. Surface, account
 * id and session are checked before a request is built, and a save body is validated before it is
 * sent.
 */
#include "utility/arena/arena_rubric.hpp"

#include <nlohmann/json.hpp>

#include "connection/workspace_request.hpp"
#include "utility/arena/arena_rules.hpp"
#include "utility/chat_queue/follow_up_text.hpp"

namespace kova_desktop::utility::arena {

Result<nlohmann::json> rubric_save_body(const SaveRubric& save) {
    // Counted in UTF-16 units, so a character outside the basic plane takes two: 800 such emoji
    // fill the limit.
    if (chat_queue::utf16_length(save.criticism) > kMaxCriticismUnits)
        return Error("Enter up to 1,600 characters of rubric feedback.");
    nlohmann::json body = nlohmann::json::object();
    body["revision"] = save.revision;
    body["criticism"] = save.criticism;
    if (save.arena_id) {
        KOVA_TRY(validate_arena_id(*save.arena_id));
        body["arenaId"] = *save.arena_id;
    }
    return body;
}

Result<nlohmann::json> run_arena_rubric(App& app, const std::string& window_label, const std::string& account_id,
                                        const RubricAction& action) {
    KOVA_TRY(require_arena_surface(app, window_label));
    // The id becomes part of the path below, so a "/" or "?" in it must be refused first.
    KOVA_TRY(validate_arena_id(account_id));
    auto session = KOVA_TRY(connection::require_session(app));
    const std::string path = "/api/desktop-ai/workspaces/" + account_id + "/arena-rubric";
    if (std::holds_alternative<GetRubric>(action)) return connection::workspace_json(session, "GET", path);
    // GetRubric has already returned, so the variant can only hold SaveRubric and std::get cannot
    // throw.
    auto body = KOVA_TRY(rubric_save_body(std::get<SaveRubric>(action)));
    return connection::workspace_json(session, "PUT", path, &body);
}

}  // namespace kova_desktop::utility::arena
