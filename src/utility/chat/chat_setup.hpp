#pragma once
// The chat's part of the launcher set-up: the empty registry of running
// replies, and how sign-out stops the workspace ones.

#include "main/app.hpp"

namespace kova_desktop::utility::chat {

void manage_chat_streams(App& app);

}  // namespace kova_desktop::utility::chat
