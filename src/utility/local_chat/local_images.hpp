#pragma once
// The clipboard images of a local turn, made into what the model reads and
// what the store keeps.

#include <string>
#include <vector>

#include "core/result.hpp"
#include "main/app.hpp"
#include "utility/image_input/attachments.hpp"

namespace kova_desktop::utility::local_chat {

// In the order of the ids; the first failure is the answer. Blocking.
Result<std::vector<image_input::LocalImagePart>> collect_local_images(App& app, const std::vector<std::string>& image_ids);

}  // namespace kova_desktop::utility::local_chat
