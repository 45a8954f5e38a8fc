#pragma once
// Where a finished capture goes: the clipboard, the Home folder of a
// workspace organisation, or an S3 bucket. The value as the settings and the
// front end write it ("kind" first, then the variant's keys, every key always
// written), its checks in the sentences the settings pane shows, and the
// identifier rule that upload and document ids share.

#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "json/typed.hpp"

namespace kova_desktop::utility::capture {

struct LocalDestination {
    bool operator==(const LocalDestination&) const = default;
};
struct WorkspaceDestination {
    std::string id;    // the organisation id used in upload addresses
    std::string name;  // only shown; never sent to the service
    bool operator==(const WorkspaceDestination&) const = default;
};
struct S3Destination {
    std::string bucket;
    std::string region;
    std::string endpoint;  // an HTTPS base address, or empty for the region's standard endpoint
    bool operator==(const S3Destination&) const = default;
};

// Equal destinations have the same kind and byte-for-byte equal fields.
using Destination = std::variant<LocalDestination, WorkspaceDestination, S3Destination>;

constexpr auto describe(json::Tag<LocalDestination>) { return json::record<LocalDestination>("LocalDestination"); }
constexpr auto describe(json::Tag<WorkspaceDestination>) {
    return json::record<WorkspaceDestination>("WorkspaceDestination",
                                              json::field("id", &WorkspaceDestination::id),
                                              json::field("name", &WorkspaceDestination::name));
}
constexpr auto describe(json::Tag<S3Destination>) {
    return json::record<S3Destination>("S3Destination", json::field("bucket", &S3Destination::bucket),
                                       json::field("region", &S3Destination::region),
                                       json::field("endpoint", &S3Destination::endpoint));
}
inline constexpr std::string_view kDestinationKinds[] = {"local", "workspace", "s3"};
constexpr auto describe(json::Tag<Destination>) {
    return json::tagged<Destination>("Destination", "kind", kDestinationKinds);
}

// "kind" first, then the variant's keys in their order.
nlohmann::ordered_json destination_json(const Destination& destination);
// Reads a stored or sent destination; unknown keys are ignored.
Result<Destination> read_destination(const nlohmann::json& value);

// 1 to 128 ASCII letters, digits, "_" or "-".
bool is_plain_id(std::string_view text);

// Success, or the sentence of the first rule the destination breaks.
Status validate_destination(const Destination& destination);

}  // namespace kova_desktop::utility::capture
