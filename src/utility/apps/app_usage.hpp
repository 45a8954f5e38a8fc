#pragma once
// How often and how recently each application and built-in tool was opened
// from the launcher (table app_usage), the queries learned for them, and the
// fixed list of built-in tools. The caller holds the store lock for every
// function that takes a connection.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "utility/store/sqlite.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility {

// The built-in tools, in the order of the launcher's command list.
inline constexpr std::array<std::string_view, 15> kLauncherTools = {
    "clipboard",    "chat",      "links",    "calculator", "caffeinate", "processes", "slackchannel", "mailsearch",
    "snippets",     "mail",      "settings", "textbox",    "draw",       "screenshot", "reopenscreenshot"};

// "kova:" + tool, the usage key of a built-in tool; "Unknown launcher tool"
// for any other text.
Result<std::string> launcher_tool_id(std::string_view tool);

// Trimmed and lower-cased; 2 to 64 characters, none of them a control character.
Result<std::string> validate_launcher_alias(std::string_view text);

struct Usage {
    std::int64_t uses = 0;
    std::int64_t last_used_at = 0;
    std::vector<std::string> learned_aliases;
};

// Reads the usage figures of many keys with statements prepared once.
class UsageReader {
public:
    static Result<UsageReader> prepare(store::Connection& db);
    Result<Usage> read(const std::string& key);

private:
    UsageReader(store::Statement usage, store::Statement learned)
        : usage_(std::move(usage)), learned_(std::move(learned)) {}
    store::Statement usage_;
    store::Statement learned_;
};

// Counts one launch of `key` at `now_ms`, in one transaction. An alias is
// normalised first; its error is returned before anything is written.
Status record_app_usage(store::Connection& db, const std::string& key, const std::optional<std::string>& alias,
                        const std::string& session_id, std::int64_t now_ms);

// Counts one use of a built-in tool and tells the windows.
Status record_tool_use(App& app, std::string_view tool, const std::optional<std::string>& alias);

}  // namespace kova_desktop::utility
