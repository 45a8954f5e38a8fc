#pragma once
// The page scheme: every window except the workspace window loads the
// embedded front end through it ("kova://localhost/index.html?view=…").

#include <optional>
#include <string>
#include <string_view>

#include "assets/asset_table.hpp"
#include "assets/scheme_types.hpp"

namespace kova_desktop::assets {

inline constexpr std::string_view kPageScheme = "kova";
inline constexpr std::string_view kPageOrigin = "kova://localhost";

struct PagePolicy {
    // The configured content-security policy; HTML answers carry it,
    // extended with their nonces and the script hashes.
    std::optional<std::string> content_security_policy;
    bool may_change_script_src = true;
    bool may_change_style_src = true;
};

// A policy rewritten for one page: the page with its placeholders replaced
// by fresh nonces, and the policy text that admits exactly those.
struct RewrittenPage {
    std::string page;
    std::string policy;
};
RewrittenPage rewrite_page_policy(std::string page, std::string_view policy, const std::vector<CspHash>& hashes,
                                  const PagePolicy& settings);

// A fresh nonce: 8 bytes of the system's secure random source as an
// unsigned decimal number.
std::string fresh_nonce();

// Answers one page-scheme request from the table. Access-Control-Allow-Origin
// is sent only when the request comes from the application's own pages.
SchemeResponse answer_page_request(const AssetProvider& assets, const PagePolicy& policy,
                                   const SchemeRequest& request);

}  // namespace kova_desktop::assets
