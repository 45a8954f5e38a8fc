/*
 * Pins the settings built into the program and the helpers that read them. The built-in
 * configuration is loaded and compared field by field, partly against build constants, so those
 * checks follow the build. Version and address parsing are tested on their own with good and bad
 * text. The context tests then show configuration, access rules and page assets joined in one
 * object, and the settings for serving pages derived from the configuration. The last test samples
 * single pixels of the default window icon.
 */
#include "config/app_config.hpp"

#include <gtest/gtest.h>

#include "config/application_context.hpp"
#include "config/semver.hpp"
#include "core/build_settings.hpp"

namespace kova_desktop::config {
namespace {

AppConfig config() {
    auto result = builtin_app_config();
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
    return std::move(result).value();
}

TEST(AppConfig, IdentityAndTheHiddenMainWindow) {
    auto c = config();
    EXPECT_EQ(c.product_name, "Kova");
    EXPECT_EQ(c.version, "0.1.1-beta.41");
    EXPECT_EQ(c.identifier, build::kIdentifier);
    // The line above would still hold if the constant changed, since both sides would change
    // together; the length gives a check that does not depend on it.
    EXPECT_EQ(c.identifier.size(), 15u);
    ASSERT_EQ(c.windows.size(), 1u);
    const auto* main = c.window("main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->url, "index.html");
    EXPECT_EQ(main->title, "Kova");
    EXPECT_EQ(main->width, 1040);
    EXPECT_EQ(main->height, 760);
    EXPECT_EQ(main->min_width, 800);
    EXPECT_EQ(main->min_height, 640);
    // The main window is marked for creation but starts hidden, so something must show it later.
    EXPECT_FALSE(main->visible);
    EXPECT_TRUE(main->create);
    EXPECT_FALSE(main->zoom_hotkeys_enabled);
    EXPECT_FALSE(main->x.has_value());
    EXPECT_EQ(main->background_color, (Rgba{0x18, 0x15, 0x1d, 0xff}));
}

TEST(AppConfig, PolicyScopeAndAddresses) {
    auto c = config();
    // The media address is built from the build's origin and must end in a slash to match the
    // policy, where it closes both media-src and img-src.
    const std::string media = std::string(build::kMediaOrigin) + "/release/desktop/";
    EXPECT_EQ(c.security.csp(),
              "default-src 'self'; frame-src kova-widget:; frame-ancestors 'self'; "
              "connect-src 'self' ipc: http://ipc.localhost; style-src 'self' 'unsafe-inline'; font-src 'self' data:; media-src 'self' " + media +
                  "; img-src 'self' data: blob: asset: http://asset.localhost " + media);
    EXPECT_FALSE(c.security.dev_csp.has_value());
    EXPECT_TRUE(c.security.may_change_script_src);
    EXPECT_TRUE(c.security.may_change_style_src);
    // $APPDATA is still a placeholder here; asset_scope replaces it with a real directory when the
    // scope is built.
    EXPECT_EQ(c.security.asset_scope,
              (std::vector<std::string>{"$APPDATA/utilities/clipboard/**", "$APPDATA/utilities/appshots/**"}));
    EXPECT_EQ(c.build.dev_url.text(), "http://127.0.0.1:1421/");
    EXPECT_EQ(c.build.dev_url.port, 1421);
    EXPECT_EQ(c.bundle.external_bins,
              (std::vector<std::string>{"binaries/agent-desktop", "binaries/agent-desktop-macos-helper"}));
}

TEST(AppConfig, UpdaterSettingsKeepTheirKeyOrder) {
    auto c = config();
    const auto& updater = c.plugins.at("updater");
    std::vector<std::string> keys;
    for (const auto& [key, value] : updater.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"endpoints", "pubkey", "requireSignedVersion"}));
    // The whole array is compared, so a second endpoint would fail the test as surely as a wrong
    // one.
    EXPECT_EQ(updater["endpoints"], nlohmann::ordered_json::array(
                                        {std::string(build::kServiceOrigin) + "/downloads/desktop/update.json"}));
    EXPECT_EQ(updater["requireSignedVersion"], true);
    EXPECT_EQ(updater["pubkey"], build::kUpdaterPublicKey);
}

TEST(SemVer, PreReleasesOrderBeforeTheirRelease) {
    auto parse = [](const char* text) {
        auto v = SemVer::parse(text);
        EXPECT_TRUE(v.ok()) << text;
        return std::move(v).value();
    };
    auto installed = parse("0.1.1-beta.41");
    EXPECT_EQ(installed.major, 0u);
    EXPECT_EQ(installed.minor, 1u);
    EXPECT_EQ(installed.patch, 1u);
    EXPECT_EQ(installed.pre, (std::vector<std::string>{"beta", "41"}));
    EXPECT_TRUE(installed.build.empty());
    // A pre-release sorts below the release with the same three numbers.
    EXPECT_LT(installed, parse("0.1.1"));
    EXPECT_GT(installed, parse("0.1.1-beta.40"));
    // Numeric parts compare as numbers: 41 is above 9, although as text "41" would come first.
    EXPECT_GT(installed, parse("0.1.1-beta.9"));
    EXPECT_GT(installed, parse("0.1.1-alpha.99"));
    // When all shared parts are equal, the version with more parts is higher, so beta.41 is above
    // beta and below beta.41.1.
    EXPECT_GT(installed, parse("0.1.1-beta"));
    EXPECT_LT(installed, parse("0.1.1-beta.41.1"));
    // A numeric part ranks below one with letters, so 41 comes before rc.
    EXPECT_LT(installed, parse("0.1.1-beta.rc"));
    EXPECT_GT(installed, parse("0.1.0"));
    // Build metadata plays no part in comparison, yet text() still writes it back.
    EXPECT_EQ(parse("1.2.3+build.5"), parse("1.2.3"));
    EXPECT_EQ(parse("1.2.3-rc.1+x").text(), "1.2.3-rc.1+x");
    // Among the refused forms are leading zeros, as in "01.2.3" and "1.2.3-01", and empty parts,
    // as in "1.2.3-beta..1" or after a bare "-" or "+".
    for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-beta..1", "1.2.3-01", "a.b.c",
                            "1.2.3+", "1.2.-3"})
        EXPECT_FALSE(SemVer::parse(bad).ok()) << bad;
}

