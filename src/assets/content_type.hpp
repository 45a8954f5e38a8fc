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

// The type a user's file is served as through the asset scheme, from its
// name's extension alone (any case): pictures, audio, video and PDF.
// Nothing for every other name, so that no file of the user's disk is ever
// shown as a page, a script or a style sheet, whatever its bytes look like.
// SVG is left out: it is a document that can carry script.
std::optional<std::string_view> asset_file_type(std::string_view name);

}  // namespace kova_desktop::assets
