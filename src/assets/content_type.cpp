/*
 * Decides the media type of an answer in two separate ways. content_type serves names and bytes
 * together: it lets sniff_content_type look at the opening bytes and falls back to the extension
 * only when they say nothing. sniff_content_type tries the container formats first, then the table
 * of fixed signatures, and leaves the rest to sniff_text. asset_file_type never sees the bytes and
 * answers from a closed list of extensions. The views returned point at constant text, so they
 * outlive the name and bytes passed in.
 */
#include "assets/content_type.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace kova_desktop::assets {
namespace {

// The length test must come first: substr throws when `at` lies beyond the end, and short files
// are ordinary input here.
bool starts(std::string_view bytes, std::string_view magic, std::size_t at = 0) {
    return bytes.size() >= at + magic.size() && bytes.substr(at, magic.size()) == magic;
}

// The lambda takes unsigned char because tolower is undefined for negative values, which bytes
// from 0x80 up would be where char is signed.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// `magic` has to be built from an sv literal: several signatures contain zero bytes, and a plain C
// string would be cut at the first one. `offset` counts from the start of the file, so "ustar" at
// 257 needs at least 262 bytes to match.
struct Signature {
    std::string_view magic;
    std::size_t offset;
    std::string_view type;
};

using namespace std::string_view_literals;

// Fixed openings; checked in order.
constexpr std::array kSignatures = {
    Signature{"\x89PNG\r\n\x1a\n"sv, 0, "image/png"},
    Signature{"\xff\xd8\xff"sv, 0, "image/jpeg"},
    Signature{"GIF87a"sv, 0, "image/gif"},
    Signature{"GIF89a"sv, 0, "image/gif"},
    Signature{"BM"sv, 0, "image/bmp"},
    Signature{"\x00\x00\x01\x00"sv, 0, "image/vnd.microsoft.icon"},
    Signature{"II*\x00"sv, 0, "image/tiff"},
    Signature{"MM\x00*"sv, 0, "image/tiff"},
    Signature{"wOFF"sv, 0, "application/font-woff"},
    Signature{"wOF2"sv, 0, "application/font-woff"},
    Signature{"\x00\x01\x00\x00\x00"sv, 0, "application/font-sfnt"},
    Signature{"OTTO"sv, 0, "application/font-sfnt"},
    Signature{"ID3"sv, 0, "audio/mpeg"},
    Signature{"OggS"sv, 0, "audio/ogg"},
    Signature{"fLaC"sv, 0, "audio/x-flac"},
    Signature{"\x1a\x45\xdf\xa3"sv, 0, "video/webm"},
    Signature{"%PDF-"sv, 0, "application/pdf"},
    Signature{"%!PS"sv, 0, "application/postscript"},
    Signature{"{\\rtf"sv, 0, "application/rtf"},
    Signature{"PK\x03\x04"sv, 0, "application/zip"},
    Signature{"\x1f\x8b"sv, 0, "application/gzip"},
    Signature{"BZh"sv, 0, "application/x-bzip2"},
    Signature{"\xfd" "7zXZ\x00"sv, 0, "application/x-xz"},
    Signature{"7z\xbc\xaf\x27\x1c"sv, 0, "application/x-7z-compressed"},
    Signature{"Rar!\x1a\x07"sv, 0, "application/vnd.rar"},
    Signature{"\x28\xb5\x2f\xfd"sv, 0, "application/zstd"},
    Signature{"ustar"sv, 257, "application/x-tar"},
    Signature{"\x7f" "ELF"sv, 0, "application/x-executable"},
    Signature{"\x00" "asm"sv, 0, "application/wasm"},
};

// Openings of an HTML document, compared without case after leading white
// space.
constexpr std::array kHtmlOpenings = {
    "<!doctype html"sv, "<html"sv, "<head"sv, "<body"sv, "<script"sv, "<iframe"sv, "<h1"sv, "<div"sv,
    "<font"sv, "<table"sv, "<a"sv, "<style"sv, "<title"sv, "<b"sv, "<br"sv, "<p"sv, "<!--"sv,
};

// Skips a UTF-8 byte order mark and then white space, so an indented "<!DOCTYPE html>" is still
// recognised.
std::optional<std::string_view> sniff_text(std::string_view bytes) {
    std::size_t start = 0;
    if (starts(bytes, "\xef\xbb\xbf")) start = 3;
    while (start < bytes.size() && (bytes[start] == ' ' || bytes[start] == '\t' || bytes[start] == '\n' ||
                                    bytes[start] == '\r' || bytes[start] == '\f'))
        ++start;
    // Only 32 bytes are copied and lowered, however large the file; the longest opening has 14
    // characters, which leaves room for the one that must follow it.
    std::string head = lower(bytes.substr(start, 32));
    if (starts(head, "<?xml")) return "text/xml";
    for (auto opening : kHtmlOpenings) {
        // A failed candidate moves on to the next opening instead of ending the search: "<body>"
        // may fail as one tag and still match as another.
        if (!starts(head, opening)) continue;
        // The tag name must end here: "<b" is not "<button".
        if (head.size() == opening.size()) return "text/html";
        // In range, because the equal-length case has just returned. A comment opening needs no
        // particular character after it, so "<!--x" counts as HTML.
        char next = head[opening.size()];
        if (opening == "<!--" || next == ' ' || next == '>' || next == '\t' || next == '\n' || next == '\r')
            return "text/html";
    }
    // Tested on the untouched bytes: "#!" after a blank or a byte order mark does not count.
    if (starts(bytes, "#!")) return "text/x-shellscript";
    return std::nullopt;
}

}  // namespace

