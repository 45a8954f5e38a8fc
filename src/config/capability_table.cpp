/*
 * Flattens capabilities into rows per command key and answers whether a call is admitted.
 * resolve_capabilities follows a capability's permission names through nested sets into one
 * Collected, then turns its keys into allowed and denied rows that carry the capability's window
 * patterns. At call time check_service_command asks allowed_grants, which looks at denied rows
 * before allowed ones. Resolving has to come first; the lookups take the table as const and do not
 * change it.
 */
#include "config/capability_table.hpp"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

namespace kova_desktop::config {
namespace {

bool glob(std::string_view pattern, std::string_view text) {
    // Iterative matcher with one backtrack point: linear in practice and
    // never recursive.
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    // Example: pattern "a*c" on "abcc". After "a" the star is noted and takes nothing; "b" is not
    // "c", so the star takes "b". The first "c" then matches but leaves text over, so the star
    // takes that too and the last "c" ends the match.
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

struct Reference {
    std::string manifest;
    std::string identifier;
};

// Splits at the last colon because a manifest name may hold one itself: "core:window:allow-close"
// gives manifest "core:window" and identifier "allow-close". A name without a colon belongs to the
// manifest it is written in.
Reference split_reference(std::string_view name, std::string_view own_manifest) {
    auto colon = name.rfind(':');
    if (colon == std::string_view::npos) return {std::string(own_manifest), std::string(name)};
    return {std::string(name.substr(0, colon)), std::string(name.substr(colon + 1))};
}

struct Collected {
    // command key -> scope values contributed by the permission that granted it
    std::set<std::string> allowed;
    std::set<std::string> denied;
    std::map<std::string, std::vector<nlohmann::json>> scopes;  // manifest -> values
};

Status collect(const PermissionCatalogue& catalogue, const Reference& ref, Collected& out, int depth) {
    // Sets may name each other in a circle; the limit turns that into an error instead of endless
    // recursion. Depths 0 to 16 pass.
    if (depth > 16) return Error("permission sets nest too deeply at " + ref.manifest + ":" + ref.identifier);
    auto manifest = catalogue.find(ref.manifest);
    if (manifest == catalogue.end()) return Error("unknown permission manifest " + ref.manifest);
    const PermissionManifest& m = manifest->second;

    const PermissionSet* set = nullptr;
    // Sets are looked up before permissions, so a set hides a permission of the same identifier,
    // and "default" means the manifest's default set.
    if (ref.identifier == "default") {
        set = &m.default_set;
    } else if (auto found = m.sets.find(ref.identifier); found != m.sets.end()) {
        set = &found->second;
    }
    if (set) {
        for (const auto& member : set->permissions)
            KOVA_TRY(collect(catalogue, split_reference(member, m.name), out, depth + 1));
        return {};
    }

    auto permission = m.permissions.find(ref.identifier);
    if (permission == m.permissions.end())
        return Error("unknown permission " + ref.manifest + ":" + ref.identifier);
    const Permission& p = permission->second;
    for (const auto& command : p.commands_allowed) out.allowed.insert(command_key(m.name, command));
    for (const auto& command : p.commands_denied) out.denied.insert(command_key(m.name, command));
    // Values are filed by manifest and not by command, so they are shared by the capability's
    // other commands of that manifest.
    if (p.scope_allow)
        for (const auto& value : *p.scope_allow) out.scopes[m.name].push_back(value);
    return {};
}

Result<std::vector<WindowPattern>> compile_all(const std::vector<std::string>& texts) {
    // unique drops only neighbouring duplicates, hence the sort. The changed order does no harm,
    // since one matching pattern is enough.
    std::vector<std::string> sorted = texts;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<WindowPattern> out;
    for (const auto& text : sorted) {
        auto pattern = WindowPattern::compile(text);
        if (!pattern) return pattern.error();
        out.push_back(std::move(*pattern));
    }
    return out;
}

bool key_manifest_is(std::string_view key, std::string_view manifest) {
    // The closing "|" keeps a service from matching a longer name: "plugin:win|" is no prefix of
    // "plugin:window|close".
    std::string prefix = "plugin:" + service_name(manifest) + "|";
    return key.substr(0, prefix.size()) == prefix;
}

}  // namespace

Result<WindowPattern> WindowPattern::compile(std::string_view pattern) {
    if (pattern.empty()) return Error("empty window pattern");
    for (char c : pattern) {
        if (c == '[' || c == ']' || c == '{' || c == '}' || c == '\\')
            return Error("window pattern \"" + std::string(pattern) + "\" uses unsupported glob syntax");
    }
    return WindowPattern(std::string(pattern));
}

bool WindowPattern::matches(std::string_view label) const { return glob(text_, label); }

bool CapabilityGrant::matches(std::string_view window_label, std::string_view webview_label,
                              const PageOrigin& origin) const {
    // Local rows serve local pages and remote rows remote ones. Rows from resolve_capabilities
    // keep local = true, so a remote page matches none of them. After that, one webview or window
    // pattern suffices; with both lists empty nothing matches.
    if (local != origin.local) return false;
    if (!local && !(remote_url && remote_url->matches(origin.url))) return false;
    for (const auto& pattern : webviews)
        if (pattern.matches(webview_label)) return true;
    for (const auto& pattern : windows)
        if (pattern.matches(window_label)) return true;
    return false;
}

std::string command_key(std::string_view manifest, std::string_view command) {
    return "plugin:" + service_name(manifest) + "|" + std::string(command);
}

Result<CapabilityTable> resolve_capabilities(const PermissionCatalogue& catalogue,
                                             const std::vector<Capability>& capabilities) {
    CapabilityTable table;
    for (const auto& capability : capabilities) {
        Collected collected;
        for (const auto& name : capability.permissions) {
            auto colon = name.rfind(':');
            if (colon == std::string::npos)
                return Error("capability " + capability.identifier + ": permission \"" + name + "\" names no manifest");
            KOVA_TRY(collect(catalogue, split_reference(name, ""), collected, 0));
        }
        auto windows = compile_all(capability.windows);
        if (!windows) return windows.error();
        auto webviews = compile_all(capability.webviews);
        if (!webviews) return webviews.error();

        for (auto& [manifest, values] : collected.scopes)
            table.command_scopes[capability.identifier + ":" + manifest] = values;

        auto row_for = [&](const std::string& key) {
            CapabilityGrant grant;
            grant.windows = *windows;
            grant.webviews = *webviews;
            // The scope is set when the key's manifest contributed values; otherwise it stays
            // empty and the row refers to no entry in command_scopes.
            for (const auto& [manifest, values] : collected.scopes)
                if (key_manifest_is(key, manifest)) grant.scope = capability.identifier + ":" + manifest;
            return grant;
        };
        for (const auto& key : collected.allowed) table.allowed[key].push_back(row_for(key));
        for (const auto& key : collected.denied) table.denied[key].push_back(row_for(key));
    }
    return table;
}

std::optional<std::vector<const CapabilityGrant*>> allowed_grants(const CapabilityTable& table, std::string_view key,
                                                                  std::string_view window_label,
                                                                  std::string_view webview_label,
                                                                  const PageOrigin& origin) {
    // One matching denied row refuses the call, whichever capability it comes from and however
    // many allowed rows match.
    if (auto denied = table.denied.find(key); denied != table.denied.end()) {
        for (const auto& row : denied->second)
            if (row.matches(window_label, webview_label, origin)) return std::nullopt;
    }
    auto allowed = table.allowed.find(key);
    if (allowed == table.allowed.end()) return std::nullopt;
    // The pointers lead into the table's rows and are valid as long as the table exists and is
    // left unchanged.
    std::vector<const CapabilityGrant*> kept;
    for (const auto& row : allowed->second)
        if (row.matches(window_label, webview_label, origin)) kept.push_back(&row);
    // Nothing is returned in place of an empty list, because check_service_command tests just
    // whether the optional holds a value.
    if (kept.empty()) return std::nullopt;
    return kept;
}

std::string not_allowed_message(std::string_view key) {
    return "Command " + std::string(key) + " not allowed by ACL";
}

Status check_service_command(const CapabilityTable& table, std::string_view key, std::string_view window_label,
                             std::string_view webview_label, const PageOrigin& origin) {
    if (allowed_grants(table, key, window_label, webview_label, origin)) return {};
    return Error(not_allowed_message(key));
}

}  // namespace kova_desktop::config
