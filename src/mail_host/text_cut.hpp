#pragma once
// Texts of notifications cut to a length without splitting a character as
// the user sees it.

#include <cstddef>
#include <string>
#include <string_view>

namespace kova_desktop::mail_host {

// Up to `limit` UTF-16 code units, extended to the end of the grapheme
// cluster the cut falls in; a text within the limit is returned unchanged.
std::string cut_to_graphemes(std::string_view text, std::size_t limit);

}  // namespace kova_desktop::mail_host
