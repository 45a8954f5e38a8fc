/*
 * Asks the update endpoint for its manifest and turns the answer into a Release, or into none when
 * nothing is offered. The endpoint, key and version rule come from the updater section of the
 * built-in configuration; request_release sends the request, parses the body and hands the JSON to
 * release_of, which checks it and copies out this platform's package. Transport, status and
 * manifest failures come back as an Error, while unusable notes or dates are merely left out.
 */
#include "updates/manifest_request.hpp"

#include <charconv>

#include "config/app_config.hpp"
#include "connection/service_origin.hpp"
#include "core/build_settings.hpp"

namespace kova_desktop::updates {
namespace {

using Json = nlohmann::json;

// Appended to a named string rather than added to a temporary: GCC 12
// mistakes the move of that temporary for an overflow.
Error unreadable(std::string_view why) {
    std::string text = "The update manifest could not be read: ";
    text.append(why);
    return Error(std::move(text));
}

// Reads exactly `count` decimal digits from `at`, so signs and blanks are refused, as is a field
// that runs past the end. For "2026-01-05" with at 5 and count 2 the result is 1.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Null stands both for an absent member and for one of another type, so callers treat the two
// alike. The pointer refers into `object` and holds only while that value stays unchanged.
const std::string* text_member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// Takes the manifest by value because the Release keeps it whole. `value` and the text pointers
// refer into it, so the strings are copied out before the final move.
Result<Release> release_of(json::ServiceJson manifest, std::chrono::milliseconds limit) {
    const Json& value = manifest.value;
    if (!value.is_object()) return unreadable("not an object");
    if (manifest.has_repeats_in("")) return unreadable("a repeated member");
    Release release;
    auto version = text_member(value, "version");
    if (!version) return unreadable("missing `version`");
    release.version = *version;
    if (auto notes = text_member(value, "notes")) release.notes = *notes;
    // A date that does not parse gives none here and does not stop the release from being offered.
    if (auto date = text_member(value, "pub_date")) release.published_at = parse_rfc3339(*date);
    auto platforms = value.find("platforms");
    if (platforms == value.end() || !platforms->is_object()) return unreadable("missing `platforms`");
    auto mine = platforms->find(kPlatformKey);
    if (mine == platforms->end() || !mine->is_object())
        return unreadable(std::string("no package for ").append(kPlatformKey));
    auto url = text_member(*mine, "url");
    auto signature = text_member(*mine, "signature");
    if (!url || !signature) return unreadable("the package needs `url` and `signature`");
    auto parsed_url = connection::Url::parse(*url);
    if (!parsed_url || parsed_url->scheme() != "https") return unreadable("the package address is not https");
    release.url = *url;
    release.signature = *signature;
    release.limit = limit;
    release.manifest = std::move(manifest);
    return release;
}

}  // namespace

Result<UpdaterSettings> builtin_updater_settings() {
    auto config = config::builtin_app_config();
    if (!config) return std::move(config).error();
    auto it = config->plugins.find("updater");
    if (it == config->plugins.end()) return Error("The updater is not configured.");
    const auto& updater = it->second;
    UpdaterSettings settings;
    settings.endpoint = updater.at("endpoints").at(0).get<std::string>();
    settings.public_key = updater.at("pubkey").get<std::string>();
    settings.require_signed_version = updater.at("requireSignedVersion").get<bool>();
    // Test builds point the workspace service, and with it the update
    // endpoint, at a local stand-in.
    const std::string built_in = build::kServiceOrigin;
    // Swaps only the origin and keeps the path behind it; an endpoint that does not begin with the
    // built-in origin stays as configured.
    if (settings.endpoint.starts_with(built_in))
        settings.endpoint = connection::service_origin() + settings.endpoint.substr(built_in.size());
    return settings;
}

Result<std::optional<Release>> request_release(const UpdaterSettings& settings) {
    auto client = connection::HttpClient::build({settings.limit});
    if (!client) return std::move(client).error();
    connection::HttpRequest request;
    request.url = settings.endpoint;
    request.headers.push_back({"Accept", "application/json"});
    auto response = client->send(request);
    if (!response) return std::move(response).error();
    // 204 lies inside the 200 to 299 range accepted below, so it has to be caught first; otherwise
    // its missing body would be parsed as a manifest.
    if (response->status == 204) return std::optional<Release>();
    if (response->status < 200 || response->status > 299)
        return Error("The update endpoint answered status " + std::to_string(response->status) + ".");
    if (response->body_error) return unreadable(*response->body_error);
    auto manifest = json::parse_service(response->body);
    if (!manifest) return unreadable(manifest.error().message);
    auto release = release_of(std::move(manifest).value(), settings.limit);
    if (!release) return std::move(release).error();
    return std::optional<Release>(std::move(release).value());
}

std::optional<std::int64_t> parse_rfc3339(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS[.fraction](Z|±HH:MM)
    auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    // Twenty characters are the 19 of date and time plus at least one for the zone, which keeps
    // the fixed indexes below, up to text[19], in bounds.
    if (!year || !month || !day || !hour || !minute || !second || text.size() < 20) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't' && text[10] != ' ') ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    std::size_t at = 19;
    // A fraction is skipped, not rounded, and its dot needs at least one digit after it.
    if (text[at] == '.') {
        ++at;
        std::size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        if (at == start) return std::nullopt;
    }
    int offset = 0;
    std::string_view zone = text.substr(at);
    if (zone == "Z" || zone == "z") {
        offset = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        auto oh = digits(zone, 1, 2), om = digits(zone, 4, 2);
        if (!oh || !om || *oh > 23 || *om > 59) return std::nullopt;
        offset = (zone[0] == '-' ? -1 : 1) * (*oh * 3600 + *om * 60);
    } else {
        return std::nullopt;
    }
    using namespace std::chrono;
    year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                        std::chrono::day(static_cast<unsigned>(*day))};
    // ok() rejects dates such as 30 February before they are converted to days. Second 60 admits a
    // leap second, which counts the same as second 0 of the next minute.
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
    auto days = sys_days(date).time_since_epoch();
    // Subtracting the offset leads to UTC: 2026-01-05T10:00:00+02:00 is 1767571200 for the day,
    // plus 36000, minus 7200, which gives 1767600000.
    return duration_cast<seconds>(days).count() + *hour * 3600 + *minute * 60 + *second - offset;
}

}  // namespace kova_desktop::updates
