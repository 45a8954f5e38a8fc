#pragma once
// The text in a screenshot.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kova_desktop::native {

struct RecognitionOptions {
    // One recognition runs on the calling thread alone. Off, Tesseract's own
    // OpenMP teams ask for up to ten threads per step and, on a busy machine,
    // spin against each other and everything else: a minute per screenshot
    // instead of seconds.
    bool one_thread = true;
};

// The recognised lines of a PNG, joined by line feeds (empty when there is
// no text); nothing when recognition could not run.
std::optional<std::string> recognize_png_text(std::span<const std::uint8_t> png, RecognitionOptions options = {});

}  // namespace kova_desktop::native
