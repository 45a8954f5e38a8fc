/*
 * Turns the build's constants into the configuration the shell starts from, and checks those whose
 * form matters on the way. HttpAddress::parse serves as that check for the two origins:
 * builtin_app_config parses them, looks at the parsed parts, and puts the original constants into
 * the policy and the updater settings. The development address is the one whose parsed form is
 * kept. A failed check returns an error in place of a half-filled configuration.
 */
#include "config/app_config.hpp"

#include <charconv>

#include "core/base64.hpp"
#include "core/build_settings.hpp"

namespace kova_desktop::config {
namespace {

Result<std::string> strict_base64(std::string_view text) {
    auto bytes = decode_base64_strict(text);
    if (!bytes) return Error("not base64");
    return std::string(bytes->begin(), bytes->end());
}

// The updater key as the build supplies it: the base64 text of a minisign
// public-key file (a comment line, then the key line that decodes to the
// algorithm "Ed", an 8-byte key id and a 32-byte key).
Status check_updater_key(std::string_view key) {
    const Error defect("the updater public key of this build is not a minisign public key");
    // An empty key passes undecoded, so the checks below hold for non-empty keys.
    if (key.empty()) return {};
    auto file = strict_base64(key);
    if (!file) return defect;
    std::string_view text = *file;
    auto newline = text.find('\n');
    // The prefix is 19 characters long with its closing space; a shorter text yields a shorter
    // substr and simply compares unequal.
    if (newline == std::string_view::npos || text.substr(0, 19) != "untrusted comment: ") return defect;
    auto line = text.substr(newline + 1);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    auto decoded = strict_base64(line);
    // 2 + 8 + 32 bytes make 42. Of the content only the algorithm is looked at; key id and key are
    // taken as they are.
    if (!decoded || decoded->size() != 42 || decoded->substr(0, 2) != "Ed") return defect;
    return {};
}

WindowConfig main_window() {
    WindowConfig window;
    window.label = "main";
    window.url = "index.html";
    window.title = "Kova";
    window.width = 1040;
    window.height = 760;
    window.min_width = 800;
    window.min_height = 640;
    window.visible = false;
    window.background_color = Rgba{0x18, 0x15, 0x1d, 0xff};
    return window;
}

}  // namespace

std::string SecurityConfig::csp() const {
    std::string out;
    for (const auto& directive : csp_directives) {
        if (!out.empty()) out += "; ";
        out += directive;
    }
    return out;
}

Result<HttpAddress> HttpAddress::parse(std::string_view text) {
    std::string complaint = "\"";
    complaint.append(text).append("\" is not an http address");
    const Error bad(complaint);
    HttpAddress address;
    auto scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos) return bad;
    address.scheme = std::string(text.substr(0, scheme_end));
    if (address.scheme != "http" && address.scheme != "https") return bad;
    auto rest = text.substr(scheme_end + 3);
    auto slash = rest.find('/');
    // A query without a slash before it stays in the authority, where the character check below
    // refuses its "?".
    auto authority = rest.substr(0, slash);
    address.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if (authority.empty() || authority.find('@') != std::string_view::npos) return bad;
    auto colon = authority.rfind(':');
    address.port = address.scheme == "https" ? 443 : 80;
    if (colon != std::string_view::npos && authority.find(']') == std::string_view::npos) {
        auto port = authority.substr(colon + 1);
        unsigned value = 0;
        auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        // from_chars stops at the first non-digit, so `end` must reach the end of the text: "80x"
        // is refused here, as are 0, 65536 and numbers too large for unsigned.
        if (port.empty() || error != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
            return bad;
        address.port = static_cast<std::uint16_t>(value);
        authority = authority.substr(0, colon);
    }
    if (authority.empty()) return bad;
    for (char c : authority)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '[' || c == ']' || c == ':'))
            return bad;
    address.host = std::string(authority);
    for (char c : address.path)
        if (c <= ' ' || c == 0x7f) return bad;
    return address;
}

std::string HttpAddress::text() const {
    bool default_port = (scheme == "https" && port == 443) || (scheme == "http" && port == 80);
    std::string out = scheme + "://" + host;
    if (!default_port) out.append(":").append(std::to_string(port));
    return out + path;
}

// The result points into `windows`, so it must not outlive this AppConfig or a change to that
// vector.
const WindowConfig* AppConfig::window(std::string_view label) const {
    for (const auto& w : windows)
        if (w.label == label) return &w;
    return nullptr;
}

// Built by appending: GCC 12 misreports operator+ on these constants
// (-Warray-bounds).
static std::string with_suffix(const char* base, std::string_view suffix) {
    std::string out(base);
    out.append(suffix);
    return out;
}

// The closing slash matters: in a content-security policy a source path that ends in "/" covers
// everything below it, while one without it matches that exact path.
std::string media_source() { return with_suffix(build::kMediaOrigin, "/release/desktop/"); }

Result<AppConfig> builtin_app_config() {
    AppConfig config;
    config.product_name = build::kProductName;
    config.version = build::kVersion;
    config.identifier = build::kIdentifier;
    config.windows = {main_window()};

    const std::string media = media_source();
    auto& security = config.security;
    security.csp_directives = {
        "default-src 'self'",
        "frame-src kova-widget:",
        // Only our own pages may frame our pages: a framed page of ours would
        // run commands for whoever framed it.
        "frame-ancestors 'self'",
        "connect-src 'self' ipc: http://ipc.localhost",
        "style-src 'self' 'unsafe-inline'",
        "font-src 'self' data:",
        with_suffix("media-src 'self' ", media),
        with_suffix("img-src 'self' data: blob: asset: http://asset.localhost ", media),
    };
    security.asset_scope = {"$APPDATA/utilities/clipboard/**", "$APPDATA/utilities/appshots/**"};

    auto dev_url = HttpAddress::parse("http://127.0.0.1:1421/");
    if (!dev_url) return dev_url.error();
    config.build.dev_url = std::move(*dev_url);
    config.build.frontend_dist = "../dist";

    config.bundle.icons = {"icons/icon.png", "icons/128x128.png"};
    config.bundle.external_bins = {"binaries/agent-desktop", "binaries/agent-desktop-macos-helper"};

    // Appending "/" makes the path test work: a bare origin parses to path "/", whereas a constant
    // ending in "/x" would give "/x/" and fail.
    auto media_origin = HttpAddress::parse(with_suffix(build::kMediaOrigin, "/"));
    if (!media_origin || media_origin->scheme != "https" || media_origin->path != "/")
        return Error("the media host of this build is not an https origin");
    auto service = HttpAddress::parse(with_suffix(build::kServiceOrigin, "/"));
    if (!service || service->path != "/") return Error("the service origin of this build is not an origin");
    KOVA_TRY(check_updater_key(build::kUpdaterPublicKey));

    nlohmann::ordered_json updater;
    updater["endpoints"] = nlohmann::ordered_json::array({with_suffix(build::kServiceOrigin, "/downloads/desktop/update.json")});
    updater["pubkey"] = build::kUpdaterPublicKey;
    updater["requireSignedVersion"] = true;
    config.plugins.emplace("updater", std::move(updater));
    return config;
}

Result<PackageInfo> builtin_package_info() {
    // builtin_app_config copies the same constant as plain text, so a version that does not parse
    // is noticed here and not there.
    auto version = SemVer::parse(build::kVersion);
    if (!version) return version.error();
    return PackageInfo{build::kProductName, std::move(*version), "", "", "kova-desktop"};
}

}  // namespace kova_desktop::config
