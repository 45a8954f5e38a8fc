#include "utility/clipboard/thumbnail.hpp"

#include "native/image_thumbnail.hpp"

namespace kova_desktop::utility {

bool write_clipboard_thumbnail(std::span<const std::uint8_t> image, const std::filesystem::path& destination) {
    return native::write_png_thumbnail(image, destination, 80);
}

}  // namespace kova_desktop::utility
