#pragma once
// What the window system reports about windows and the event loop, and what
// the application does about it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/app.hpp"

namespace kova_desktop {

enum class WindowEventKind { focus_gained, focus_lost, scale_changed, close_requested, destroyed };

// Answers true when a close request must be prevented.
bool handle_window_event(App& app, const std::string& label, WindowEventKind kind);

enum class RunEventKind { exit_requested, exit, main_events_cleared, opened_urls, reopen };

struct RunEvent {
    RunEventKind kind;
    int exit_code = 0;              // exit requested
    std::vector<std::string> urls;  // opened URLs
};

// Answers true when an exit request must be prevented.
bool handle_run_event(App& app, const RunEvent& event);

// A later launch handed its arguments over: its mail links go to the
// workspace's mail page (which shows the workspace); without one the
// application comes forward as for a reopen.
void handle_second_launch(App& app, const std::vector<std::string>& arguments);

// The link, its scheme in lower case, when the text is a URL whose scheme is
// "mailto" in any case and it is at most 16,384 bytes.
std::optional<std::string> mail_link_text(std::string_view url);

}  // namespace kova_desktop
