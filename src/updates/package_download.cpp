/*
 * Streams a release's package into a file in the given folder, enforcing the size cap and
 * computing the BLAKE2b-512 digest on the way. The head handler judges status and announced size,
 * then the data handler checks, reports, stores and digests each chunk; both leave their reason in
 * `failure`, which is read once the stream ends. The sealed file and its digest are returned
 * together, and no signature is checked here.
 */
#include "updates/package_download.hpp"

#include <algorithm>
#include <charconv>
#include <strings.h>

namespace kova_desktop::updates {

// Accepts digits with one optional leading plus, so "+42" gives 42; blanks, an empty value and
// numbers beyond 64 bits give none.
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

namespace {

Error too_large(std::uint64_t max_bytes) {
    return Error("The update package is larger than " + std::to_string(max_bytes / 1'048'576) + " MiB.");
}

}  // namespace

Result<DownloadedPackage> download_package(const Release& release, const std::filesystem::path& folder,
                                           std::uint64_t max_bytes, const ChunkObserver& on_chunk) {
    // The announced size only feeds the progress and the size cap; the
    // signature check decides whether the package arrived whole.
    auto client = connection::HttpClient::build({.limit = release.limit, .length_announced_only = true});
    if (!client) return std::move(client).error();
    connection::HttpRequest request;
    request.url = release.url;
    request.headers = release.headers;
    bool has_accept = std::any_of(request.headers.begin(), request.headers.end(),
                                  [](const auto& h) { return strcasecmp(h.name.c_str(), "Accept") == 0; });
    if (!has_accept) request.headers.push_back({"Accept", "application/octet-stream"});

    auto file = PackageFile::create(folder);
    if (!file) return std::move(file).error();
    PackageDigest digest;
    std::optional<Error> failure;
    std::optional<std::uint64_t> total;
    connection::StreamHandler handler;
    handler.on_head = [&](long status, const std::vector<connection::HttpHeader>& headers) {
        if (status < 200 || status > 299) return false;
        for (const auto& h : headers)
            if (strcasecmp(h.name.c_str(), "Content-Length") == 0) total = parse_content_length(h.value);
        // Without `failure` set, a refusal over size would be reported below as a bad status.
        if (total && *total > max_bytes) failure = too_large(max_bytes);
        return !failure;
    };
    handler.on_data = [&](std::string_view chunk) {
        // Compares with the room left, since adding the sizes could overflow. Earlier chunks
        // passed the same test before being stored, which keeps the subtraction from wrapping.
        if (chunk.size() > max_bytes - file->size()) {
            failure = too_large(max_bytes);
            return false;
        }
        on_chunk(chunk.size(), total);
        if (auto saved = file->append(chunk); !saved) {
            failure = std::move(saved).error();
            return false;
        }
        // The result can be ignored because a failed digest stays failed and makes finish return
        // none below.
        digest.add(std::span(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()));
        return true;
    };
    auto result = client->stream(request, handler);
    // Looked at before the stream's own ending, because a handler that stopped the transfer left
    // the exact reason here.
    if (failure) return std::move(*failure);
    switch (result.end) {
        case connection::StreamEnd::complete:
            if (result.status < 200 || result.status > 299)
                return Error("The update package answered status " + std::to_string(result.status) + ".");
            break;
        case connection::StreamEnd::refused:
            return Error("The update package answered status " + std::to_string(result.status) + ".");
        default:
            return Error("The update package could not be downloaded: " + result.failure);
    }
    auto sum = digest.finish();
    if (!sum) return Error("The update package could not be digested.");
    KOVA_TRY(file->seal());
    return DownloadedPackage{std::move(file).value(), *sum};
}

}  // namespace kova_desktop::updates
