#include "config/application_context.hpp"

namespace kova_desktop::config {

Result<ApplicationContext> generated_context(const assets::AssetTable& table) {
    auto config = builtin_app_config();
    if (!config) return config.error();
    assets::AssetProvider provider(table);
    auto package = builtin_package_info();
    if (!package) return package.error();
    auto access = builtin_access_control();
    if (!access) return access.error();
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
