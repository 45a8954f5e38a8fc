#pragma once
// A window's accessibility tree as the model sees it: only the helper's
// references of this very snapshot, no secure or password field nor
// anything inside one, long texts cut, the most useful elements first, and
// a fixed size. Beside it, the references later actions may name.

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "utility/desktop_tools/desktop_windows.hpp"
#include "utility/desktop_tools/reminder_rows.hpp"

namespace kova_desktop::utility::desktop_tools {

struct RenderedSnapshot {
    nlohmann::json json;                      // {elements, ok, truncated, window}
    std::map<std::string, std::string> refs;  // reference -> label
    ReminderRows reminders;
    bool secure = false;
};

RenderedSnapshot render_ax_snapshot(const nlohmann::json& tree, const std::string& target_id,
                                    const std::string& snapshot_id, bool complete);

// Reads the chosen window afresh and renders it.
Result<RenderedSnapshot> snapshot_window(const DesktopSession& session, const DesktopWindow& window,
                                         const Interruption& interruption = {});

}  // namespace kova_desktop::utility::desktop_tools
