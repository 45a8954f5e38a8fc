#pragma once
// One desktop tool call of the model, from its checks to the result the
// model receives and the progress the user sees: desktop_snapshot,
// desktop_screenshot and desktop_act (which waits for the user's approval).

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "utility/desktop_tools/desktop_turn.hpp"
#include "utility/desktop_tools/sidecar.hpp"

namespace kova_desktop::utility::desktop_tools {

inline constexpr std::chrono::seconds kActionWindow{90};
inline constexpr std::chrono::seconds kCallLimit{110};
inline constexpr std::chrono::seconds kApprovalWait{75};

// What the publishers are given for one activity.
struct ActivityInput {
    std::string call_id;
    std::string name;
    std::string app;
    std::string title;
    nlohmann::json arguments;
    std::string status;
    std::string summary;
    std::optional<std::string> image;  // Base64 JPEG
};

// {"id","name","window","status","summary"[,"focusesWindow"][,"image"]}
nlohmann::json desktop_activity(const ActivityInput& input);

using ActivityPublisher = std::function<Status(const ActivityInput&)>;

struct DesktopToolOutcome {
    nlohmann::json value;
    std::string summary;
    std::optional<std::string> image;
};

struct ActArgs {
    std::string window;
    std::string action;
    std::string ref;
    std::optional<std::string> value;
};

Status validate_act_args(const ActArgs& args);
std::string with_value_suffix(const std::optional<std::string>& value);

// Runs one call on a chosen window. `action_deadline` is the point after
// which no action is sent; `interruption` ends every wait early.
Result<DesktopToolOutcome> run_desktop_tool_call(DesktopTurn& turn, const DesktopWindow& target,
                                                 const std::string& call_id, const std::string& name,
                                                 const nlohmann::json& arguments, const ActivityPublisher& publish,
                                                 Clock::time_point action_deadline, const Interruption& interruption);

// The call from its entry checks to its final activity: answers the model's
// value ({"ok": false, "error": …} for a failed run), or an error for a
// refused call or a failing publisher.
Result<nlohmann::json> execute_desktop_tool_call(DesktopTurn& turn, const std::string& call_id, const std::string& name,
                                                 const nlohmann::json& arguments, const ActivityPublisher& publish);

// The running summary of a tool.
std::string running_summary(const std::string& name);

}  // namespace kova_desktop::utility::desktop_tools
