#pragma once
// Resolved access for the shell's service commands ("plugin:window|close"):
// per command key, the rows saying which windows may call it. Built once
// from the permission catalogue and the grants; read-only afterwards.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/permission_catalogue.hpp"
#include "core/result.hpp"

namespace kova_desktop::config {

// Where the calling page came from: served by the application itself, or
// any other address.
struct PageOrigin {
    bool local = true;
    std::string url;  // the page's address when remote

    static PageOrigin application() { return {true, {}}; }
    static PageOrigin remote(std::string address) { return {false, std::move(address)}; }
};

// A label pattern: "*" matches any run of characters (also none), "?" one
// character; anything else matches itself, case-sensitively, over the whole
// label.
class WindowPattern {
public:
    static Result<WindowPattern> compile(std::string_view pattern);
    bool matches(std::string_view label) const;
    const std::string& text() const { return text_; }

private:
    explicit WindowPattern(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

struct CapabilityGrant {
    std::optional<std::string> scope;  // key into CapabilityTable::command_scopes
    std::vector<WindowPattern> windows;
    std::vector<WindowPattern> webviews;
    bool local = true;                     // only pages served by the application
    std::optional<WindowPattern> remote_url;  // when not local: the page addresses accepted

    bool matches(std::string_view window_label, std::string_view webview_label, const PageOrigin& origin) const;
};

struct CapabilityTable {
    std::map<std::string, std::vector<CapabilityGrant>, std::less<>> allowed;
    std::map<std::string, std::vector<CapabilityGrant>, std::less<>> denied;
    std::map<std::string, std::vector<nlohmann::json>, std::less<>> command_scopes;
    std::map<std::string, std::vector<nlohmann::json>, std::less<>> global_scopes;
    bool app_command_check = false;
};

// "plugin:" + service + "|" + command.
std::string command_key(std::string_view manifest, std::string_view command);

// Resolves the grants against the catalogue. Unknown manifests, sets or
// permissions and patterns that do not compile fail with a description.
Result<CapabilityTable> resolve_capabilities(const PermissionCatalogue& catalogue,
                                             const std::vector<Capability>& capabilities);

// The rows of `key` that admit this call, or nothing when the call is
// refused (a matching denied row, no such key, or no row matches).
std::optional<std::vector<const CapabilityGrant*>> allowed_grants(const CapabilityTable& table, std::string_view key,
                                                                  std::string_view window_label,
                                                                  std::string_view webview_label,
                                                                  const PageOrigin& origin);

// "Command <key> not allowed by ACL"
std::string not_allowed_message(std::string_view key);

// The check the shell makes before a `plugin:` command runs.
Status check_service_command(const CapabilityTable& table, std::string_view key, std::string_view window_label,
                             std::string_view webview_label, const PageOrigin& origin);

}  // namespace kova_desktop::config
