#pragma once
// Reading the head of a streamed chat answer from the workspace service: is
// it an event stream, and what did the service say when it refused.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connection/http_client.hpp"
#include "core/result.hpp"

namespace kova_desktop::utility::chat {

// True for a Content-Type that is printable text starting "text/event-stream".
bool is_event_stream(const std::optional<std::string>& content_type);

// The value of the first header with this name, in any letter case.
std::optional<std::string> find_header(const std::vector<connection::HttpHeader>& headers, std::string_view name);

// The service's refusal: its "message" or "error" text, else a fixed sentence.
Error refusal(const std::string& body);

}  // namespace kova_desktop::utility::chat
