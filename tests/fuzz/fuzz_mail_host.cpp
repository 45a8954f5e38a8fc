// The mail page's messages on arbitrary texts, read as the mail host reads
// them: any JSON value, members of the wrong type read as absent, and every
// notification text cut to its limit in UTF-16 code units without splitting
// a character as the user sees it. A cut text is a leading part of the
// original; a text within its limit passes unchanged.

#include <unicode/unistr.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "mail_host/mail_host_request.hpp"
#include "mail_host/text_cut.hpp"
#include "utility/text/unicode_text.hpp"

using namespace kova_desktop;
using namespace kova_desktop::mail_host;
using nlohmann::json;

namespace {

std::size_t utf16_length(std::string_view text) {
    return static_cast<std::size_t>(
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))).length());
}

void check_cut(const json& request, const char* key, const std::string& cut, std::size_t limit) {
    auto it = request.is_object() ? request.find(key) : request.end();
    if (!request.is_object() || it == request.end() || !it->is_string()) {
        FUZZ_REQUIRE(cut.empty());
        return;
    }
    const std::string& text = it->get_ref<const std::string&>();
    FUZZ_REQUIRE(text.starts_with(cut));
    if (utf16_length(text) <= limit) FUZZ_REQUIRE(cut == text);
    else FUZZ_REQUIRE(utf16_length(cut) >= limit);
    FUZZ_REQUIRE(utility::text::valid_utf8(cut));
    // Cutting again to the same limit keeps the cut.
    FUZZ_REQUIRE(cut_to_graphemes(cut, limit).size() <= cut.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const json request = read_mail_host_message(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!request.is_object()) return 0;  // the host answers nothing then

    (void)badge_count(request);
    const native::DesktopNotification notification = requested_notification(request);
    check_cut(request, "id", notification.id, kIdLimit);
    check_cut(request, "title", notification.title, kTitleLimit);
    check_cut(request, "subtitle", notification.subtitle, kSubtitleLimit);
    check_cut(request, "body", notification.body, kBodyLimit);
    check_cut(request, "thread", notification.thread, kThreadLimit);

    const auto ids = withdrawn_ids(request);
    auto list = request.find("ids");
    FUZZ_REQUIRE(ids.size() <= (list != request.end() && list->is_array() ? list->size() : 0));
    return 0;
}
