#pragma once
// Telling the workspace service that replies were stopped.

#include <string>
#include <vector>

#include "main/app.hpp"

namespace kova_desktop::utility::chat {

// Posts a cancel for each id in order on a background task, ignoring every
// answer; without a session it posts nothing.
void spawn_post_chat_cancel(App& app, std::vector<std::string> request_ids);

}  // namespace kova_desktop::utility::chat
