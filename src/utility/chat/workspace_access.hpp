#pragma once
// The chat's view of the workspace session and its JSON requests.

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"
#include "main/app.hpp"

namespace kova_desktop::utility::chat {

struct ChatSession {
    std::string origin;  // the service origin, no trailing slash; also the Origin header
    std::string cookie;  // the whole Cookie header value
    std::string ca_file; // an extra trusted CA (test builds only), or empty
};

// The session in memory, or "Unlock your saved Kova session or sign in with
// Chrome to use workspace AI."
Result<ChatSession> require_workspace_session(App& app);

// Authenticated JSON requests with the default 20-second limit.
Result<Json> post_workspace_json(const ChatSession& session, const std::string& path, const Json& body);
Result<Json> get_workspace_json(const ChatSession& session, const std::string& path);

}  // namespace kova_desktop::utility::chat
