#pragma once
// Images pasted into the chat box arrive as data URLs. They are checked and
// decoded here, and stored as clipboard image entries so that a message can
// refer to them by the entry's id.

#include <filesystem>
#include <string_view>

#include "core/result.hpp"
#include "utility/clipboard/capture_store.hpp"
#include "utility/clipboard/history.hpp"

namespace kova_desktop::utility::image_input {

inline constexpr std::size_t kMaxDataUrlBytes = 27'962'128;
inline constexpr std::size_t kMaxPastedImageBytes = 20'971'520;

// The data URL's limits in order, then the bytes decoded as PNG, JPEG or
// TIFF and re-encoded as PNG.
Result<ClipboardImage> decode_pasted_image(std::string_view data_url);

// Stored (or, for the same picture, touched) as the entry "image_" + the
// SHA-256 of the PNG; the caller holds the store lock.
Result<ClipboardEntry> store_pasted_image(store::Connection& db, const std::filesystem::path& clipboard_folder,
                                          const ClipboardImage& image);

}  // namespace kova_desktop::utility::image_input
