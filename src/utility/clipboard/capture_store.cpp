#include "utility/clipboard/capture_store.hpp"

#include <variant>

#include "main/app.hpp"
#include "native/image_jpeg.hpp"
#include "native/image_png.hpp"
#include "utility/chat/sse_framer.hpp"
#include "utility/clipboard/history.hpp"
#include "utility/clipboard/privacy.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility {
namespace {

constexpr std::size_t kMaxPngBytes = 20'971'520;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Status store_snapshot(UtilityState& state, const PasteboardSnapshot& snapshot) {
    if (snapshot.kind == PasteboardSnapshot::Kind::image) {
        auto image = decode_clipboard_image(bytes_of(snapshot.content));
        if (!image) return std::move(image).error();
        auto db = state.store.lock();
        if (!db) return Error("Clipboard storage lock");
        return save_clipboard_entry(**db, state.clipboard_folder, "image", bytes_of(image->png), std::nullopt,
                                    ImageSize{image->width, image->height}, snapshot.source);
    }
    std::optional<std::string> text;
    if (chat::valid_utf8(snapshot.content)) {
        text = snapshot.content;
    } else if (looks_like_secret(snapshot.content)) {
        // Without a text the store could not check it: bytes that are not
        // UTF-8 are checked here, as they are.
        return {};
    }
    auto db = state.store.lock();
    if (!db) return Error("Clipboard storage lock");
    return save_clipboard_entry(**db, state.clipboard_folder, "text", bytes_of(snapshot.content), text, std::nullopt,
                                snapshot.source);
}

}  // namespace

Result<ClipboardImage> decode_clipboard_image(std::span<const std::uint8_t> bytes) {
    // Only these decoders see outside bytes; GIF, WebP and the rest are refused.
    if (!native::looks_like_png_jpeg_or_tiff(bytes)) return Error("Clipboard image could not be decoded");
    auto converted = native::image_to_png(bytes, {.max_side = 16'384, .max_memory = 128ull * 1024 * 1024});
    if (std::holds_alternative<native::ImageUndecodable>(converted)) return Error("Clipboard image could not be decoded");
    if (auto* failed = std::get_if<native::ImageEncodeFailed>(&converted)) return Error(failed->detail);
    auto& png = std::get<native::PngImage>(converted);
    if (png.png.size() > kMaxPngBytes) return Error("Clipboard image exceeds 20 MiB");
    return ClipboardImage{std::move(png.png), png.width, png.height};
}

void store_captured_clipboard(App& app, PasteboardSnapshot snapshot) {
    auto* state = app.state<UtilityState>();
    if (!state || !state->launcher_enabled.load(std::memory_order_relaxed) ||
        state->capture_paused.load(std::memory_order_relaxed))
        return;
    Status stored = store_snapshot(*state, snapshot);
    if (stored)
        app.events().emit_all("utility-clipboard-changed", nullptr);
    else
        app.events().emit_all("utility-capture-error", stored.error().message);
}

}  // namespace kova_desktop::utility
