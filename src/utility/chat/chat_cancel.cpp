/*
 * Posts the cancels from a blocking-pool task, so the caller does not wait for the network. The
 * ids move into the task, but the app is captured by reference and must outlive it.
 */
#include "utility/chat/chat_cancel.hpp"

#include <nlohmann/json.hpp>

#include "connection/workspace_request.hpp"

namespace kova_desktop::utility::chat {

void spawn_post_chat_cancel(App& app, std::vector<std::string> request_ids) {
    app.runtime().blocking().spawn([&app, ids = std::move(request_ids)] {
        auto session = connection::require_session(app);
        if (!session) return;
        for (const auto& id : ids) {
            nlohmann::json body{{"requestId", id}};
            (void)connection::workspace_json(*session, "POST", "/api/desktop-ai/cancel", &body);
        }
    });
}

}  // namespace kova_desktop::utility::chat
