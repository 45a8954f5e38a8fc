// The PDF preview link reader and the saved file's name, on arbitrary texts.
// The first line of the input is read as a link of the service's origin, the
// rest as a proposed file name. A link is taken only on the service's own
// origin, for an attachment path, with the marker last; the name always ends
// in ".pdf", stays within its length, and carries no path or control
// character.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "connection/url.hpp"
#include "fuzz_check.hpp"
#include "mail_pdf_preview/preview_links.hpp"
#include "utility/text/unicode_text.hpp"

using namespace kova_desktop;
using namespace kova_desktop::mail_pdf_preview;

namespace {

constexpr std::string_view kOrigin = "https://kova.example";

void check_link(std::string_view url) {
    const auto link = parse_preview_link(url, kOrigin);
    if (!link) return;
    FUZZ_REQUIRE(url.find('#') == std::string_view::npos);
    FUZZ_REQUIRE(link->source.starts_with("/api/mail/"));
    // The marker is the query's last member, so the token holds no "&".
    FUZZ_REQUIRE(link->token.find('&') == std::string::npos);
    // The link as the URL reader writes it (control bytes percent-encoded)
    // ends with the token.
    const auto written = connection::Url::parse(url);
    FUZZ_REQUIRE(written && written->text().ends_with(link->token));
    // Only the service's own origin, however the link spells it.
    FUZZ_REQUIRE(written->origin() == kOrigin);
}

void check_name(std::string_view proposed) {
    const std::string name = preview_file_name(proposed);
    FUZZ_REQUIRE(name.ends_with(".pdf"));
    FUZZ_REQUIRE(name.size() > 4 && name.size() <= 180 + 4);
    FUZZ_REQUIRE(utility::text::valid_utf8(name));
    for (unsigned char c : name) FUZZ_REQUIRE(c >= 0x20 && c != 0x7f && c != '/' && c != '\\' && c != ':');
    // Direction marks could make the name read backwards.
    for (std::string_view mark : {"\xE2\x80\xAA", "\xE2\x80\xAB", "\xE2\x80\xAC", "\xE2\x80\xAD", "\xE2\x80\xAE",
                                  "\xE2\x81\xA6", "\xE2\x81\xA7", "\xE2\x81\xA8", "\xE2\x81\xA9"})
        FUZZ_REQUIRE(name.find(mark) == std::string::npos);
    // Cleaning a clean name changes nothing.
    FUZZ_REQUIRE(preview_file_name(name) == name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto line_end = text.find('\n');
    check_link(text.substr(0, line_end));
    check_name(line_end == std::string_view::npos ? std::string_view() : text.substr(line_end + 1));
    return 0;
}
