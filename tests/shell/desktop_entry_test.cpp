// The desktop-entry install step: the icon files that the configuration's
// packaging section names land in the icon theme with the desktop entry that
// starts this build.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/app_config.hpp"
#include "support/program.hpp"

namespace kova_desktop {
namespace {

// Width and height from a PNG file's header (0 × 0 when it is no PNG).
std::pair<std::uint32_t, std::uint32_t> png_size(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!in || !std::equal(signature, signature + 8, header)) return {0, 0};
    auto big_endian = [&](int at) {
        return std::uint32_t(header[at]) << 24 | std::uint32_t(header[at + 1]) << 16 |
               std::uint32_t(header[at + 2]) << 8 | header[at + 3];
    };
    return {big_endian(16), big_endian(20)};
}

TEST(DesktopEntry, InstallsTheIconsAndAnEntryForThisBuild) {
    // The build wrote every icon file the configuration names, none for macOS.
    auto config = config::builtin_app_config();
    ASSERT_TRUE(config.ok());
    for (const auto& icon : config->bundle.icons) {
        EXPECT_EQ(std::filesystem::path(icon).extension(), ".png") << icon;
        EXPECT_NE(png_size(std::filesystem::path(KOVA_BINARY_DIR) / icon).first, 0u) << icon;
    }

    auto prefix = std::filesystem::temp_directory_path() / ("kova-desktop-entry-" + std::to_string(::getpid()));
    std::filesystem::remove_all(prefix);
    auto run = testing::run_program(
        {KOVA_CMAKE, "--install", KOVA_BINARY_DIR, "--component", "desktop-entry", "--prefix", prefix.string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    using Size = std::pair<std::uint32_t, std::uint32_t>;
    EXPECT_EQ(png_size(prefix / "icons/hicolor/512x512/apps/kova-desktop.png"), Size(512, 512));
    EXPECT_EQ(png_size(prefix / "icons/hicolor/128x128/apps/kova-desktop.png"), Size(128, 128));

    std::ifstream entry(prefix / "applications/kova-desktop.desktop");
    std::stringstream text;
    text << entry.rdbuf();
    const std::string expected_exec = "\nExec=\"" + (std::filesystem::path(KOVA_BINARY_DIR) / "kova-desktop").string() + "\"\n";
    for (const std::string line : {std::string("[Desktop Entry]\n"), std::string("\nType=Application\n"),
                                   std::string("\nName=Kova\n"), std::string("\nIcon=kova-desktop\n"),
                                   std::string("\nStartupWMClass=kova-desktop\n"), expected_exec})
        EXPECT_NE(text.str().find(line), std::string::npos) << line << "in\n" << text.str();
    std::filesystem::remove_all(prefix);
}

}  // namespace
}  // namespace kova_desktop
