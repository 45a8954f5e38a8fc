/*
 * Gathers the constants, the asset table and the resolved access check into one
 * ApplicationContext, and derives the page policy and the asset scope from a SecurityConfig. The
 * first part that fails ends the build-up with its error.
 */
#include "config/application_context.hpp"

namespace kova_desktop::config {

assets::PagePolicy page_policy(const SecurityConfig& security) {
    assets::PagePolicy policy;
    // Without directives the field keeps its default and is not overwritten with an empty policy.
    if (!security.csp_directives.empty()) policy.content_security_policy = security.csp();
    policy.may_change_script_src = security.may_change_script_src;
    policy.may_change_style_src = security.may_change_style_src;
    return policy;
}

assets::AssetScope asset_scope(const SecurityConfig& security, const std::filesystem::path& data_dir) {
    return assets::AssetScope(security.asset_scope, data_dir.string());
}

Result<ApplicationContext> generated_context(const assets::AssetTable& table) {
    auto config = builtin_app_config();
    if (!config) return config.error();
    assets::AssetProvider provider(table);
    auto package = builtin_package_info();
    if (!package) return package.error();
    auto access = builtin_access_control();
    if (!access) return access.error();
    // The values follow the member order of ApplicationContext; the two nullopt entries are
    // app_icon and tray_icon.
    return ApplicationContext{std::move(*config),
                              std::move(provider),
                              default_window_icon(),
                              std::nullopt,
                              std::nullopt,
                              std::move(*package),
                              PageToCore::direct,
                              std::move(*access),
                              {}};
}

}  // namespace kova_desktop::config
