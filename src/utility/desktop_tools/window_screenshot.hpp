#pragma once
// A picture of a chosen window for the model: the helper writes a PNG into
// a private folder of the session, which becomes a small JPEG (at most
// 184,320 bytes) as Base64 text. The folder never outlives the screenshot.

#include <filesystem>
#include <string>

#include "core/result.hpp"
#include "utility/desktop_tools/desktop_windows.hpp"

namespace kova_desktop::utility::desktop_tools {

inline constexpr std::size_t kMaxScreenshotJpegBytes = 184320;

Result<std::string> capture_window_screenshot(const DesktopSession& session, const DesktopWindow& window,
                                              const Interruption& interruption = {});

// Owns `folder` and removes it with everything in it before answering.
Result<std::string> encode_window_screenshot(const std::filesystem::path& folder, const std::filesystem::path& path);

}  // namespace kova_desktop::utility::desktop_tools
