#pragma once
// The little XML an S3 service exchanges with us: the elements we write
// into a request body, the one element we read from an answer, and whether
// an answer is an error document.

#include <optional>
#include <string>
#include <string_view>

namespace kova_desktop::utility::capture {

// The text with the five XML special characters written as entities.
std::string xml_escape(std::string_view text);

// The text of the first <Name>…</Name> element, entities decoded; none when
// there is none.
std::optional<std::string> xml_element(std::string_view body, std::string_view name);

// Whether an answer's body reports a failure. Some requests (completing a
// multipart upload) answer 200 and report the failure in the body.
bool is_s3_error_document(std::string_view body);

}  // namespace kova_desktop::utility::capture
