/*
 * Downloads a linked picture into memory and returns it as a data URL. The stream handlers record
 * the status and collect the body; once the stream has ended, the outcome is judged in a fixed
 * order, and the type comes from the bytes, not from the response headers.
 */
#include "utility/image_input/remote_image.hpp"

#include "connection/reason_phrase.hpp"
#include "core/base64.hpp"

namespace kova_desktop::utility::image_input {
namespace {

bool starts_with(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string raster_type(std::string_view bytes) {
    if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) return "image/png";
    if (starts_with(bytes, "\xFF\xD8\xFF")) return "image/jpeg";
    if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) return "image/gif";
    // The four bytes after "RIFF" are a length and are skipped. The size test keeps substr from
    // throwing on short input.
    if (bytes.size() >= 12 && starts_with(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
    return "";
}

Result<std::string> fetch_remote_image(const mcp::AppUrl& address, const mcp::HostResolver& resolver) {
    auto client = KOVA_TRY(mcp::pinned_app_client(address, resolver));
    std::string body;
    bool too_large = false;
    long status = 0;
    connection::StreamHandler handler;
    handler.on_head = [&](long code, const std::vector<connection::HttpHeader>&) {
        status = code;
        return code >= 200 && code <= 299;
    };
    handler.on_data = [&](std::string_view chunk) {
        // The body never exceeds the limit, so the subtraction cannot wrap. With 4,194,000 bytes
        // held, a chunk of 305 is refused whole.
        if (chunk.size() > kMaxRemoteImageBytes - body.size()) {
            too_large = true;
            return false;
        }
        body.append(chunk);
        return true;
    };
    auto ended = client.stream(connection::HttpRequest{"GET", address.url.text(), {}, std::nullopt}, handler);
    if (ended.end == connection::StreamEnd::no_answer) return Error(mcp::without_address(ended.failure, address));
    if (status >= 300 && status <= 399) return Error("Use the final HTTPS image URL.");
    if (status >= 400)
        return Error(std::string(status < 500 ? "HTTP status client error (" : "HTTP status server error (") +
                     connection::status_with_reason(status) + ")");
    // Tested before the end state, so that a download stopped by on_data reports its size and not
    // a connection failure.
    if (too_large) return Error("Image exceeds 4 MiB");
    if (ended.end != connection::StreamEnd::complete) return Error(mcp::without_address(ended.failure, address));
    const std::string type = raster_type(body);
    if (type.empty()) return Error("Unsupported raster image");
    return "data:" + type + ";base64," + encode_base64(body);
}

}  // namespace kova_desktop::utility::image_input
