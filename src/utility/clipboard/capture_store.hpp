#pragma once
// Storing what the watcher captured, on the blocking pool, and telling the
// windows: `utility-clipboard-changed`, or `utility-capture-error` with the
// failure's text.

#include <cstdint>
#include <span>
#include <string>

#include "core/result.hpp"
#include "utility/clipboard/pasteboard_reader.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility {

struct ClipboardImage {
    std::string png;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// PNG, JPEG or TIFF bytes (at most 20 MiB) decoded within 16,384 pixels a side and
// 128 MiB of pixels, and encoded as PNG.
Result<ClipboardImage> decode_clipboard_image(std::span<const std::uint8_t> bytes);

// Drops the snapshot when the launcher was switched off or capture paused
// since it was read.
void store_captured_clipboard(App& app, PasteboardSnapshot snapshot);

}  // namespace kova_desktop::utility
