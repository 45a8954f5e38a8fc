// Text recognition through Tesseract, on the pixels libvips decodes.

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <omp.h>
#include <vips/vips.h>

#include <memory>

#include "native/linux/glib_ptr.hpp"
#include "native/linux/vips_ready.hpp"
#include "native/text_recognition.hpp"

namespace kova_desktop::native {
namespace {

// An 8-bit grey image with any transparency laid on white.
glib::GObjectPtr<VipsImage> grey_pixels(std::span<const std::uint8_t> png) {
    VipsImage* raw = vips_image_new_from_buffer(png.data(), png.size(), "", "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
    if (!raw) return glib::GObjectPtr<VipsImage>(nullptr);
    glib::GObjectPtr<VipsImage> image(raw);
    if (vips_image_hasalpha(image.get())) {
        VipsImage* flat = nullptr;
        VipsArrayDouble* white = vips_array_double_newv(1, 255.0);
        int failed = vips_flatten(image.get(), &flat, "background", white, nullptr);
        vips_area_unref(VIPS_AREA(white));
        if (failed != 0) return glib::GObjectPtr<VipsImage>(nullptr);
        image.reset(flat);
    }
    VipsImage* grey = nullptr;
    if (vips_colourspace(image.get(), &grey, VIPS_INTERPRETATION_B_W, nullptr) != 0)
        return glib::GObjectPtr<VipsImage>(nullptr);
    image.reset(grey);
    VipsImage* bytes = nullptr;
    if (vips_cast_uchar(image.get(), &bytes, nullptr) != 0) return glib::GObjectPtr<VipsImage>(nullptr);
    image.reset(bytes);
    VipsImage* memory = vips_image_copy_memory(image.get());
    return glib::GObjectPtr<VipsImage>(memory);
}

struct TesseractEnd {
    void operator()(tesseract::TessBaseAPI* api) const {
        api->End();
        delete api;
    }
};

}  // namespace

std::optional<std::string> recognize_png_text(std::span<const std::uint8_t> png, RecognitionOptions options) {
    if (!vips_ready() || png.empty()) return std::nullopt;
    auto pixels = grey_pixels(png);
    if (!pixels) {
        vips_error_clear();
        return std::nullopt;
    }
    const int width = vips_image_get_width(pixels.get());
    const int height = vips_image_get_height(pixels.get());
    const auto* data = static_cast<const unsigned char*>(VIPS_IMAGE_ADDR(pixels.get(), 0, 0));
    if (!data) return std::nullopt;

    std::unique_ptr<tesseract::TessBaseAPI, TesseractEnd> api(new tesseract::TessBaseAPI());
    if (api->Init(nullptr, "eng") != 0) return std::nullopt;
    // Screenshots are sparse: one uniform block reads them where automatic
    // page segmentation finds nothing.
    api->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    api->SetImage(data, width, height, 1, static_cast<int>(VIPS_IMAGE_SIZEOF_LINE(pixels.get())));
    api->SetSourceResolution(96);
    // With no active parallel level allowed, every OpenMP team of the
    // recognition is the calling thread alone. Nothing else in the program
    // uses OpenMP, so the setting is left as it is for the next recognition.
    if (options.one_thread) omp_set_max_active_levels(0);
    if (api->Recognize(nullptr) != 0) return std::nullopt;

    std::string joined;
    std::unique_ptr<tesseract::ResultIterator> lines(api->GetIterator());
    if (lines) {
        do {
            std::unique_ptr<char[]> text(lines->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!text) continue;
            std::string line(text.get());
            while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
            std::size_t start = line.find_first_not_of(' ');
            if (start == std::string::npos) continue;
            if (!joined.empty()) joined += '\n';
            joined += line.substr(start);
        } while (lines->Next(tesseract::RIL_TEXTLINE));
    }
    return joined;
}

}  // namespace kova_desktop::native
