/*
 * Puts the reply registry into the app's states, then gives the session memory, if there is one, a
 * callback that holds the app by reference, so the app must outlive it.
 */
#include "utility/chat/chat_setup.hpp"

#include "connection/session_memory.hpp"
#include "utility/chat/chat_streams.hpp"

namespace kova_desktop::utility::chat {

void manage_chat_streams(App& app) {
    app.states().emplace<ChatStreams>();
    if (auto* session = app.state<connection::SessionMemory>())
        session->set_workspace_reply_stopper([&app] { stop_workspace_chat_streams(app); });
}

}  // namespace kova_desktop::utility::chat
