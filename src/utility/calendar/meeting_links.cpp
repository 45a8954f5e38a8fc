/*
 * Checks parsed addresses against fixed host lists and scans free text for web addresses. The two
 * public functions do not call each other; both rely on connection::Url, so text that does not
 * parse gives false in one and is dropped in the other. The scan finds where a link starts in a
 * lower-cased copy but cuts the link from the original text, in its written case.
 */
#include "utility/calendar/meeting_links.hpp"

#include <algorithm>
#include <array>

#include "connection/url.hpp"
#include "utility/text/unicode_text.hpp"

namespace kova_desktop::utility::calendar {
namespace {

constexpr std::array<std::string_view, 2> kCalendarHosts = {"www.google.com", "calendar.google.com"};
constexpr std::array<std::string_view, 4> kMeetingHosts = {"meet.google.com", "teams.microsoft.com", "teams.live.com",
                                                           "teams.cloud.microsoft"};
constexpr std::array<std::string_view, 3> kMeetingDomains = {"zoom.us", "zoomgov.com", "webex.com"};

bool is_or_under(std::string_view host, std::string_view domain) {
    return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                              host[host.size() - domain.size() - 1] == '.');
}

bool ends_link(char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '<' || c == '>' || c == '"' || c == '\'';
}

}  // namespace

bool is_meeting_link(std::string_view text) {
    auto url = connection::Url::parse(text);
    if (!url) return false;
    if (text::lower(url->scheme()) != "https" || url->has_credentials() || url->port()) return false;
    const std::string host = text::lower(url->host());
    if (host.empty()) return false;
    // For these hosts the name alone is not enough; the path must also begin with /calendar/.
    for (auto h : kCalendarHosts)
        if (host == h && url->path().starts_with("/calendar/")) return true;
    for (auto h : kMeetingHosts)
        if (host == h) return true;
    for (auto d : kMeetingDomains)
        if (is_or_under(host, d)) return true;
    return false;
}

std::vector<std::string> find_links(std::string_view text, std::size_t limit) {
    std::vector<std::string> out;
    std::string lowered(text);
    // Lowered byte by byte, so the copy keeps its length and an offset found in it also holds in
    // `text`.
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t at = 0;
    while (out.size() < limit && at < text.size()) {
        std::size_t best = std::string_view::npos;
        std::size_t skip = 0;
        for (std::string_view start : {"https://", "http://", "www."}) {
            std::size_t found = lowered.find(start, at);
            // A miss is npos, the largest value, so it never beats a hit, and the nearest start
            // wins whatever its place in the list.
            if (found < best) {
                best = found;
                skip = start.size();
            }
        }
        if (best == std::string_view::npos) break;
        std::size_t end = best;
        while (end < text.size() && !ends_link(text[end])) ++end;
        std::string link(text.substr(best, end - best));
        // Punctuation that closes the sentence is not part of the address.
        while (!link.empty() && std::string_view(".,;:!?)]}").find(link.back()) != std::string_view::npos) link.pop_back();
        at = std::max(end, best + skip);
        if (link.size() <= skip) continue;
        if (lowered.compare(best, 4, "www.") == 0) link = "http://" + link;
        if (auto parsed = connection::Url::parse(link)) out.push_back(parsed->text());
    }
    return out;
}

}  // namespace kova_desktop::utility::calendar
