/*
 * Checks header names and values byte by byte and reports the first problem as a fixed sentence,
 * which does not repeat the offending text.
 */
#include "connection/header_fields.hpp"

#include <algorithm>

#include "connection/http_client.hpp"

namespace kova_desktop::connection {
namespace {

bool token_character(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// The unsigned parameter matters: where char is signed, bytes from 0x80 up would be negative and
// fail the comparison with 0x20.
bool value_character(unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7f); }

}  // namespace

bool valid_header_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return token_character(c); });
}

// An empty value passes, unlike an empty name.
bool valid_header_value(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) { return value_character(c); });
}

std::optional<std::string> header_fields_problem(const std::vector<HttpHeader>& headers) {
    for (const auto& header : headers) {
        if (!valid_header_name(header.name)) return "Invalid HTTP header name";
        if (!valid_header_value(header.value)) return "Invalid HTTP header value";
    }
    return std::nullopt;
}

}  // namespace kova_desktop::connection
