#pragma once
// The accounts (workspaces) the launcher's AI can answer with, read from the
// service. The one request that tells an expired session (401) apart from
// every other failure; shared by `utility_accounts` and the welcome view.

#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace kova_desktop {
class App;
}

namespace kova_desktop::connection {

struct AccountStatus {
    bool expired = false;
    std::string message;
};

// {"expired": …, "message": …}
nlohmann::json serialize_account_status(const AccountStatus& status);

// The service's JSON answer of GET /api/desktop-ai/workspaces, or why not.
std::variant<nlohmann::json, AccountStatus> fetch_workspaces(App& app);

}  // namespace kova_desktop::connection
