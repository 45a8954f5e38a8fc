#pragma once
// The Content-Type of an answer, from the requested name and the bytes.

#include <optional>
#include <string>
#include <string_view>

namespace kova_desktop::assets {

// Recognises a file by its opening bytes (pictures, fonts, audio, video,
// archives, documents, and HTML, XML and shell-script text).
std::optional<std::string_view> sniff_content_type(std::string_view bytes);

// ".svg" names first; then the signature; then the extension; "text/html"
// when neither says anything.
std::string content_type(std::string_view name, std::string_view bytes);

}  // namespace kova_desktop::assets
