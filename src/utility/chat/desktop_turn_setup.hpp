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

// Whether the turn first makes sure that the session's accessibility is
// there: a local turn says what to enable; a workspace turn leaves that to
// the helper's own answer.
enum class AccessibilityCheck { none, required };

Result<std::shared_ptr<desktop_tools::DesktopTurn>> prepare_chat_desktop_turn(
    App& app, const std::string& request_id, const std::vector<DesktopTarget>& targets,
    AccessibilityCheck accessibility = AccessibilityCheck::none);

}  // namespace kova_desktop::utility::chat
