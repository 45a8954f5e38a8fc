#include "utility/clipboard/thumbnail.hpp"

#include "core/durable_file.hpp"
#include "native/image_thumbnail.hpp"

namespace kova_desktop::utility {

bool write_clipboard_thumbnail(std::span<const std::uint8_t> image, const std::filesystem::path& destination) {
    auto png = native::png_thumbnail(image, 80);
    if (!png) return false;
    // A preview is derived from the image and written whole: replacing one
    // loses nothing.
    return write_file_durably(destination, *png, ExistingFile::replace).ok();
}

}  // namespace kova_desktop::utility
