#pragma once
// Everything fixed at build time that the shell starts with: the
// configuration, the embedded front end, the access check for service
// commands, the package information and the default window icon. Made once
// per process by generated_context (on start-up's large-stack thread).

#include <optional>
#include <string>
#include <vector>

#include <filesystem>

#include "assets/asset_scheme.hpp"
#include "assets/asset_table.hpp"
#include "assets/page_scheme.hpp"
#include "config/access_control.hpp"
#include "config/app_config.hpp"
#include "config/window_icon.hpp"

namespace kova_desktop::config {

enum class PageToCore { direct };

struct ApplicationContext {
    AppConfig config;
    assets::AssetProvider assets;
    WindowIcon default_window_icon;
    std::optional<WindowIcon> app_icon;    // none
    std::optional<WindowIcon> tray_icon;   // none: the status item draws its own
    PackageInfo package_info;
    PageToCore page_to_core = PageToCore::direct;
    AccessControl access;
    std::vector<std::string> global_page_scripts;  // none
};

// What the page scheme needs of the configuration: the policy and whether
// the shell may extend it.
assets::PagePolicy page_policy(const SecurityConfig& security);

// The asset scheme's scope with "$APPDATA" standing for `data_dir`.
assets::AssetScope asset_scope(const SecurityConfig& security, const std::filesystem::path& data_dir);

// Builds the context from the constants and a copy of the given asset
// table. Fails only on a defect of the build (a version, address, key or
// permission datum that does not parse).
Result<ApplicationContext> generated_context(const assets::AssetTable& assets);

}  // namespace kova_desktop::config
