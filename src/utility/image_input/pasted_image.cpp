/*
 * Turns a pasted data URL into a clipboard image and files it in the clipboard store. Decoding
 * touches no store, so callers can finish it before taking the lock that storing needs.
 */
#include "utility/image_input/pasted_image.hpp"

#include "core/base64.hpp"
#include "utility/text/sha256_hex.hpp"

namespace kova_desktop::utility::image_input {
namespace {

constexpr std::string_view kHeaderStart = "data:image/";
constexpr std::string_view kHeaderEnd = ";base64";

bool base64_image_header(std::string_view data_url, std::size_t comma) {
    // A comma before position 11 would cut into "data:image/" itself. The subtype between the two
    // fixed parts is not checked here.
    if (comma == std::string_view::npos || comma < 11 || comma > 100) return false;
    const std::string_view header = data_url.substr(0, comma);
    return header.starts_with(kHeaderStart) && header.ends_with(kHeaderEnd);
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

Result<ClipboardImage> decode_pasted_image(std::string_view data_url) {
    // A picture of 20,971,520 bytes encodes to 27,962,028 characters, which leaves 100 for the
    // header and comma.
    if (data_url.size() > kMaxDataUrlBytes) return Error("Images must be no larger than 20 MiB");
    const std::size_t comma = data_url.find(',');
    if (!base64_image_header(data_url, comma)) return Error("Paste an image copied from a screenshot or image app");
    auto bytes = decode_base64_strict(data_url.substr(comma + 1));
    if (!bytes) return Error("The pasted image could not be read");
    // Checked again after decoding, since a short header leaves room for slightly more than 20
    // MiB.
    if (bytes->empty() || bytes->size() > kMaxPastedImageBytes)
        return Error("Images must be nonempty and no larger than 20 MiB");
    return decode_clipboard_image(*bytes);
}

Result<ClipboardEntry> store_pasted_image(store::Connection& db, const std::filesystem::path& clipboard_folder,
                                          const ClipboardImage& image) {
    // Has to match the id that save_clipboard_entry gives the same PNG bytes, or the read below
    // would miss the entry.
    const std::string id = "image_" + sha256_hex(image.png);
    KOVA_TRY(save_clipboard_entry(db, clipboard_folder, "image", bytes_of(image.png), std::nullopt,
                                  ImageSize{image.width, image.height}, std::string("Zazuv AR paste")));
    return get_clipboard_entry(db, id);
}

}  // namespace kova_desktop::utility::image_input
