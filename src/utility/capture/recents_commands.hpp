#pragma once
// Handing a recorded screenshot to the annotation editor.

#include <optional>
#include <string>

#include "core/result.hpp"
#include "utility/capture/screenshot_recents.hpp"

namespace kova_desktop::utility::capture {

// Without a label the screenshot gets an editor of its own (or the one
// already showing it); with an editor's label that editor switches to it.
Status open_screenshot_in_editor(App& app, const ScreenshotRow& row, const std::optional<std::string>& label);
Status open_screenshot_by_name(App& app, const std::string& name, const std::optional<std::string>& label);
// A capture from Recent files & folders, by its canonical path.
Status open_recent_screenshot(App& app, const std::string& path);

}  // namespace kova_desktop::utility::capture