TEST(HttpAddress, ParsesOnlyHttpAddresses) {
    auto ok = HttpAddress::parse("https://media.example:8443/release/");
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok->host, "media.example");
    EXPECT_EQ(ok->port, 8443);
    EXPECT_EQ(ok->path, "/release/");
    // Refused are another scheme, a missing scheme or host, ports outside 1 to 65535, a user name
    // and a space in the host.
    for (const char* bad : {"ftp://x/", "http://", "http://:80/", "http://a:0/", "http://a:99999/", "http://u@a/",
                            "127.0.0.1:1421", "http://a b/"})
        EXPECT_FALSE(HttpAddress::parse(bad).ok()) << bad;
}

TEST(ApplicationContext, IsCompleteFromConstantsAndTheAssetTable) {
    assets::AssetTable table;
    // The hash value is left empty because only the presence of the key is checked, to show that
    // the caller's table reaches the context.
    table.page_hashes["/index.html"] = {};
    auto context = generated_context(table);
    ASSERT_TRUE(context.ok()) << context.error().message;
    EXPECT_EQ(context->package_info.name, "Kova");
    EXPECT_EQ(context->package_info.package_name, "kova-desktop");
    EXPECT_EQ(context->package_info.version.text(), "0.1.1-beta.41");
    EXPECT_TRUE(context->package_info.authors.empty());
    EXPECT_EQ(context->config.window("main")->min_width, 800);
    EXPECT_TRUE(context->access.check("plugin:window|close", "main", PageOrigin::application()).ok());
    EXPECT_FALSE(context->access.check("plugin:window|close", "workspace", PageOrigin::application()).ok());
    EXPECT_EQ(context->assets.table().page_hashes.count("/index.html"), 1u);
    EXPECT_FALSE(context->app_icon.has_value());
    EXPECT_FALSE(context->tray_icon.has_value());
    EXPECT_TRUE(context->global_page_scripts.empty());
}

TEST(ApplicationContext, ServingSettingsComeFromTheConfiguration) {
    auto c = config();
    auto policy = page_policy(c.security);
    EXPECT_EQ(policy.content_security_policy, c.security.csp());
    EXPECT_TRUE(policy.may_change_script_src);
    auto scope = asset_scope(c.security, "/home/u/.local/share/com.kova.native");
    EXPECT_TRUE(scope.allows("/home/u/.local/share/com.kova.native/utilities/clipboard/thumbs/a.png"));
    EXPECT_TRUE(scope.allows("/home/u/.local/share/com.kova.native/utilities/appshots/b.png"));
    EXPECT_FALSE(scope.allows("/home/u/.local/share/com.kova.native/utilities/store.sqlite"));
}

TEST(WindowIcon, TransparentCornersAndAnOpaqueCentre) {
    auto icon = default_window_icon();
    ASSERT_EQ(icon.width, 512u);
    ASSERT_EQ(icon.height, 512u);
    ASSERT_EQ(icon.rgba.size(), 1048576u);
    // Pixels are stored row by row with four bytes each, alpha last. For x = 47, y = 256 the index
    // is (256 * 512 + 47) * 4 + 3 = 524,479.
    auto alpha = [&](std::uint32_t x, std::uint32_t y) { return icon.rgba[(y * 512 + x) * 4 + 3]; };
    // Besides the corners, these points lie just outside the shape. Column 47 is clear and 48
    // opaque; row 472 is clear and 471 opaque. Column 464 is already clear, so the shape reaches
    // further down than to the right, and x and y limits cannot be swapped.
    for (auto [x, y] : {std::pair{0u, 0u}, {511u, 0u}, {0u, 511u}, {511u, 511u}, {47u, 256u}, {256u, 47u},
                        {464u, 256u}, {256u, 472u}})
        EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
    EXPECT_EQ(alpha(256, 256), 0xff);
    EXPECT_EQ(alpha(48, 256), 0xff);
    EXPECT_EQ(alpha(256, 471), 0xff);
    EXPECT_EQ(default_window_icon().rgba.data(), icon.rgba.data());  // one copy of the pixels
}

}  // namespace
}  // namespace kova_desktop::config
