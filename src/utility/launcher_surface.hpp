#pragma once
// The gate of the AI features that live only in the launcher and chat
// windows (widget pages, chat images, MCP): the caller must be one of those
// windows and the launcher switched on.

#include <string_view>

#include "core/result.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility {

// Fails with "Open AI in the launcher to use this feature.".
Status require_launcher_surface(App& app, std::string_view window_label);

}  // namespace kova_desktop::utility
