/*
 * Reads strict JSON into the permission catalogue and into single capabilities. parse_manifest
 * makes two permissions per listed command and then adds the "extra" ones; both kinds go through
 * add_permission, which refuses duplicates. The checks here concern form: whether a named
 * permission or set exists is found out later, in resolve_capabilities. Error texts name the
 * manifest or capability once it is known.
 */
#include "config/permission_catalogue.hpp"

#include <algorithm>

#include "json/strict_json.hpp"

namespace kova_desktop::config {
namespace {

using json::Json;

// "start_dragging" becomes "start-dragging", for identifiers such as "allow-start-dragging"; the
// command keeps its underscore in the permission's lists.
std::string dashed(std::string_view command) {
    std::string out(command);
    std::replace(out.begin(), out.end(), '_', '-');
    return out;
}

Result<std::vector<std::string>> text_list(const Json& value, const std::string& where) {
    if (!value.is_array()) return Error(where + " must be a list of texts");
    std::vector<std::string> out;
    for (const auto& item : value) {
        if (!item.is_string()) return Error(where + " must be a list of texts");
        out.push_back(item.get<std::string>());
    }
    return out;
}

Result<std::vector<std::string>> optional_text_list(const Json& object, const char* key, const std::string& where) {
    auto it = object.find(key);
    // A missing key counts as an empty list, but a key that is present with null or another
    // non-list value is an error.
    if (it == object.end()) return std::vector<std::string>{};
    return text_list(*it, where + "." + key);
}

Status add_permission(PermissionManifest& manifest, Permission permission) {
    // The copy is needed because `permission` is moved from in the next statement, while the id
    // serves as map key and again in the message.
    std::string id = permission.identifier;
    // emplace leaves an existing entry alone and reports false. Commands "a_b" and "a-b" collide
    // here too, as both give "allow-a-b".
    if (!manifest.permissions.emplace(id, std::move(permission)).second)
        return Error("permission " + manifest.name + ":" + id + " is listed twice");
    return {};
}

Result<PermissionManifest> parse_manifest(const std::string& name, const Json& data) {
    if (!data.is_object()) return Error("manifest " + name + " must be an object");
    PermissionManifest manifest;
    manifest.name = name;

    auto commands = optional_text_list(data, "commands", name);
    if (!commands) return commands.error();
    for (const auto& command : *commands) {
        KOVA_TRY(add_permission(manifest, Permission{"allow-" + dashed(command), {command}, {}, {}, {}, {}}));
        KOVA_TRY(add_permission(manifest, Permission{"deny-" + dashed(command), {}, {command}, {}, {}, {}}));
    }

    if (auto extra = data.find("extra"); extra != data.end()) {
        if (!extra->is_array()) return Error(name + ".extra must be a list");
        // These go into the same map as the generated ones, so an entry called "allow-close" is
        // refused when "close" is among the commands.
        for (const auto& item : *extra) {
            if (!item.is_object() || !item.contains("identifier") || !item["identifier"].is_string())
                return Error(name + ".extra entries need an identifier");
            Permission permission;
            permission.identifier = item["identifier"].get<std::string>();
            auto allow = optional_text_list(item, "allow", name);
            if (!allow) return allow.error();
            auto deny = optional_text_list(item, "deny", name);
            if (!deny) return deny.error();
            permission.commands_allowed = std::move(*allow);
            permission.commands_denied = std::move(*deny);
            // A missing scope_allow leaves the member unset; an empty list sets it, though
            // collect() then has no values to file.
            if (auto scope = item.find("scope_allow"); scope != item.end()) {
                if (!scope->is_array()) return Error(name + ".extra scope_allow must be a list");
                permission.scope_allow = std::vector<Json>(scope->begin(), scope->end());
            }
            if (auto scope = item.find("scope_deny"); scope != item.end()) {
                if (!scope->is_array()) return Error(name + ".extra scope_deny must be a list");
                permission.scope_deny = std::vector<Json>(scope->begin(), scope->end());
            }
            KOVA_TRY(add_permission(manifest, std::move(permission)));
        }
    }

    // The member names are kept as written; collect() resolves them relative to this manifest.
    // Without "default" the set is empty and grants nothing.
    auto defaults = optional_text_list(data, "default", name);
    if (!defaults) return defaults.error();
    manifest.default_set = PermissionSet{"default", "", std::move(*defaults)};
    return manifest;
}

}  // namespace

Result<PermissionCatalogue> parse_permission_catalogue(std::string_view text) {
    auto parsed = json::parse_strict(text);
    if (!parsed) return Error("permission catalogue: " + parsed.error().message);
    const Json& root = *parsed;
    // The tests run left to right, so "manifests" is indexed only after it is known to exist.
    if (!root.is_object() || !root.contains("manifests") || !root["manifests"].is_object())
        return Error("permission catalogue: no manifests");
    PermissionCatalogue catalogue;
    for (const auto& [name, data] : root["manifests"].items()) {
        auto manifest = parse_manifest(name, data);
        if (!manifest) return Error("permission catalogue: " + manifest.error().message);
        catalogue.emplace(name, std::move(*manifest));
    }
    return catalogue;
}

Result<Capability> parse_capability(std::string_view text) {
    auto parsed = json::parse_strict(text);
    if (!parsed) return Error("capability: " + parsed.error().message);
    const Json& root = *parsed;
    if (!root.is_object() || !root.contains("identifier") || !root["identifier"].is_string())
        return Error("capability: no identifier");
    Capability capability;
    capability.identifier = root["identifier"].get<std::string>();
    const std::string where = "capability " + capability.identifier;
    // The lists may be left out. A capability with neither windows nor webviews still resolves,
    // but its rows match no caller.
    auto windows = optional_text_list(root, "windows", where);
    if (!windows) return windows.error();
    auto webviews = optional_text_list(root, "webviews", where);
    if (!webviews) return webviews.error();
    auto permissions = optional_text_list(root, "permissions", where);
    if (!permissions) return permissions.error();
    capability.windows = std::move(*windows);
    capability.webviews = std::move(*webviews);
    capability.permissions = std::move(*permissions);
    return capability;
}

std::string service_name(std::string_view manifest) {
    constexpr std::string_view core_prefix = "core:";
    // "core:window" becomes "window", so its commands get keys like "plugin:window|close"; names
    // without the prefix stay as they are. Manifests "core:window" and "window" would therefore
    // share their keys.
    if (manifest.substr(0, core_prefix.size()) == core_prefix) manifest.remove_prefix(core_prefix.size());
    return std::string(manifest);
}

}  // namespace kova_desktop::config
