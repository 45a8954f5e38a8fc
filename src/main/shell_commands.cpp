/*
 * Implements the shell's window commands and the helpers behind them. A search takes the longest
 * path: the query is cleaned, then either handed by script to a workspace page that is already
 * open or put into an address for the workspace window to open. The other commands pass straight
 * on to a window or launcher function, and a failure comes back as the command's outcome.
 */
#include "main/shell_commands.hpp"

#include <nlohmann/json.hpp>

#include "connection/url.hpp"
#include "main/command.hpp"
#include "main/features.hpp"
#include "main/menu_events.hpp"
#include "utility/launcher_window/focus_handoff.hpp"
#include "utility/launcher_window/launcher_window.hpp"
#include "main/presentation.hpp"
#include "main/workspace_startup.hpp"

#ifndef KOVA_SOURCE_ADDRESS
#define KOVA_SOURCE_ADDRESS "https://kova.app/desktop/source"
#endif

namespace kova_desktop {
namespace {

// Decodes one UTF-8 code point at `i`; answers its length (1 for a stray byte).
std::size_t code_point_at(std::string_view text, std::size_t i, char32_t& out) {
    auto byte = static_cast<unsigned char>(text[i]);
    // The leading bits give the length: C2 starts two bytes, E3 three. A continuation byte counts
    // as one, so the caller's loop moves on by at least 1.
    std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the text counts as a single byte, so nothing past the end
    // is read.
    if (i + length > text.size()) length = 1;
    // The mask drops the length bits. For C2 A0 it is FF shifted right by 3, which is 1F and
    // leaves 02; the loop then joins 02 and 20 into A0, the no-break space.
    out = length == 1 ? byte : byte & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) out = (out << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    return length;
}

// These are the code points with Unicode's White_Space property; the zero-width space U+200B is
// not among them.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string clean_search_query(std::string_view query) {
    // Split into code points, trim, keep the first 200.
    std::vector<std::pair<std::size_t, std::size_t>> points;
    std::vector<bool> blank;
    for (std::size_t i = 0; i < query.size();) {
        char32_t c;
        std::size_t length = code_point_at(query, i, c);
        points.emplace_back(i, length);
        blank.push_back(is_white_space(c));
        i += length;
    }
    std::size_t first = 0, last = points.size();
    while (first < last && blank[first]) ++first;
    while (last > first && blank[last - 1]) --last;
    // The limit counts code points, not bytes: 300 letters é (600 bytes) become 200 letters (400
    // bytes).
    if (last - first > kMaxSearchQuery) last = first + kMaxSearchQuery;
    if (first == last) return {};
    std::size_t begin = points[first].first;
    // Adding the last point's length keeps a multi-byte character whole: " é " has points at 0, 1
    // and 3, and bytes 1 and 2 are returned.
    std::size_t end = points[last - 1].first + points[last - 1].second;
    return std::string(query.substr(begin, end - begin));
}

bool is_workspace_app_path(std::string_view path) {
    if (path == "/app" || path == "/contacts") return true;
    // Has to come before the "/app/" test, which guest pages would pass as well. "/app/guests" is
    // no guest page and is accepted.
    if (path == "/app/guest" || path.substr(0, 11) == "/app/guest/") return false;
    return path.substr(0, 5) == "/app/";
}

std::string workspace_search_script(const std::string& query) {
    // JSON quoting makes the query a script string, so a quote in it cannot end the string early.
    // Bytes that are not UTF-8 are replaced, where dump would otherwise throw. The variable is set
    // before the event, so a listener finds the query there.
    return "window.__kovaWorkspaceSearch = " + nlohmann::json(query).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
           "; window.dispatchEvent(new Event('kova:workspace-search'));";
}

std::string workspace_search_address(const std::string& query) {
    return workspace_resume_address() + "#kova-search=" + connection::form_encode(query);
}

namespace {

struct SearchArgs {
    std::string query;
};
constexpr auto describe(json::Tag<SearchArgs>) { return json::arguments<SearchArgs>(json::field("query", &SearchArgs::query)); }

enum class WindowAction { toggle_fullscreen, toggle_maximize };
constexpr auto describe(json::Tag<WindowAction>) {
    return json::words<WindowAction>("WindowAction", {"toggle_fullscreen", "toggle_maximize"});
}

struct WindowInput {
    WindowAction action{};
};
constexpr auto describe(json::Tag<WindowInput>) {
    return json::record<WindowInput>("WindowInput", json::field("action", &WindowInput::action));
}

struct WindowActionArgs {
    WindowInput input;
};
constexpr auto describe(json::Tag<WindowActionArgs>) {
    return json::arguments<WindowActionArgs>(json::field("input", &WindowActionArgs::input));
}

CommandOutcome open_source(CommandContext& call) { return call.app().windows().open_url(KOVA_SOURCE_ADDRESS); }

CommandOutcome open_workspace_search(CommandContext& call, const SearchArgs& args) {
    App& app = call.app();
    std::string query = clean_search_query(args.query);
    if (query.empty()) return CommandError::sentence("Enter something to search in Kova");
    // Comes after the check above, so an empty search leaves the launch start-up as it was.
    if (auto* startup = app.state<WorkspaceStartup>()) startup->settle();
    auto& windows = app.windows();
    if (windows.exists("workspace")) {
        auto address = windows.current_url("workspace");
        if (!address) return std::move(address).error();
        // Only an app page on the service's own origin gets the script; a sign-in or guest page
        // falls through to the address below.
        if (is_workspace_origin(*address) && is_workspace_app_path(address_parts(*address).path)) {
            if (auto evaluated = windows.evaluate_script("workspace", workspace_search_script(query)); !evaluated)
                return evaluated;
            // The launcher is hidden only once the script went through, so a failure there leaves
            // it as it was.
            if (auto hidden = utility::hide_launcher(app); !hidden) return hidden;
            return focus_workspace_window(app);
        }
    }
    std::string address = workspace_search_address(query);
    if (auto hidden = utility::hide_launcher(app); !hidden) return hidden;
    return open_workspace_at(app, address);
}

CommandOutcome connect_account(CommandContext& call) { return open_connect_window(call.app()); }
CommandOutcome open_workspace(CommandContext& call) { return show_workspace(call.app()); }
CommandOutcome open_desktop_settings(CommandContext& call) { return open_desktop_settings_window(call.app()); }

CommandOutcome utility_window_state(CommandContext& call) {
    auto state = launcher_only_action(call.app(), call.window_label());
    if (!state) return std::move(state).error();
    return Json(*state);
}

CommandOutcome utility_window_action(CommandContext& call, const WindowActionArgs& args) {
    auto action = describe(json::Tag<WindowAction>{}).name_of(args.input.action);
    auto state = apply_window_action(call.app(), call.window_label(), std::string(action));
    if (!state) return std::move(state).error();
    return Json(*state);
}

}  // namespace

// The command functions above are local to this file, so a new one needs an entry here to be
// reachable.
std::vector<CommandSpec> features::shell() {
    return {
        command("connect_account", Runs::main, &connect_account),
        command("open_desktop_settings", Runs::main, &open_desktop_settings),
        command("open_source", Runs::main, &open_source),
        command("open_workspace", Runs::main, &open_workspace),
        command("open_workspace_search", Runs::main, &open_workspace_search),
        command("utility_window_action", Runs::main, &utility_window_action),
        command("utility_window_state", Runs::main, &utility_window_state),
    };
}

}  // namespace kova_desktop
