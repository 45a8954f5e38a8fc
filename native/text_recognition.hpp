#pragma once
// The text in a screenshot.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kova_desktop::native {

// The recognised lines of a PNG, joined by line feeds (empty when there is
// no text); nothing when recognition could not run.
std::optional<std::string> recognize_png_text(std::span<const std::uint8_t> png);

}  // namespace kova_desktop::native
