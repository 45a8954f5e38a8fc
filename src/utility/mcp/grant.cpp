/*
 * Checks a target URL against a grant and returns it parsed. Server, target and each listed
 * provider go through validate_app_url, and the target's origin must equal that of the server or
 * of a provider.
 */
#include "utility/mcp/grant.hpp"

namespace kova_desktop::utility::mcp {

Result<AppUrl> check_grant(const Grant& grant, const std::string& target) {
    const AppUrl server = KOVA_TRY(validate_app_url(grant.server));
    AppUrl address = KOVA_TRY(validate_app_url(target));
    const std::vector<std::string> origins = grant.auth_origins.value_or(std::vector<std::string>{});
    if (origins.size() > kMaxAuthOrigins) return Error("Invalid identity-provider grant");
    // A server on this machine signs in on this machine: no outside provider.
    if (is_loopback_url(server) && !origins.empty()) return Error("Invalid identity-provider grant");

    const std::string wanted = address.url.origin();
    bool allowed = wanted == server.url.origin();
    for (const std::string& entry : origins) {
        const AppUrl provider = KOVA_TRY(validate_app_url(entry));
        if (is_loopback_url(provider)) return Error("Expected a public HTTPS identity-provider origin");
        std::string bare = entry;
        while (!bare.empty() && bare.back() == '/') bare.pop_back();
        if (bare != provider.url.origin()) return Error("Expected a public HTTPS identity-provider origin");
        // The loop goes on after a match, so a bad later entry still fails the whole grant.
        allowed = allowed || wanted == provider.url.origin();
    }
    if (!allowed) return Error("This destination is outside the app's approved origins.");
    return address;
}

}  // namespace kova_desktop::utility::mcp
