#include "assets/asset_scheme.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <memory>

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
    if (pattern[0] == '?' ? text[0] != '/' : pattern[0] == text[0]) return glob_path(pattern.substr(1), text.substr(1));
    return false;
}

std::string resolved_or_empty(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

bool has_parent_step(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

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

std::optional<std::uint64_t> number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

SchemeResponse status_only(int status) {
    SchemeResponse response;
    response.status = status;
    return response;
}

std::string boundary() { return "kova-range-" + fresh_nonce(); }

}  // namespace

AssetScope::AssetScope(std::vector<std::string> patterns, std::string app_data_dir)
    : patterns_(std::move(patterns)), app_data_dir_(std::move(app_data_dir)) {
    while (app_data_dir_.size() > 1 && app_data_dir_.back() == '/') app_data_dir_.pop_back();
}

bool AssetScope::allows(std::string_view path, bool resolved_base) const {
    // Resolved on every call: the data directory may be created, or moved
    // behind a link, after the scope was made.
    std::string base = app_data_dir_;
    if (resolved_base) {
        std::string resolved = resolved_or_empty(app_data_dir_);
        if (!resolved.empty()) base = std::move(resolved);
    }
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

std::optional<std::vector<ByteRange>> parse_byte_ranges(std::string_view header, std::uint64_t size) {
    header = trim(header);
    constexpr std::string_view unit = "bytes=";
    if (header.substr(0, unit.size()) != unit) return std::nullopt;
    header.remove_prefix(unit.size());
    std::vector<ByteRange> ranges;
    bool any = false;
    std::size_t start = 0;
    while (start <= header.size()) {
        auto end = header.find(',', start);
        if (end == std::string_view::npos) end = header.size();
        auto spec = trim(header.substr(start, end - start));
        start = end + 1;
        auto dash = spec.find('-');
        if (dash == std::string_view::npos) return std::nullopt;
        auto first_text = trim(spec.substr(0, dash));
        auto last_text = trim(spec.substr(dash + 1));
        any = true;
        if (first_text.empty()) {
            auto suffix = number(last_text);
            if (!suffix) return std::nullopt;
            if (*suffix == 0 || size == 0) continue;  // unsatisfiable
            std::uint64_t length = *suffix < size ? *suffix : size;
            ranges.push_back({size - length, size - 1});
            continue;
        }
        auto first = number(first_text);
        if (!first) return std::nullopt;
        std::uint64_t last = size == 0 ? 0 : size - 1;
        if (!last_text.empty()) {
            auto given = number(last_text);
            if (!given || *given < *first) return std::nullopt;
            if (size != 0 && *given < last) last = *given;
        }
        if (*first >= size) continue;  // unsatisfiable
        ranges.push_back({*first, last});
    }
    if (!any || ranges.empty()) return std::nullopt;
    return ranges;
}

SchemeResponse answer_asset_request(const AssetScope& scope, const SchemeRequest& request,
                                    std::string_view page_origin) {
    std::string path = percent_decode(uri_path(request.uri));
    // "asset://localhost/%2Fhome%2F…" carries the path as one encoded
    // component, so the decoded text starts with "//".
    while (path.size() > 1 && path[0] == '/' && path[1] == '/') path.erase(0, 1);

    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos || has_parent_step(path))
        return status_only(403);
    if (!scope.allows(path)) return status_only(403);

    // Links are resolved before the second scope check, so that a link inside
    // a scoped folder cannot reach a file outside it.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return status_only(errno == ENOENT || errno == ENOTDIR ? 404 : 403);
    std::string real = resolved.get();
    if (!scope.allows(real, true)) return status_only(403);

    Fd file;
    file.fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (file.fd < 0) return status_only(errno == ENOENT ? 404 : 403);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return status_only(403);
    if (!S_ISREG(info.st_mode)) return status_only(404);
    const auto size = static_cast<std::uint64_t>(info.st_size);

    std::string head;
    if (!read_at(file.fd, 0, size < 8192 ? size : 8192, head)) return status_only(403);

    SchemeResponse response;
    const std::string type = content_type(real, head);
    auto add_origin = [&] {
        if (auto origin = find_header(request.headers, "Origin"); origin && *origin == page_origin)
            response.headers.emplace_back("Access-Control-Allow-Origin", std::string(*origin));
    };

    auto range_header = find_header(request.headers, "Range");
    if (!range_header) {
        response.status = 200;
        response.headers.emplace_back("Content-Type", type);
        response.headers.emplace_back("Accept-Ranges", "bytes");
        add_origin();
        if (!read_at(file.fd, 0, size, response.body)) return status_only(403);
        return response;
    }

    auto ranges = parse_byte_ranges(*range_header, size);
    if (!ranges) {
        response.status = 416;
        response.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        add_origin();
        return response;
    }
    response.status = 206;
    auto content_range = [&](const ByteRange& r) {
        return "bytes " + std::to_string(r.first) + "-" + std::to_string(r.last) + "/" + std::to_string(size);
    };
    if (ranges->size() == 1) {
        const auto& r = ranges->front();
        response.headers.emplace_back("Content-Type", type);
        response.headers.emplace_back("Content-Range", content_range(r));
        add_origin();
        if (!read_at(file.fd, r.first, r.last - r.first + 1, response.body)) return status_only(403);
        return response;
    }
    const std::string separator = boundary();
    response.headers.emplace_back("Content-Type", "multipart/byteranges; boundary=" + separator);
    add_origin();
    for (const auto& r : *ranges) {
        response.body += "--" + separator + "\r\nContent-Type: " + type + "\r\nContent-Range: " + content_range(r) +
                         "\r\n\r\n";
        if (!read_at(file.fd, r.first, r.last - r.first + 1, response.body)) return status_only(403);
        response.body += "\r\n";
    }
    response.body += "--" + separator + "--\r\n";
    return response;
}

}  // namespace kova_desktop::assets
