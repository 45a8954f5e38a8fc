#include "utility/quicklinks/quicklinks.hpp"

#include <openssl/rand.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <optional>

#include "connection/url.hpp"
#include "utility/shortcuts/chord.hpp"
#include "utility/text/unicode_text.hpp"

namespace kova_desktop::utility {
namespace {

constexpr std::size_t kMaxTargetBytes = 4096;
constexpr std::size_t kMaxNameCharacters = 120;

bool is_web_address(const connection::Url& url) {
    std::string scheme = url.scheme();
    return (scheme == "http" || scheme == "https") && !url.has_credentials();
}

// The file system can read the path's metadata, following links.
bool existing_absolute_path(std::string_view target) {
    if (target.empty() || target.front() != '/') return false;
    struct stat info {};
    return ::stat(std::string(target).c_str(), &info) == 0;
}

// "scheme:" at the start of the text, the scheme as RFC 3986 spells it.
// The URL parser only takes addresses with an authority, so "mailto:",
// "data:" or "javascript:" texts are told apart from text that is no
// address at all by this.
std::optional<std::string> leading_scheme(std::string_view text) {
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        char c = text[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(i > 0 && other)) return std::nullopt;
        scheme += static_cast<char>(letter ? (c | 0x20) : c);
    }
    return scheme;
}

std::string ascii_lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
    return text;
}

std::string hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// file: URI of an absolute path, every byte outside the unreserved set and
// "/" percent-encoded.
std::string file_uri(std::string_view path) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

}  // namespace

Status validate_link_target(std::string_view target) {
    if (target.size() > kMaxTargetBytes) return Error("Target is too long");
    if (auto url = connection::Url::parse(target); url && is_web_address(*url)) return {};
    if (existing_absolute_path(target)) return {};
    return Error("Use an HTTP(S) URL or an existing absolute file/folder path");
}

std::string link_target_uri(std::string_view target) {
    if (!target.empty() && target.front() == '/') return file_uri(target);
    return std::string(target);
}

Result<std::string> checked_web_address(std::string_view text) {
    auto url = connection::Url::parse(text);
    if (!url) {
        auto scheme = leading_scheme(text);
        if (scheme && *scheme != "http" && *scheme != "https") return Error("Only HTTP(S) links are allowed");
        return Error("Invalid URL");
    }
    if (!is_web_address(*url)) return Error("Only HTTP(S) links are allowed");
    // Host names compare without case; the address is opened as written
    // with its host in lower case.
    std::string host = url->host();
    if (std::string lower = ascii_lower(host); lower != host) {
        auto lowered = url->with_host(lower);
        if (!lowered) return Error("Invalid URL");
        return lowered->text();
    }
    return url->text();
}

std::string new_link_id() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        // OpenSSL's generator only fails when it cannot be seeded; an id
        // that is not random is worse than none.
        std::abort();
    }
    return "link_" + hex(bytes.data(), bytes.size());
}

Result<std::vector<Quicklink>> list_links(store::Connection& db) {
    auto st = db.prepare("SELECT id,name,target FROM quicklinks ORDER BY name COLLATE NOCASE");
    if (!st) return std::move(st).error();
    std::vector<Quicklink> links;
    while (true) {
        auto row = st->step();
        if (!row) return std::move(row).error();
        if (!*row) break;
        links.push_back({st->text(0), st->text(1), st->text(2)});
    }
    return links;
}

Status save_link(store::Connection& db, const SaveLink& input) {
    KOVA_TRY(validate_link_target(input.target));
    std::string_view name = trim_unicode_space(input.name);
    if (name.empty() || text::scalar_count(input.name) > kMaxNameCharacters)
        return Error("Enter a name of at most 120 characters");
    std::string id = input.id ? *input.id : new_link_id();
    auto st = db.prepare(
        "INSERT INTO quicklinks VALUES(?1,?2,?3) ON CONFLICT(id) DO UPDATE SET name=excluded.name,target=excluded.target");
    if (!st) return std::move(st).error();
    st->bind_all(id, std::string(name), input.target);
    return st->run();
}

Status delete_link(store::Connection& db, std::string_view id) {
    auto st = db.prepare("DELETE FROM quicklinks WHERE id=?1");
    if (!st) return std::move(st).error();
    st->bind(1, id);
    return st->run();
}

Result<std::string> link_target(store::Connection& db, std::string_view id) {
    auto st = db.prepare("SELECT target FROM quicklinks WHERE id=?1");
    if (!st) return Error("Quicklink unavailable");
    st->bind(1, id);
    auto row = st->step();
    if (!row || !*row) return Error("Quicklink unavailable");
    return st->text(0);
}

Status insert_quicklink_if_new(store::Connection& db, std::string_view path) {
    if (!text::valid_utf8(path)) return Error("Invalid local path");
    // The last component as a path library sees it: trailing slashes do not
    // count, and "/" or a path ending in ".." has none.
    std::string_view name = path;
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    std::string_view last = trimmed.substr(trimmed.find_last_of('/') == std::string_view::npos ? 0 : trimmed.find_last_of('/') + 1);
    if (!last.empty() && last != ".." && last != "/") name = last;
    auto st = db.prepare(
        "INSERT INTO quicklinks(id,name,target) SELECT ?1,?2,?3 WHERE NOT EXISTS (SELECT 1 FROM quicklinks WHERE "
        "target=?3)");
    if (!st) return std::move(st).error();
    st->bind_all(new_link_id(), std::string(name), std::string(path));
    return st->run();
}

}  // namespace kova_desktop::utility
