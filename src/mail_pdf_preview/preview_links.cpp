/*
 * Recognises signed attachment links and derives the name a preview is saved under. A link passes
 * only when its origin, the shape of its path and its last query parameter all fit; the marker is
 * then split off, so that what remains is the source text that was signed. Both jobs are pure
 * functions over text and keep no state.
 */
#include "mail_pdf_preview/preview_links.hpp"

#include <vector>

#include "connection/url.hpp"
#include "utility/text/unicode_text.hpp"

namespace kova_desktop::mail_pdf_preview {
namespace {

// Keeps empty segments, so "/a//b/" gives "a", "", "b" and "". A path without a leading slash
// gives no segments, a count that attachment_path refuses.
std::vector<std::string_view> segments_of(std::string_view path) {
    std::vector<std::string_view> out;
    if (path.empty() || path.front() != '/') return out;
    path.remove_prefix(1);
    while (true) {
        auto slash = path.find('/');
        out.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return out;
}

bool attachment_path(std::string_view path) {
    auto segments = segments_of(path);
    auto fixed = [&](std::size_t i, std::string_view word) { return segments[i] == word; };
    auto id = [&](std::size_t i) { return is_plain_path_segment(segments[i]); };
    // The count is compared first, so the fixed indexes stay inside the vector.
    if (segments.size() == 7)
        return fixed(0, "api") && fixed(1, "mail") && fixed(2, "messages") && id(3) && fixed(4, "conversation") &&
               fixed(5, "attachments") && id(6);
    if (segments.size() == 9)
        return fixed(0, "api") && fixed(1, "mail") && fixed(2, "topics") && id(3) && fixed(4, "sources") && id(5) &&
               fixed(6, "conversation") && fixed(7, "attachments") && id(8);
    return false;
}

// Only `text` is lowered, so `needle` must be given in lower case.
bool contains_ignoring_case(std::string_view text, std::string_view needle) {
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
        bool same = true;
        for (std::size_t j = 0; j < needle.size() && same; ++j) {
            char a = text[i + j];
            if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
            same = a == needle[j];
        }
        if (same) return true;
    }
    return false;
}

// Decodes one UTF-8 character at `at`; its length, 0 when invalid.
std::size_t next_char(std::string_view text, std::size_t at, char32_t& out) {
    auto byte = static_cast<unsigned char>(text[at]);
    // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes. The text must
    // already be valid UTF-8, since continuation bytes are taken as they come.
    std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    out = length == 1 ? byte : length == 2 ? (byte & 0x1F) : length == 3 ? (byte & 0x0F) : (byte & 0x07);
    for (std::size_t i = 1; i < length; ++i) out = (out << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return length;
}

// The two ranges above 0x2000 are Unicode's bidirectional controls, which could make a name
// display in another order than it is stored.
bool dropped(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
           c == '/' || c == ':' || c == '\\';
}

}  // namespace

bool is_plain_path_segment(std::string_view segment) {
    return !segment.empty() && !contains_ignoring_case(segment, "%2f") && !contains_ignoring_case(segment, "%5c");
}

std::optional<PreviewLink> parse_preview_link(std::string_view url, std::string_view service_origin) {
    auto parsed = connection::Url::parse(url);
    if (!parsed || parsed->origin() != service_origin || parsed->has_credentials()) return std::nullopt;
    // The raw text is searched, so even a bare "#" at the end is refused.
    if (url.find('#') != std::string_view::npos) return std::nullopt;
    const std::string path = parsed->path();
    if (!attachment_path(path)) return std::nullopt;
    auto query = parsed->query();
    if (!query) return std::nullopt;
    // The marker counts only as the last parameter, where the page script puts it: for
    // "a=1&kovaPdfPreview=T" the token is T and the source ends in "?a=1".
    auto amp = query->rfind('&');
    std::string_view last = amp == std::string::npos ? std::string_view(*query) : std::string_view(*query).substr(amp + 1);
    if (last.substr(0, kMarker.size()) != kMarker) return std::nullopt;
    PreviewLink link;
    link.token = std::string(last.substr(kMarker.size()));
    link.source = path;
    // With the marker alone in the query no "?" is added, just as the script signs a path with an
    // empty search.
    if (amp != std::string::npos && amp > 0) link.source.append("?").append(*query, 0, amp);
    return link;
}

std::string preview_file_name(std::string_view proposed_name) {
    std::string_view stem = proposed_name;
    if (auto slash = stem.find_last_of('/'); slash != std::string_view::npos) stem.remove_prefix(slash + 1);
    // A dot at index 0 does not end the stem, so ".pdf" becomes ".pdf.pdf", while "a.b.pdf" comes
    // out unchanged.
    if (auto dot = stem.rfind('.'); dot != std::string_view::npos && dot > 0) stem = stem.substr(0, dot);
    std::string kept;
    if (utility::text::valid_utf8(stem)) {
        for (std::size_t at = 0; at < stem.size();) {
            char32_t c = 0;
            std::size_t length = next_char(stem, at, c);
            if (length == 0) break;
            if (!dropped(c)) {
                // The limit counts bytes but is tested per whole character: at 179 kept bytes a
                // three-byte character ends the name instead of being cut.
                if (kept.size() + length > 180) break;
                kept.append(stem.substr(at, length));
            }
            at += length;
        }
    }
    std::string name(utility::text::trim_white_space(kept));
    // Empty when the stem was not UTF-8, or held only dropped characters or white space.
    if (name.empty()) name = "Attachment";
    return name + ".pdf";
}

}  // namespace kova_desktop::mail_pdf_preview