std::optional<std::string_view> sniff_content_type(std::string_view bytes) {
    // A RIFF file names its form in bytes 8 to 11, hence the minimum of 12. An unknown form falls
    // through to the later checks.
    if (starts(bytes, "RIFF") && bytes.size() >= 12) {
        auto form = bytes.substr(8, 4);
        if (form == "WEBP") return "image/webp";
        if (form == "WAVE") return "audio/x-wav";
        if (form == "AVI ") return "video/x-msvideo";
    }
    // Here the tag sits at byte 4 and the brand at byte 8. Unlike RIFF, an unlisted brand such as
    // "isom" is settled at once as video/mp4.
    if (starts(bytes, "ftyp", 4) && bytes.size() >= 12) {
        auto brand = bytes.substr(8, 4);
        if (brand == "avif" || brand == "avis") return "image/avif";
        if (brand == "heic" || brand == "heix") return "image/heif";
        if (brand == "qt  ") return "video/quicktime";
        if (brand == "M4A ") return "audio/mp4";
        return "video/mp4";
    }
    for (const auto& signature : kSignatures)
        if (starts(bytes, signature.magic, signature.offset)) return signature.type;
    return sniff_text(bytes);
}

std::string content_type(std::string_view name, std::string_view bytes) {
    // Comes before sniffing because an SVG file often opens with "<?xml", which would make it
    // text/xml.
    if (name.size() >= 4 && name.substr(name.size() - 4) == ".svg") return "image/svg+xml";
    if (auto sniffed = sniff_content_type(bytes); sniffed && *sniffed != "text/plain") return std::string(*sniffed);

    // Takes the text after the last dot of the last path component, so the dot in "v1.2/readme" is
    // not mistaken for an extension and the extension stays empty.
    std::string_view extension;
    auto slash = name.rfind('/');
    auto base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (auto dot = base.rfind('.'); dot != std::string_view::npos) extension = base.substr(dot + 1);
    // Reached only when the bytes gave no type, as with most scripts and style sheets: "app.js"
    // holding plain code becomes text/javascript here.
    static const std::array<std::pair<std::string_view, std::string_view>, 16> kByExtension = {{
        {"css", "text/css"}, {"less", "text/css"}, {"sass", "text/css"}, {"styl", "text/css"},
        {"csv", "text/csv"}, {"html", "text/html"}, {"ico", "image/vnd.microsoft.icon"},
        {"js", "text/javascript"}, {"mjs", "text/javascript"}, {"json", "application/json"},
        {"jsonld", "application/ld+json"}, {"mp4", "video/mp4"}, {"bin", "application/octet-stream"},
        {"rtf", "application/rtf"}, {"svg", "image/svg+xml"}, {"txt", "text/plain"},
    }};
    for (const auto& [ext, type] : kByExtension)
        if (ext == extension) return std::string(type);
    return "text/html";
}

std::optional<std::string_view> asset_file_type(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 25> kServed = {{
        {"png", "image/png"},   {"jpg", "image/jpeg"},   {"jpeg", "image/jpeg"},  {"gif", "image/gif"},
        {"webp", "image/webp"}, {"avif", "image/avif"},  {"bmp", "image/bmp"},    {"ico", "image/vnd.microsoft.icon"},
        {"tif", "image/tiff"},  {"tiff", "image/tiff"},  {"mp3", "audio/mpeg"},   {"m4a", "audio/mp4"},
        {"aac", "audio/aac"},   {"wav", "audio/wav"},    {"flac", "audio/flac"},  {"oga", "audio/ogg"},
        {"ogg", "audio/ogg"},   {"opus", "audio/ogg"},   {"mp4", "video/mp4"},    {"m4v", "video/mp4"},
        {"mov", "video/quicktime"}, {"webm", "video/webm"}, {"ogv", "video/ogg"}, {"mkv", "video/x-matroska"},
        {"pdf", "application/pdf"},
    }};
    auto slash = name.rfind('/');
    auto base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    auto dot = base.rfind('.');
    // A name without a dot, or with its only dot in front such as ".png", has no extension and is
    // refused.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    // Only the last extension counts, in any case: "Photo.JPG" is looked up as "jpg", and
    // "a.png.html" as "html", which is not served.
    const std::string extension = lower(base.substr(dot + 1));
    for (const auto& [ext, type] : kServed)
        if (ext == extension) return type;
    return std::nullopt;
}

}  // namespace kova_desktop::assets
