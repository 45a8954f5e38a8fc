#pragma once
// The workspace page's half of PDF previews. The script that holds the key
// and signs clicks runs in a script world of its own: the page shares the
// document with it but none of its objects, so a page that replaces
// SubtleCrypto, URL or any other built-in changes nothing the script calls,
// and it never sees the key. A second, keyless script in the page's own
// world only tells the page that previews are available.

#include <string>
#include <string_view>

#include "mail_pdf_preview/previews.hpp"

namespace kova_desktop::mail_pdf_preview {

// The script world of the signing script, named after the application.
std::string preview_world(std::string_view identifier);

// The signing script, with the key in it; for `preview_world` only.
std::string preview_init_script(const Previews::Key& key, std::string_view service_origin);

// The page's flag `kovaMacMailPdfPreview`; for the page's own world.
std::string preview_flag_script(std::string_view service_origin);

}  // namespace kova_desktop::mail_pdf_preview
