#pragma once
// A release as the update manifest describes it for this platform.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "connection/http_client.hpp"
#include "json/service_json.hpp"

namespace kova_desktop::updates {

struct Release {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::int64_t> published_at;  // seconds since 1970-01-01 UTC
    std::string url;                           // the package
    std::string signature;                     // base64 of a minisign signature file
    std::vector<connection::HttpHeader> headers;  // sent with the package request
    std::chrono::milliseconds limit{120000};
    json::ServiceJson manifest;                // as received
};

}  // namespace kova_desktop::updates
