#pragma once
// The desktop side of one workspace chat request: a helper session of its
// own and the chosen windows, each matched against a fresh listing.

#include <memory>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "main/app.hpp"
#include "utility/chat/chat_input.hpp"
#include "utility/desktop_tools/desktop_turn.hpp"

namespace kova_desktop::utility::chat {

Result<std::shared_ptr<desktop_tools::DesktopTurn>> prepare_chat_desktop_turn(
    App& app, const std::string& request_id, const std::vector<DesktopTarget>& targets);

}  // namespace kova_desktop::utility::chat
