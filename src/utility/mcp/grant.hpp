#pragma once
// Which addresses one chat app may use: its own server's origin and at most
// six public HTTPS identity-provider origins the user approved for it.

#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "json/typed.hpp"
#include "utility/mcp/address_guard.hpp"

namespace kova_desktop::utility::mcp {

inline constexpr std::size_t kMaxAuthOrigins = 6;

struct Grant {
    std::string server;
    std::optional<std::vector<std::string>> auth_origins;
};
constexpr auto describe(json::Tag<Grant>) {
    return json::record<Grant>("Grant", json::field("server", &Grant::server),
                               json::field("authOrigins", &Grant::auth_origins));
}

// The target, checked and parsed, when the grant allows it.
Result<AppUrl> check_grant(const Grant& grant, const std::string& target);

}  // namespace kova_desktop::utility::mcp
