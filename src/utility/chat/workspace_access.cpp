/*
 * Each function here answers with a fixed error sentence and uses none of its arguments, so a
 * caller gets a failed Result and no request is sent.
 */
#include "utility/chat/workspace_access.hpp"

#include <nlohmann/json.hpp>

namespace kova_desktop::utility::chat {

Result<ChatSession> require_workspace_session(App&) {
    return Error("Unlock your saved Kova session or sign in with Chrome to use workspace AI.");
}
Result<Json> post_workspace_json(const ChatSession&, const std::string&, const Json&) {
    return Error("Workspace requests are not available yet.");
}
Result<Json> get_workspace_json(const ChatSession&, const std::string&) {
    return Error("Workspace requests are not available yet.");
}

}  // namespace kova_desktop::utility::chat
