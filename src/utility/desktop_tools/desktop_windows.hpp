#pragma once
// The windows of other applications that a chat message may use: the
// helper's list, the acceptance rule, the stable target id of an accepted
// window, the order the chooser shows, and the check that a chosen window is
// still the same one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "json/typed.hpp"
#include "utility/desktop_tools/sidecar.hpp"

namespace kova_desktop::utility::desktop_tools {

// One element of the helper's `list-windows` data.
struct ListedWindow {
    std::string id;
    std::string app_name;
    std::string title;
    std::uint32_t pid = 0;
    std::optional<std::string> process_instance;
    std::optional<bool> visible;
    bool accessible = false;
};
constexpr auto describe(json::Tag<ListedWindow>) {
    using W = ListedWindow;
    return json::record<W>("ListedWindow", json::field("id", &W::id), json::field("app_name", &W::app_name),
                           json::field("title", &W::title), json::field("pid", &W::pid),
                           json::field("process_instance", &W::process_instance), json::field("visible", &W::visible),
                           json::field("accessible", &W::accessible));
}

// A listed window that may be chosen.
struct DesktopWindow {
    std::string target_id;  // "w-" number "-" 16 hex digits
    std::string app;
    std::string title;
    std::string window_id;  // as the helper listed it; passed as --window-id
    std::uint32_t pid = 0;
};

// `own_pid` is this application's process id: its windows are never offered.
std::optional<DesktopWindow> listed_window_target(ListedWindow listed, std::uint32_t own_pid);

// The chooser's order: windows of the remembered process first, then by
// application and title as bytes; stable.
void sort_windows(std::vector<DesktopWindow>& windows, std::uint32_t remembered_pid);

Result<std::vector<DesktopWindow>> read_listed_windows(const Json& data, std::uint32_t own_pid);

Result<std::vector<DesktopWindow>> list_desktop_windows(const DesktopSession& session,
                                                        const std::optional<std::string>& app,
                                                        const Interruption& interruption = {});

// Succeeds while a window with the same target id, application and title is
// listed.
Status verify_window_target(const DesktopSession& session, const DesktopWindow& target,
                            const Interruption& interruption = {});

}  // namespace kova_desktop::utility::desktop_tools
