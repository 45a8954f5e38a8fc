/*
 * Turns clipboard image ids into model parts by attaching each image and converting the
 * attachment.
 */
#include "utility/local_chat/local_images.hpp"

namespace kova_desktop::utility::local_chat {

Result<std::vector<image_input::LocalImagePart>> collect_local_images(App& app, const std::vector<std::string>& image_ids) {
    std::vector<image_input::LocalImagePart> parts;
    parts.reserve(image_ids.size());
    for (const auto& id : image_ids) {
        // Either step can fail; the parts gathered so far are then dropped with the vector.
        auto attachment = KOVA_TRY(image_input::attach_clipboard_image(app, id));
        parts.push_back(KOVA_TRY(image_input::local_image_content_part(attachment)));
    }
    return parts;
}

}  // namespace kova_desktop::utility::local_chat
