#pragma once
// The application's built-in configuration: identity, the one declared
// window, the content-security policy and asset scope of served pages, the
// development address, packaging inputs and the updater's settings. Fixed
// when the program is built; nothing reads it from a file at run time.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/rgba.hpp"
#include "config/semver.hpp"
#include "core/result.hpp"

namespace kova_desktop::config {

// A window the shell creates by itself. Sizes are logical pixels.
struct WindowConfig {
    std::string label = "main";
    std::string url = "index.html";
    std::string title;
    bool create = true;
    double width = 800, height = 600;
    std::optional<double> min_width, min_height, max_width, max_height;
    std::optional<double> x, y;
    bool center = false;
    bool visible = true;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    bool decorations = true;
    bool hidden_title = false;
    bool shadow = true;
    bool focus = true, focusable = true;
    bool fullscreen = false, maximized = false, transparent = false;
    bool always_on_top = false, always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    bool drag_drop_enabled = true;
    bool zoom_hotkeys_enabled = false;
    bool accept_first_mouse = false;
    bool incognito = false;
    bool javascript_disabled = false;
    bool allow_link_preview = true;
    bool use_https_scheme = false;
    bool browser_extensions_enabled = false;
    std::optional<bool> devtools;
    std::optional<Rgba> background_color;
    std::optional<std::string> user_agent;
    std::optional<std::string> parent;
};

struct SecurityConfig {
    std::vector<std::string> csp_directives;  // in order
    std::optional<std::string> dev_csp;
    bool may_change_script_src = true;  // nonces and script hashes are added per answer
    bool may_change_style_src = true;
    bool freeze_prototype = false;
    bool isolation_layer = false;
    std::vector<std::string> asset_scope;  // "$APPDATA/…/**"

    // The directives joined by "; ".
    std::string csp() const;
};

struct HttpAddress {
    std::string scheme;  // "http" or "https"
    std::string host;
    std::uint16_t port = 0;
    std::string path;  // at least "/"

    static Result<HttpAddress> parse(std::string_view text);
    std::string text() const;
};

struct BuildConfig {
    HttpAddress dev_url;
    std::string frontend_dist;  // relative to the configuration's folder
};

struct BundleConfig {
    std::vector<std::string> icons;
    std::vector<std::string> external_bins;  // helper programs placed beside the executable
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    SecurityConfig security;
    BuildConfig build;
    BundleConfig bundle;
    // Service settings by name; "updater" holds "endpoints", "pubkey" and
    // "requireSignedVersion" in that order.
    std::map<std::string, nlohmann::ordered_json> plugins;

    const WindowConfig* window(std::string_view label) const;
};

// The configuration from the build's constants. Fails only on a defect of
// the build (a version, address or key that does not parse).
Result<AppConfig> builtin_app_config();
Result<PackageInfo> builtin_package_info();

// The media source of the policy: the media host's origin and
// "/release/desktop/".
std::string media_source();

}  // namespace kova_desktop::config
