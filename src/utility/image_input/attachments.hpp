#pragma once
// Clipboard image entries turned into the compact JPEG attachments a chat
// request carries: fitted into 1024 × 1024 and at most 512 KiB.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility::image_input {

inline constexpr std::size_t kMaxAttachmentContextBytes = 96'000;

// {"data": Base64 of the JPEG, "mimeType": "image/jpeg"}. Holds the store
// lock only while the entry is read.
Result<nlohmann::json> attach_clipboard_image(App& app, std::string_view entry_id);

// One attachment per id, in order; the first failure is the answer.
Result<std::vector<nlohmann::json>> prepare_chat_images(App& app, const std::vector<std::string>& image_ids);

Status check_attachment_context(const std::optional<std::string>& context);

// What a local model receives for one attachment, and the small preview kept
// with the local turn.
struct LocalImagePart {
    nlohmann::json part;  // {"image_url":{"url":"data:image/jpeg;base64,…"},"type":"image_url"}
    std::string preview;  // "data:image/jpeg;base64,…" of a JPEG fitted in 160 × 160
};

// Fails with "Invalid local image attachment" or "Could not save local image preview".
Result<LocalImagePart> local_image_content_part(const nlohmann::json& attachment);

}  // namespace kova_desktop::utility::image_input
