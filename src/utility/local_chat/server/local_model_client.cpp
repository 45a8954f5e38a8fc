/*
 * Supplies the client, the port check and the address for requests to local model servers. The
 * client does not run the check itself, so callers must do that before they send.
 */
#include "utility/local_chat/server/local_model_client.hpp"

namespace kova_desktop::utility::local_chat {

Result<connection::HttpClient> local_model_client(std::chrono::milliseconds whole_request) {
    connection::HttpClientOptions options;
    options.limit = whole_request;
    options.connect_limit = std::chrono::seconds(2);
    options.plain_http = true;
    options.no_proxy = true;
    return connection::HttpClient::build(options);
}

Status require_own_listener(native::LoopbackListeners* listeners, std::uint16_t port) {
    // Without a listener table the owner counts as unknown, so the port is refused.
    const auto owner = listeners ? listeners->owner_of(port) : native::ListenerOwner::unknown;
    if (owner == native::ListenerOwner::other_user)
        return Error("Port " + std::to_string(port) +
                     " is served by another user's program. Start your own model server, then refresh models.");
    if (owner == native::ListenerOwner::unknown)
        return Error("Could not check which program listens on port " + std::to_string(port) + ".");
    return {};
}

// `path` comes without a leading slash, as one is added here: "v1/models" on port 8080 ends in
// ":8080/v1/models".
std::string local_address(std::uint16_t port, std::string_view path) {
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    url.append(path);
    return url;
}

}  // namespace kova_desktop::utility::local_chat
