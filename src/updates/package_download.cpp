#include "updates/package_download.hpp"

#include <algorithm>
#include <charconv>
#include <strings.h>

namespace kova_desktop::updates {

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
    if (!std::all_of(value.begin(), value.end(), [](char c) { return c > 0x20 && c < 0x7f; })) return std::nullopt;
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return n;
}

Result<std::vector<std::uint8_t>> download_package(const Release& release, const ChunkObserver& on_chunk) {
    // The announced size only feeds the progress; the signature check decides
    // whether the package arrived whole.
    auto client = connection::HttpClient::build({.limit = release.limit, .length_announced_only = true});
    if (!client) return std::move(client).error();
    connection::HttpRequest request;
    request.url = release.url;
    request.headers = release.headers;
    bool has_accept = std::any_of(request.headers.begin(), request.headers.end(),
                                  [](const auto& h) { return strcasecmp(h.name.c_str(), "Accept") == 0; });
    if (!has_accept) request.headers.push_back({"Accept", "application/octet-stream"});

    std::vector<std::uint8_t> bytes;
    std::optional<std::uint64_t> total;
    connection::StreamHandler handler;
    handler.on_head = [&](long status, const std::vector<connection::HttpHeader>& headers) {
        if (status < 200 || status > 299) return false;
        for (const auto& h : headers)
            if (strcasecmp(h.name.c_str(), "Content-Length") == 0) total = parse_content_length(h.value);
        return true;
    };
    handler.on_data = [&](std::string_view chunk) {
        on_chunk(chunk.size(), total);
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        return true;
    };
    auto result = client->stream(request, handler);
    switch (result.end) {
        case connection::StreamEnd::complete:
            if (result.status < 200 || result.status > 299)
                return Error("The update package answered status " + std::to_string(result.status) + ".");
            return bytes;
        case connection::StreamEnd::refused:
            return Error("The update package answered status " + std::to_string(result.status) + ".");
        default:
            return Error("The update package could not be downloaded: " + result.failure);
    }
}

}  // namespace kova_desktop::updates
