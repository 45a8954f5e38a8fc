/*
 * Parses the built-in permission catalogue first, then the built-in capability texts, and resolves
 * both into one table. The first error ends the work, so a caller gets a complete AccessControl or
 * an error.
 */
#include "config/access_control.hpp"

namespace kova_desktop::config {

Result<AccessControl> builtin_access_control() {
    auto catalogue = parse_permission_catalogue(builtin_catalogue_text());
    if (!catalogue) return catalogue.error();
    std::vector<Capability> capabilities;
    for (auto text : builtin_capability_texts()) {
        auto capability = parse_capability(text);
        if (!capability) return capability.error();
        capabilities.push_back(std::move(*capability));
    }
    auto table = resolve_capabilities(*catalogue, capabilities);
    if (!table) return table.error();
    return AccessControl{std::move(*catalogue), std::move(*table)};
}

}  // namespace kova_desktop::config
