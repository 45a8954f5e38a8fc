#pragma once
// The shell's access check for service commands: the resolved table with
// the catalogue it came from.

#include <string_view>

#include "config/capability_table.hpp"
#include "config/permission_catalogue.hpp"

namespace kova_desktop::config {

struct AccessControl {
    PermissionCatalogue catalogue;
    CapabilityTable table;

    // Ok, or "Command <key> not allowed by ACL". Applies to keys that begin
    // with "plugin:"; the application's own commands are not governed here.
    Status check(std::string_view key, std::string_view window_label, const PageOrigin& origin) const {
        return check_service_command(table, key, window_label, window_label, origin);
    }
};

// Reads the built-in catalogue and grants and resolves them. Fails only on a
// defect of the built-in data.
Result<AccessControl> builtin_access_control();

}  // namespace kova_desktop::config
