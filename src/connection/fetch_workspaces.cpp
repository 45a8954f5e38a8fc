/*
 * Asks the service for the workspaces and returns either its decoded JSON or an AccountStatus that
 * says why there is none. Each step that fails ends the call with its own message.
 */
#include "connection/fetch_workspaces.hpp"

#include "connection/workspace_request.hpp"

namespace kova_desktop::connection {

nlohmann::json serialize_account_status(const AccountStatus& status) {
    return nlohmann::json{{"expired", status.expired}, {"message", status.message}};
}

std::variant<nlohmann::json, AccountStatus> fetch_workspaces(App& app) {
    auto session = require_session(app);
    if (!session) return AccountStatus{false, session.error().message};
    auto response = workspace_request(*session, "GET", "/api/desktop-ai/workspaces");
    if (!response) return AccountStatus{false, response.error().message};
    // Checked before decoding, because only this status sets expired; a missing session, a failed
    // request or an undecodable answer leaves it false.
    if (response->status == 401) return AccountStatus{true, "Your Kova session has expired or was revoked."};
    auto value = decode_workspace_response(*response);
    if (!value) return AccountStatus{false, value.error().message};
    return std::move(value).value();
}

}  // namespace kova_desktop::connection
