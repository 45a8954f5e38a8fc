#pragma once
// The links of PDF previews: which attachment addresses can be previewed,
// the signed marker the page script adds, and the name the file is saved
// under.

#include <optional>
#include <string>
#include <string_view>

namespace kova_desktop::mail_pdf_preview {

inline constexpr std::string_view kMarker = "kovaPdfPreview=";

struct PreviewLink {
    std::string source;  // the attachment's path, "?" and its own query when it had one
    std::string token;   // nonce "." issued "." proof
};

// A signed preview link of the workspace service at `service_origin`, or
// nothing for every other address.
std::optional<PreviewLink> parse_preview_link(std::string_view url, std::string_view service_origin);

// Not empty and without an encoded slash or backslash.
bool is_plain_path_segment(std::string_view segment);

// The stem of the proposed name, cleaned of control, direction and path
// characters and kept to 180 bytes, or "Attachment"; then ".pdf".
std::string preview_file_name(std::string_view proposed_name);

}  // namespace kova_desktop::mail_pdf_preview
