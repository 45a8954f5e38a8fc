/*
 * Escapes text for XML and reads single elements back by plain string search, without building a
 * document tree. xml_element finds a tag pair and passes what lies between through xml_unescape,
 * the inverse of xml_escape.
 */
#include "utility/capture/s3_xml.hpp"

#include <utility>

namespace kova_desktop::utility::capture {
namespace {

// Decodes in one pass and never rereads its output, so "&amp;lt;" becomes the text "&lt;" and is
// not decoded twice.
std::string xml_unescape(std::string_view text) {
    static const std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& [entity, c] : entities) {
                if (text.substr(i, entity.size()) == entity) {
                    out += c;
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        // An ampersand that starts none of the five entities, such as in "&#34;", is copied
        // unchanged.
        if (!replaced) out += text[i++];
    }
    return out;
}

}  // namespace

std::string xml_escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

std::optional<std::string> xml_element(std::string_view body, std::string_view name) {
    std::string open = "<", close = "</";
    // The name must be followed directly by the closing bracket, so an opening tag with attributes
    // is not found.
    open.append(name).append(">");
    close.append(name).append(">");
    auto start = body.find(open);
    if (start == std::string_view::npos) return std::nullopt;
    start += open.size();
    // Ends at the first closing tag after the opening one; an element nested in another of the
    // same name would cut the result short.
    auto end = body.find(close, start);
    if (end == std::string_view::npos) return std::nullopt;
    return xml_unescape(body.substr(start, end - start));
}

bool is_s3_error_document(std::string_view body) { return body.find("<Error>") != std::string_view::npos; }

}  // namespace kova_desktop::utility::capture
