/*
 * Reads the page's message without exceptions for malformed text, then looks up each member and
 * tests its type before converting it. A missing or mistyped member falls back to zero, an empty
 * text or an empty list.
 */
#include "mail_host/mail_host_request.hpp"

#include <cmath>
#include <limits>

#include "mail_host/text_cut.hpp"

namespace kova_desktop::mail_host {
namespace {

using nlohmann::json;

std::string cut_member(const json& request, const char* key, std::size_t limit) {
    auto it = request.find(key);
    if (it == request.end() || !it->is_string()) return "";
    return cut_to_graphemes(it->get_ref<const std::string&>(), limit);
}

}  // namespace

// The last argument turns parse exceptions off.
json read_mail_host_message(std::string_view text) { return json::parse(text, nullptr, false); }

std::int64_t badge_count(const json& request) {
    auto it = request.find("count");
    if (it == request.end() || !it->is_number()) return 0;
    if (it->is_number_integer()) {
        // Converting such a value directly would wrap to a negative number; 9223372036854775808
        // becomes INT64_MAX.
        if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return INT64_MAX;
        return it->get<std::int64_t>();
    }
    double value = it->get<double>();
    if (!std::isfinite(value)) return 0;
    // Casting a double outside the 64-bit range is undefined, so the ends are handled first. The
    // bound lies slightly below 2^63, about 9.223e18. Ordinary values truncate: 2.7 gives 2.
    if (value >= 9.2e18) return INT64_MAX;
    if (value <= -9.2e18) return INT64_MIN;
    return static_cast<std::int64_t>(value);
}

native::DesktopNotification requested_notification(const json& request) {
    return {cut_member(request, "id", kIdLimit), cut_member(request, "title", kTitleLimit),
            cut_member(request, "subtitle", kSubtitleLimit), cut_member(request, "body", kBodyLimit),
            cut_member(request, "thread", kThreadLimit)};
}

// Entries that are not text are skipped: ["a", 3, "b"] gives "a" and "b".
std::vector<std::string> withdrawn_ids(const json& request) {
    std::vector<std::string> ids;
    if (auto it = request.find("ids"); it != request.end() && it->is_array())
        for (const auto& id : *it)
            if (id.is_string()) ids.push_back(id.get<std::string>());
    return ids;
}

}  // namespace kova_desktop::mail_host
