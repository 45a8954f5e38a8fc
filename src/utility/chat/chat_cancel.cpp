#include "utility/chat/chat_cancel.hpp"

#include <nlohmann/json.hpp>

#include "utility/chat/workspace_access.hpp"

namespace kova_desktop::utility::chat {

void spawn_post_chat_cancel(App& app, std::vector<std::string> request_ids) {
    app.runtime().blocking().spawn([&app, ids = std::move(request_ids)] {
        auto session = require_workspace_session(app);
        if (!session) return;
        for (const auto& id : ids) (void)post_workspace_json(*session, "/api/desktop-ai/cancel", Json{{"requestId", id}});
    });
}

}  // namespace kova_desktop::utility::chat
