/*
 * Builds the request paths of a workspace's calendar and checks the consent address that a connect
 * answer brings back. An account path extends a base path, so calendar_base_path runs first, and
 * calendar_account_path takes that base as given and checks just the account. Every refusal is an
 * Error holding a finished sentence for the user.
 */
#include "utility/calendar/service_paths.hpp"

#include <nlohmann/json.hpp>

#include "connection/url.hpp"

namespace kova_desktop::utility::calendar {
namespace {

// Google's published OAuth 2.0 authorization server.
constexpr std::string_view kConsentOrigin = "https://accounts.google.com";
constexpr std::string_view kConsentPath = "/o/oauth2/v2/auth";
constexpr std::string_view kStatePrefix = "calendar-accounts.";

}  // namespace

bool is_path_identifier(std::string_view id) {
    if (id.empty() || id.size() > 128) return false;
    for (unsigned char c : id) {
        // The set has no slash, dot, percent sign or question mark, so an identifier stays one
        // path segment: "team-1" passes, "team/1" fails at the slash. Bytes above 127 fail as
        // well.
        bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

Result<std::string> calendar_base_path(std::string_view org) {
    if (!is_path_identifier(org)) return Error("Choose a workspace to open Calendar.");
    return "/api/orgs/" + std::string(org) + "/calendar";
}

Result<std::string> calendar_account_path(std::string_view base, std::string_view account) {
    if (!is_path_identifier(account)) return Error("Choose a verified calendar account.");
    return std::string(base) + "/accounts/" + std::string(account);
}

Result<std::string> checked_consent_url(const nlohmann::json& answer, bool state_required) {
    // One sentence serves every refusal below, so the caller does not learn which check failed.
    const Error unavailable("Google Calendar consent is unavailable.");
    if (!answer.is_object()) return unavailable;
    auto member = answer.find("url");
    if (member == answer.end() || !member->is_string()) return unavailable;
    auto url = connection::Url::parse(member->get<std::string>());
    if (!url) return unavailable;
    if (url->origin() != kConsentOrigin || url->path() != kConsentPath) return unavailable;
    if (url->user().value_or("") != "" || url->password()) return unavailable;
    if (state_required) {
        bool found = false;
        // The prefix must open the value: "calendar-accounts.x" counts, "x.calendar-accounts."
        // does not.
        for (const auto& [key, value] : url->query_parameters())
            if (key == "state" && value.starts_with(kStatePrefix)) found = true;
        if (!found) return unavailable;
    }
    // The origin matched, so a written port is the default one, which the
    // URL standard's serialisation leaves out.
    return url->without_port().text();
}

}  // namespace kova_desktop::utility::calendar
