#pragma once
// The permission catalogue: one manifest per family of shell service
// commands, each with its allow-/deny- permissions and named sets. The
// grants in config/capabilities are resolved against it into the
// CapabilityTable that decides every `plugin:` call.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace kova_desktop::config {

struct Permission {
    std::string identifier;
    std::vector<std::string> commands_allowed;
    std::vector<std::string> commands_denied;
    std::optional<std::string> description;
    std::optional<std::vector<nlohmann::json>> scope_allow;
    std::optional<std::vector<nlohmann::json>> scope_deny;
};

struct PermissionSet {
    std::string identifier;
    std::string description;
    // A name without a colon is a permission or set of the same manifest;
    // "manifest:set" names a set of another manifest.
    std::vector<std::string> permissions;
};

struct PermissionManifest {
    std::string name;
    PermissionSet default_set;
    std::map<std::string, Permission> permissions;
    std::map<std::string, PermissionSet> sets;
};

using PermissionCatalogue = std::map<std::string, PermissionManifest>;

// A grant: which windows may use which permissions and sets.
struct Capability {
    std::string identifier;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    std::vector<std::string> permissions;  // "manifest:identifier"
};

// Reads the catalogue data (config/permissions/catalogue.json).
Result<PermissionCatalogue> parse_permission_catalogue(std::string_view text);

// Reads one grant (a file of config/capabilities).
Result<Capability> parse_capability(std::string_view text);

// The data built into the program.
std::string_view builtin_catalogue_text();
std::vector<std::string_view> builtin_capability_texts();

// The service name that a page's command key carries for a manifest:
// "core:window" -> "window", "autostart" -> "autostart".
std::string service_name(std::string_view manifest);

}  // namespace kova_desktop::config
