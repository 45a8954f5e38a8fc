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

std::string local_address(std::uint16_t port, std::string_view path) {
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    url.append(path);
    return url;
}

}  // namespace kova_desktop::utility::local_chat
