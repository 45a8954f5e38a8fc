/*
 * Moves pictures from the clipboard store into chat requests. An entry id leads to an image file,
 * whose bytes are re-encoded as a bounded JPEG and wrapped as Base64 in a JSON attachment. For a
 * local model that JSON is read back, checked to hold a JPEG and turned into a message part plus a
 * small preview. Failures travel back as sentences in the result.
 */
#include "utility/image_input/attachments.hpp"

#include <fstream>
#include <iterator>
#include <variant>

#include "core/base64.hpp"
#include "main/app.hpp"
#include "native/image_jpeg.hpp"
#include "utility/clipboard/history.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::image_input {
namespace {

constexpr std::size_t kMaxAttachmentJpegBytes = 524'288;
constexpr std::uint32_t kAttachmentBox = 1024;

// Gives nullopt when the file cannot be opened; an empty file gives an empty string and goes on to
// the decoder.
std::optional<std::string> read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

Result<nlohmann::json> attach_clipboard_image(App& app, std::string_view entry_id) {
    ClipboardEntry entry;
    {
        // This scope releases the store lock before the file is read and converted, so that slow
        // work does not hold up other users of the store. The entry is declared outside because
        // its path is needed afterwards.
        auto* state = app.state<UtilityState>();
        if (!state) return Error("Utility storage lock");
        auto db = state->store.lock();
        if (!db) return Error("Utility storage lock");
        entry = KOVA_TRY(get_clipboard_entry(**db, entry_id));
    }
    if (!entry.image_path) return Error("Only image entries can be attached");
    auto bytes = read_file(*entry.image_path);
    if (!bytes) return Error("Clipboard image unavailable");

    const std::span<const std::uint8_t> image(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    auto converted = native::image_to_jpeg(image, {.formats = native::ImageFormats::png_jpeg_tiff,
                                                   .limits = {.max_side = 16'384, .max_memory = 128ull << 20},
                                                   .box = kAttachmentBox,
                                                   .max_bytes = kMaxAttachmentJpegBytes});
    // Each failure has to be returned before the std::get below, which throws if the variant holds
    // another alternative.
    if (std::holds_alternative<native::ImageUndecodable>(converted)) return Error("Clipboard image could not be decoded");
    if (std::holds_alternative<native::JpegOverBudget>(converted)) return Error("Image is too large to attach");
    if (auto* failed = std::get_if<native::ImageEncodeFailed>(&converted)) return Error(failed->detail);
    const auto& jpeg = std::get<native::JpegImage>(converted);
    return nlohmann::json{{"data", encode_base64(jpeg.jpeg)}, {"mimeType", "image/jpeg"}};
}

Result<std::vector<nlohmann::json>> prepare_chat_images(App& app, const std::vector<std::string>& image_ids) {
    std::vector<nlohmann::json> attachments;
    attachments.reserve(image_ids.size());
    for (const auto& id : image_ids) attachments.push_back(KOVA_TRY(attach_clipboard_image(app, id)));
    return attachments;
}

Status check_attachment_context(const std::optional<std::string>& context) {
    // Counts bytes, not characters: exactly 96,000 pass, and so does an absent context.
    if (context && context->size() > kMaxAttachmentContextBytes) return Error("Chat attachment context exceeds limit");
    return {};
}

Result<LocalImagePart> local_image_content_part(const nlohmann::json& attachment) {
    auto data = attachment.is_object() ? attachment.find("data") : attachment.end();
    // The object and end checks come first, since data may only be dereferenced when it points at
    // a member.
    if (!attachment.is_object() || data == attachment.end() || !data->is_string())
        return Error("Invalid local image attachment");
    const std::string& base64 = data->get_ref<const std::string&>();
    auto bytes = decode_base64_strict(base64);
    if (!bytes || !native::looks_like_jpeg(*bytes)) return Error("Invalid local image attachment");
    native::JpegFit fit{.formats = native::ImageFormats::jpeg_only,
                        .limits = {.max_side = 0, .max_memory = 536'870'912},
                        .box = 160,
                        .max_bytes = 0,
                        .qualities = {70, 70, 70}};
    auto converted = native::image_to_jpeg(*bytes, fit);
    if (std::holds_alternative<native::ImageUndecodable>(converted)) return Error("Invalid local image attachment");
    // An over-budget result and an encoder failure share this sentence; only undecodable input is
    // blamed on the attachment.
    if (!std::holds_alternative<native::JpegImage>(converted)) return Error("Could not save local image preview");
    const auto& preview = std::get<native::JpegImage>(converted);
    LocalImagePart out;
    // The model gets the Base64 text as it came in, at full size; the re-encoded 160-pixel picture
    // goes only into the preview. The attachment's mimeType is never read, as the bytes were
    // checked instead.
    out.part = nlohmann::json{{"image_url", {{"url", "data:image/jpeg;base64," + base64}}}, {"type", "image_url"}};
    out.preview = "data:image/jpeg;base64," + encode_base64(preview.jpeg);
    return out;
}

}  // namespace kova_desktop::utility::image_input
