/*
 * Writes a capture destination as JSON, reads one back and checks it before it is stored. Checking
 * picks the rules by the kind the variant holds and stops at the first one broken, so a value with
 * several faults reports one sentence. Reading calls none of these checks; a caller that needs a
 * valid destination must call validate_destination itself.
 */
#include "utility/capture/destination.hpp"

#include "connection/url.hpp"
#include "utility/shortcuts/chord.hpp"

namespace kova_desktop::utility::capture {
namespace {

bool is_bucket_character(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

Status validate_workspace(const WorkspaceDestination& d) {
    // A name made of spaces alone counts as empty. The limit of 256 counts bytes of the untrimmed
    // name, so outer spaces and multi-byte characters use it up too.
    if (!is_plain_id(d.id) || trim_unicode_space(d.name).empty() || d.name.size() > 256)
        return Error("Select a connected Kova workspace.");
    return {};
}

Status validate_endpoint(const std::string& endpoint) {
    if (endpoint.empty()) return {};
    auto url = connection::Url::parse(endpoint);
    if (!url) return Error("Enter a valid HTTPS endpoint.");
    // A query or fragment, even an empty one, is written with its own mark;
    // in a URL that parsed, those marks cannot stand anywhere else.
    bool query_or_fragment = endpoint.find_first_of("?#") != std::string::npos || url->query().has_value();
    if (url->scheme() != "https" || url->host().empty() || url->has_credentials() || url->path() != "/" ||
        query_or_fragment)
        return Error("Use an HTTPS endpoint with no credentials, path, or query.");
    return {};
}

Status validate_s3(const S3Destination& d) {
    // Once false, bucket_ok stays false through the loop: "my/shots" has a good length but fails
    // at the slash.
    bool bucket_ok = d.bucket.size() >= 3 && d.bucket.size() <= 63;
    for (char c : d.bucket) bucket_ok = bucket_ok && is_bucket_character(c);
    if (!bucket_ok) return Error("Enter the S3 bucket name without a path.");
    if (!is_plain_id(d.region)) return Error("Enter the bucket region.");
    return validate_endpoint(d.endpoint);
}

}  // namespace

nlohmann::ordered_json destination_json(const Destination& destination) {
    return std::visit(
        [](const auto& d) -> nlohmann::ordered_json {
            using D = std::decay_t<decltype(d)>;
            // The final else writes "local", so a new kind of destination needs its own branch
            // here.
            if constexpr (std::is_same_v<D, WorkspaceDestination>)
                return {{"kind", "workspace"}, {"id", d.id}, {"name", d.name}};
            else if constexpr (std::is_same_v<D, S3Destination>)
                return {{"kind", "s3"}, {"bucket", d.bucket}, {"region", d.region}, {"endpoint", d.endpoint}};
            else
                return {{"kind", "local"}};
        },
        destination);
}

Result<Destination> read_destination(const nlohmann::json& value) { return json::decode<Destination>(value); }

bool is_plain_id(std::string_view text) {
    if (text.empty() || text.size() > 128) return false;
    for (char c : text) {
        // Explicit ranges keep the locale out of it; bytes of non-ASCII characters fail.
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!plain) return false;
    }
    return true;
}

Status validate_destination(const Destination& destination) {
    if (auto* w = std::get_if<WorkspaceDestination>(&destination)) return validate_workspace(*w);
    if (auto* s = std::get_if<S3Destination>(&destination)) return validate_s3(*s);
    // A local destination has no fields to check.
    return {};
}

}  // namespace kova_desktop::utility::capture
