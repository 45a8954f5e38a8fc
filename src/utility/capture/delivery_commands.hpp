#pragma once
// The front-end commands that choose where captures go and deliver the
// latest capture again.

#include <optional>
#include <string>

#include "main/command.hpp"
#include "utility/capture/destination.hpp"
#include "utility/capture/s3_connection.hpp"

namespace kova_desktop::utility::capture {

struct DestinationArgs {
    Destination destination;
    std::optional<S3Keys> keys;
};
constexpr auto describe(json::Tag<DestinationArgs>) {
    return json::arguments<DestinationArgs>(json::field("destination", &DestinationArgs::destination),
                                            json::field("keys", &DestinationArgs::keys));
}

struct RetryArgs {
    std::string name;
};
constexpr auto describe(json::Tag<RetryArgs>) {
    return json::arguments<RetryArgs>(json::field("name", &RetryArgs::name));
}

// Checks and stores a new destination (S3 keys go to the keyring first).
CommandOutcome capture_destination(CommandContext& call, const DestinationArgs& args);
// Delivers the latest capture again to the current destination.
CommandOutcome capture_retry(CommandContext& call, const RetryArgs& args);

}  // namespace kova_desktop::utility::capture
