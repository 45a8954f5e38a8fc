/*
 * Parses one HTTP request from the front of a byte buffer and formats answers. read_request keeps
 * no state between calls: it bounds the head, checks it for stray line-end characters and NULs,
 * splits the request line and header lines, then asks body_length how much body to expect. A
 * failed check returns early with a framing value for that kind of failure. A request that has not
 * fully arrived stays incomplete, so the caller adds input and calls again from the same front;
 * after a complete one it drops `length` bytes first. write_answer derives the length and date
 * headers itself.
 */
#include "login/browser_return/return_http.hpp"

#include <cstdio>
#include <ctime>
#include <algorithm>
#include <optional>

namespace kova_desktop::login::browser_return {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kHeadEnd = "\r\n\r\n";

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds ASCII letters only, so the result does not depend on the process locale.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// RFC 9110 token characters.
bool token_character(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (!token_character(c)) return false;
    return true;
}

bool visible(std::string_view text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (c < 0x21 || c > 0x7e) return false;
    return true;
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A carriage return or line feed outside a line end, or a NUL, makes the
// head unreadable.
bool clean_head(std::string_view head) {
    for (std::size_t i = 0; i < head.size(); ++i) {
        char c = head[i];
        if (c == '\0') return false;
        if (c == '\r' && (i + 1 >= head.size() || head[i + 1] != '\n')) return false;
        if (c == '\n' && (i == 0 || head[i - 1] != '\r')) return false;
    }
    return true;
}

std::size_t count_line_ends(std::string_view text) {
    std::size_t count = 0;
    // Steps over both characters of a line end, so "\r\n\r\n" counts as two.
    for (std::size_t at = text.find(kLineEnd); at != std::string_view::npos; at = text.find(kLineEnd, at + 2))
        ++count;
    return count;
}

bool has_close_token(std::string_view value) {
    // Walks the comma-separated list: "keep-alive, Close" fails on the first item and matches on
    // the second, after trimming and case folding. Without a comma, substr takes the whole rest.
    while (!value.empty()) {
        auto comma = value.find(',');
        if (same_name(trim_blanks(value.substr(0, comma)), "close")) return true;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

// The declared body length, or nothing when it is not a plain number that
// fits the limit.
std::optional<std::size_t> body_length(const HttpRequest& request, std::size_t limit) {
    std::size_t declared = 0;
    int seen = 0;
    for (const auto& [name, value] : request.headers) {
        // A transfer coding would frame the body in a way this reader does not handle, so its mere
        // presence is refused, whatever Content-Length says.
        if (same_name(name, "transfer-encoding")) return std::nullopt;
        if (!same_name(name, "content-length")) continue;
        // A repeated Content-Length is refused even when both values agree. Nine digits at most
        // keep the sum below 1,000,000,000, so the arithmetic cannot overflow before the limit is
        // checked.
        if (++seen > 1 || value.empty() || value.size() > 9) return std::nullopt;
        declared = 0;
        for (char c : value) {
            if (c < '0' || c > '9') return std::nullopt;
            // "120" goes 1, 12, 120; signs, blanks and commas were refused just above.
            declared = declared * 10 + static_cast<std::size_t>(c - '0');
        }
    }
    // Without a Content-Length header, `declared` is still 0 and the request has an empty body. A
    // length equal to the limit passes.
    if (declared > limit) return std::nullopt;
    return declared;
}

const char* reason(int status) {
    switch (status) {
        case 303: return "See Other";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 431: return "Request Header Fields Too Large";
        default: return "";
    }
}

// IMF-fixdate, spelled out by hand: the C library's names follow the locale.
std::string http_date(std::chrono::system_clock::time_point now) {
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    // The date takes 29 characters and a NUL, as in "Sun, 06 Nov 1994 08:49:37 GMT".
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[utc.tm_wday % 7], utc.tm_mday,
                  months[utc.tm_mon % 12], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

}  // namespace

// The pointer leads into `headers`, so it is valid only while that list is unchanged; null means
// the header was not sent.
const std::string* HttpRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (same_name(key, name)) return &value;
    return nullptr;
}

RequestRead read_request(std::string_view input, const RequestLimits& limits) {
    RequestRead out;
    // Blank lines before a request line are ignored, as HTTP/1.1 allows.
    std::size_t start = 0;
    while (start < limits.head_bytes && input.substr(start, 2) == kLineEnd) start += 2;
    // Skipped blank lines use up the head's allowance too. The min keeps the unsigned subtraction
    // from wrapping when an odd limit lets `start` step one past it.
    std::string_view window = input.substr(start, limits.head_bytes - std::min(start, limits.head_bytes));
    auto end = window.find(kHeadEnd);
    if (end == std::string_view::npos) {
        // No blank line yet: either the window is full, or there are too many lines, or more input
        // may complete the head. The extra 1 is the request line, so 64 headers allow 65 line
        // ends. A final carriage return is left out of the check below, since its line feed may
        // still be on the way.
        if (start + window.size() >= limits.head_bytes || count_line_ends(window) > limits.header_lines + 1)
            out.framing = RequestFraming::head_too_large;
        else if (!clean_head(window.substr(0, window.size() - (window.ends_with('\r') ? 1 : 0))))
            out.framing = RequestFraming::malformed;
        return out;
    }
    // Keeping the last line's own line end means that the header loop finds one for each line.
    std::string_view head = window.substr(0, end + 2);  // each line with its own line end
    if (!clean_head(head)) {
        out.framing = RequestFraming::malformed;
        return out;
    }
    if (count_line_ends(head) > limits.header_lines + 1) {
        out.framing = RequestFraming::head_too_large;
        return out;
    }

    HttpRequest& request = out.request;
    auto line_end = head.find(kLineEnd);
    std::string_view request_line = head.substr(0, line_end);
    auto first_space = request_line.find(' ');
    // If there was no first space, this search fails as well, and one test covers both. For "POST
    // /x HTTP/1.1" the spaces are at 4 and 7, giving the target "/x".
    auto second_space = request_line.find(' ', first_space == std::string_view::npos ? 0 : first_space + 1);
    if (first_space == std::string_view::npos || second_space == std::string_view::npos) {
        out.framing = RequestFraming::malformed;
        return out;
    }
    std::string_view method = request_line.substr(0, first_space);
    std::string_view target = request_line.substr(first_space + 1, second_space - first_space - 1);
    // Takes everything after the second space, so a third space ends up in the version and fails
    // the comparison below.
    std::string_view version = request_line.substr(second_space + 1);
    if (!is_token(method) || !visible(target) || (version != "HTTP/1.1" && version != "HTTP/1.0")) {
        out.framing = RequestFraming::malformed;
        return out;
    }
    request.method = method;
    request.target = target;
    // HTTP/1.0 requests are not kept alive, even if they ask for it; for HTTP/1.1 a "close" token
    // below turns it off.
    request.keep_alive = version == "HTTP/1.1";

    int hosts = 0;
    for (std::size_t at = line_end + 2; at < head.size();) {
        auto next = head.find(kLineEnd, at);
        std::string_view line = head.substr(at, next - at);
        at = next + 2;
        auto colon = line.find(':');
        // The name must be a token right up to the colon, which refuses "Host : x" as well as
        // folded lines that begin with a blank.
        if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) {
            out.framing = RequestFraming::malformed;
            return out;
        }
        std::string_view name = line.substr(0, colon);
        std::string_view value = trim_blanks(line.substr(colon + 1));
        if (same_name(name, "host")) ++hosts;
        if (same_name(name, "connection") && has_close_token(value)) request.keep_alive = false;
        request.headers.emplace_back(name, value);
    }
    // Two Host lines would leave it open which one counts. A missing Host is not an error here;
    // header("host") then returns null.
    if (hosts > 1) {
        out.framing = RequestFraming::malformed;
        return out;
    }

    // Runs after the header loop so that `request` already holds the method, target and headers
    // when the body is refused.
    auto length = body_length(request, limits.body_bytes);
    if (!length) {
        out.framing = RequestFraming::body_unreadable;
        return out;
    }
    // For "GET / HTTP/1.1\r\n\r\n" `end` is 14 and the head takes 18 bytes. The blank line was
    // found inside the input, so the subtraction below cannot wrap.
    std::size_t head_length = start + end + kHeadEnd.size();
    if (input.size() - head_length < *length) return out;  // incomplete: the body is on its way
    // Bytes past the declared length are left alone; they belong to the next request on the
    // connection.
    request.body = input.substr(head_length, *length);
    out.length = head_length + *length;
    out.framing = RequestFraming::complete;
    return out;
}

std::string write_answer(const HttpAnswer& answer, bool closing, std::chrono::system_clock::time_point now) {
    std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " + reason(answer.status) + "\r\n";
    for (const auto& [name, value] : answer.headers) out += name + ": " + value + "\r\n";
    out += "content-length: " + std::to_string(answer.body.size()) + "\r\n";
    out += "date: " + http_date(now) + "\r\n";
    // Only announces the close; ending the connection is up to the caller.
    if (closing) out += "connection: close\r\n";
    out += "\r\n";
    out += answer.body;
    return out;
}

}  // namespace kova_desktop::login::browser_return
