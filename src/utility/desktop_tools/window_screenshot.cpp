/*
 * Turns one window into Base64 JPEG text. capture_window_screenshot makes a fresh folder in the
 * session directory, has the sidecar write window.png there, and passes both paths to
 * encode_window_screenshot, which reads the file within a byte limit, converts it and deletes the
 * folder. The duty to delete moves along: capture has it while its own steps can fail, and gives
 * it up with the call to the encoder.
 */
#include "utility/desktop_tools/window_screenshot.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <array>
#include <system_error>
#include <vector>

#include "core/base64.hpp"
#include "core/unique_fd.hpp"
#include "native/image_jpeg_steps.hpp"

namespace kova_desktop::utility::desktop_tools {
namespace {

constexpr std::uint64_t kMaxFileBytes = 33554432;
constexpr native::ImageLimits kDecodeLimits{16384, 167772160};
constexpr std::array<native::JpegSizeStep, 4> kSteps{{{72, 1280}, {60, 960}, {48, 640}, {35, 480}}};

// Deletes the folder on every way out of the scope that holds it. Errors are dropped because a
// destructor cannot report them. Copying is disabled so that one folder has one remover.
class FolderRemoval {
public:
    explicit FolderRemoval(std::filesystem::path folder) : folder_(std::move(folder)) {}
    ~FolderRemoval() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    FolderRemoval(const FolderRemoval&) = delete;
    FolderRemoval& operator=(const FolderRemoval&) = delete;

private:
    std::filesystem::path folder_;
};

bool valid_utf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many continuation bytes must follow, and 99 marks a byte that
        // cannot start a character. For example, 0xE2 shifted right by 4 is 0xE, so two more bytes
        // are needed.
        std::size_t extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 99;
        if (extra == 99 || i + extra >= text.size() + (extra == 0 ? 1 : 0)) return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

Result<std::string> encode_window_screenshot(const std::filesystem::path& folder, const std::filesystem::path& path) {
    // Set up before the first check, so the early error returns below delete the folder as well.
    FolderRemoval removal(folder);
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0) return Error("Window screenshot was unavailable.");
    // lstat does not follow a link, so a link in place of the picture is refused here, and
    // O_NOFOLLOW refuses one that appears before the open.
    if (!S_ISREG(facts.st_mode) || static_cast<std::uint64_t>(facts.st_size) > kMaxFileBytes)
        return Error("Window screenshot exceeds the image limit.");
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file) return Error("Cannot read window screenshot.");
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(facts.st_size));
    std::uint8_t chunk[65536];
    while (true) {
        ssize_t n = ::read(file.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error("Invalid screenshot format.");
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
        // Checked again while reading because the file may have grown since its size was taken.
        if (bytes.size() > kMaxFileBytes) return Error("Window screenshot exceeds the image limit.");
    }
    auto fit = native::image_to_stepped_jpeg(bytes, kDecodeLimits, kSteps, kMaxScreenshotJpegBytes);
    if (auto* image = std::get_if<native::SteppedJpeg>(&fit)) return encode_base64(image->jpeg);
    if (std::holds_alternative<native::ImageUndecodable>(fit)) return Error("Cannot decode window screenshot.");
    if (std::holds_alternative<native::SteppedJpegTooLarge>(fit)) return Error("Window screenshot exceeds the image limit.");
    return Error("Cannot prepare window screenshot.");
}

Result<std::string> capture_window_screenshot(const DesktopSession& session, const DesktopWindow& window,
                                              const Interruption& interruption) {
    // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
    // afterwards.
    std::string pattern = (session.directory() / "shot-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return Error("Cannot create a private screenshot.");
    const std::filesystem::path folder(pattern);
    const std::filesystem::path path = folder / "window.png";
    if (!valid_utf8(path.string())) {
        FolderRemoval removal(folder);
        return Error("Invalid screenshot path.");
    }
    auto taken = call_sidecar(session,
                              {"screenshot", "--app", window.app, "--window-id", window.window_id, "--", path.string()},
                              interruption);
    if (!taken) {
        FolderRemoval removal(folder);
        return std::move(taken).error();
    }
    return encode_window_screenshot(folder, path);
}

}  // namespace kova_desktop::utility::desktop_tools
