#pragma once
// What HTTP allows in a request's header fields. A value is written into the
// request as it stands, so a line break in it would end the header early and
// let the rest be read as further headers or a second request; the client
// refuses such a request before anything is sent.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kova_desktop::connection {

struct HttpHeader;

// A name is a token: letters, digits and !#$%&'*+-.^_`|~, at least one.
bool valid_header_name(std::string_view name);
// A value holds visible characters, spaces, tabs and bytes 0x80 to 0xFF;
// no control character (CR, LF and NUL among them).
bool valid_header_value(std::string_view value);

// The client's sentence for the first header that HTTP does not allow, or
// nothing when every header may be sent.
std::optional<std::string> header_fields_problem(const std::vector<HttpHeader>& headers);

}  // namespace kova_desktop::connection
