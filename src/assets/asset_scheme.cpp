/*
 * Answers a request for a file below the application's data directory, whole or in byte ranges.
 * The address is decoded to a path, which must pass the textual checks, the scope's patterns and
 * the file type lookup before anything is opened. The opened descriptor then supplies both the
 * size and the bytes, so the headers and the body describe the same file. The order matters: the
 * open cuts the data directory off the path and relies on the scope check having proved that
 * prefix.
 */
#include "assets/asset_scheme.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "assets/beneath_open.hpp"
#include "assets/content_type.hpp"
#include "assets/page_scheme.hpp"

namespace kova_desktop::assets {
namespace {

constexpr std::string_view kAppDataVariable = "$APPDATA";

// Glob over a relative path: "**" crosses folders, "*" and "?" do not.
bool glob_path(std::string_view pattern, std::string_view text) {
    if (pattern.empty()) return text.empty();
    if (pattern.substr(0, 2) == "**") {
        auto rest = pattern.substr(2);
        for (std::size_t i = 0; i <= text.size(); ++i)
            if (glob_path(rest, text.substr(i))) return true;
        return false;
    }
    if (pattern[0] == '*') {
        auto rest = pattern.substr(1);
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (glob_path(rest, text.substr(i))) return true;
            if (i < text.size() && text[i] == '/') break;
        }
        return false;
    }
    if (text.empty()) return false;
    // Matching goes byte by byte: a character of two UTF-8 bytes needs two question marks.
    if (pattern[0] == '?' ? text[0] != '/' : pattern[0] == text[0]) return glob_path(pattern.substr(1), text.substr(1));
    return false;
}

bool has_parent_step(std::string_view path) {
    std::size_t start = 0;
    // The bound includes path.size() so that an empty last step ends the loop normally. Only a
    // whole step counts: "a/.." is caught, "a..b" is not.
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

// Appends exactly `length` bytes to `out` or fails. pread may return fewer bytes than asked, hence
// the loop. After a failure `out` keeps its enlarged size with unread bytes in it, so callers must
// discard it.
bool read_at(int fd, std::uint64_t offset, std::uint64_t length, std::string& out) {
    std::size_t base = out.size();
    out.resize(base + length);
    std::uint64_t done = 0;
    while (done < length) {
        ssize_t got = ::pread(fd, out.data() + base + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;  // error, or the file shrank under us
        done += static_cast<std::uint64_t>(got);
    }
    return true;
}

SchemeResponse status_only(int status) {
    SchemeResponse response;
    response.status = status;
    return response;
}

// The separator must not occur in the file's bytes, or a client would split a part in the wrong
// place; the nonce makes that unlikely.
std::string boundary() { return "kova-range-" + fresh_nonce(); }

}  // namespace

AssetScope::AssetScope(std::vector<std::string> patterns, std::string app_data_dir)
    : patterns_(std::move(patterns)), app_data_dir_(std::move(app_data_dir)) {
    while (app_data_dir_.size() > 1 && app_data_dir_.back() == '/') app_data_dir_.pop_back();
}

bool AssetScope::allows(std::string_view path) const {
    const std::string& base = app_data_dir_;
    for (const auto& pattern : patterns_) {
        std::string_view rest = pattern;
        if (rest.substr(0, kAppDataVariable.size()) != kAppDataVariable) continue;
        rest.remove_prefix(kAppDataVariable.size());
        // The data directory is matched literally, whatever characters it holds.
        if (path.substr(0, base.size()) != base) continue;
        auto tail = path.substr(base.size());
        if (rest.empty() || rest.front() != '/' || tail.empty() || tail.front() != '/') continue;
        if (glob_path(rest.substr(1), tail.substr(1))) return true;
    }
    return false;
}

SchemeResponse answer_asset_request(const AssetScope& scope, const SchemeRequest& request,
                                    std::string_view page_origin) {
    std::string path = percent_decode(uri_path(request.uri));
    // "asset://localhost/%2Fhome%2F…" carries the path as one encoded
    // component, so the decoded text starts with "//".
    while (path.size() > 1 && path[0] == '/' && path[1] == '/') path.erase(0, 1);

    // A NUL would end the path early in a C call, and ".." would satisfy "**" as plain text while
    // leading elsewhere, so both are refused before the patterns are tried.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos || has_parent_step(path))
        return status_only(403);
    if (!scope.allows(path)) return status_only(403);
    const auto type = asset_file_type(path);
    if (!type) return status_only(403);

    // The scope check read the path as text; the open below walks exactly
    // that text under the data directory and follows no link, so what it
    // opens is the file the check allowed, even if a folder is swapped for a
    // link in between.
    const std::string& base = scope.app_data_dir();
    // The scope check guarantees the directory prefix and the slash after it, so the offset stays
    // within the path.
    auto opened = open_beneath(base, path.substr(base.size() + 1));
    if (!opened.fd) return status_only(opened.error == ENOENT || opened.error == ENOTDIR ? 404 : 403);
    // `opened` keeps ownership of the descriptor and must outlive the reads below.
    const int fd = opened.fd.get();
    struct stat info {};
    if (::fstat(fd, &info) != 0) return status_only(403);
    // A folder can pass the checks by its name, but only a regular file has content to send.
    if (!S_ISREG(info.st_mode)) return status_only(404);
    const auto size = static_cast<std::uint64_t>(info.st_size);

    SchemeResponse response;
    auto add_common = [&] {
        response.headers.emplace_back("X-Content-Type-Options", "nosniff");
        // Only an exact match with the page's own origin is echoed; other origins get the answer
        // without this header.
        if (auto origin = find_header(request.headers, "Origin"); origin && *origin == page_origin)
            response.headers.emplace_back("Access-Control-Allow-Origin", std::string(*origin));
    };
    auto unsatisfiable = [&] {
        response.status = 416;
        response.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        add_common();
        return response;
    };

    auto range_header = find_header(request.headers, "Range");
    if (!range_header) {
        // A file above the limit is refused whole but can still be fetched in ranges that stay
        // within it.
        if (size > kMaxAssetAnswerBytes) return status_only(403);
        response.status = 200;
        response.headers.emplace_back("Content-Type", std::string(*type));
        response.headers.emplace_back("Accept-Ranges", "bytes");
        add_common();
        if (!read_at(fd, 0, size, response.body)) return status_only(403);
        return response;
    }

    auto ranges = parse_byte_ranges(*range_header, size);
    if (!ranges) return unsatisfiable();
    std::uint64_t total = 0;
    // Both ends are inclusive: bytes 0 to 99 make 100.
    for (const auto& r : *ranges) total += r.last - r.first + 1;  // parts never overlap: total <= size
    if (total > kMaxAssetAnswerBytes) return unsatisfiable();

    response.status = 206;
    auto content_range = [&](const ByteRange& r) {
        return "bytes " + std::to_string(r.first) + "-" + std::to_string(r.last) + "/" + std::to_string(size);
    };
    // A single range is sent bare under the file's own type; several need the multipart form,
    // where each part repeats the type and its range.
    if (ranges->size() == 1) {
        const auto& r = ranges->front();
        response.headers.emplace_back("Content-Type", std::string(*type));
        response.headers.emplace_back("Content-Range", content_range(r));
        add_common();
        if (!read_at(fd, r.first, r.last - r.first + 1, response.body)) return status_only(403);
        return response;
    }
    const std::string separator = boundary();
    response.headers.emplace_back("Content-Type", "multipart/byteranges; boundary=" + separator);
    add_common();
    for (const auto& r : *ranges) {
        response.body += "--" + separator + "\r\nContent-Type: " + std::string(*type) +
                         "\r\nContent-Range: " + content_range(r) + "\r\n\r\n";
        // A failed read drops the parts built so far and answers a bare 403.
        if (!read_at(fd, r.first, r.last - r.first + 1, response.body)) return status_only(403);
        // This line break belongs to the next separator and not to the part's data, which is why
        // it is not counted in the range.
        response.body += "\r\n";
    }
    response.body += "--" + separator + "--\r\n";
    return response;
}

}  // namespace kova_desktop::assets
