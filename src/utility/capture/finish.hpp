#pragma once
// The annotated copy of a screenshot: the crop it shows and the checked
// write of the editor's exported PNG beside the screenshot.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.hpp"
#include "json/typed.hpp"
#include "utility/capture/capture_service.hpp"

namespace kova_desktop::utility::capture {

// The rectangle of the screenshot that the exported image shows, in pixels.
struct Crop {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
constexpr auto describe(json::Tag<Crop>) {
    return json::record<Crop>("Crop", json::field("x", &Crop::x), json::field("y", &Crop::y),
                              json::field("width", &Crop::width), json::field("height", &Crop::height));
}

// JSON text of an object or of the four numbers in order.
Result<Crop> parse_crop(std::string_view text);
// The size the exported image must have.
Result<std::pair<std::uint32_t, std::uint32_t>> check_crop(const Crop& crop, std::uint32_t width,
                                                          std::uint32_t height);
// Writes the PNG as "<screenshot> annotated-<16 hex digits>.png" in the
// screenshot's folder, never replacing a file. Blocking.
Result<std::shared_ptr<SavedCapture>> save_annotated_copy(const SavedCapture& source, const std::string& png,
                                                          const std::optional<Crop>& crop);

}  // namespace kova_desktop::utility::capture
