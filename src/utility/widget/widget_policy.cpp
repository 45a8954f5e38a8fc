/*
 * Turns the addresses a view asks for into a content-security policy, or an error if one does not
 * qualify. Each address is reduced to its origin before it enters the text, so paths and queries
 * do not reach the header.
 */
#include "utility/widget/widget_policy.hpp"

#include <algorithm>
#include <cctype>

#include "connection/url.hpp"

namespace kova_desktop::utility::widget {
namespace {

constexpr std::size_t kMaxAddressBytes = 3'000;

// Blanks and semicolons separate sources and directives in a policy, so a host containing them
// must not get through. Colons and brackets are let in for IPv6 literals.
bool plain_host(std::string_view host) {
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == ':' || c == '[' || c == ']';
    });
}

}  // namespace

Result<std::string> widget_domain_origin(std::string_view address) {
    auto url = connection::Url::parse(address);
    if (!url) return Error("Invalid widget URL");
    std::string host = url->host();
    if (address.size() > kMaxAddressBytes || url->scheme() != "https" || url->has_credentials() || !plain_host(host))
        return Error("Widget domains must use HTTPS");
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string origin = "https://" + host;
    // The default port is dropped: 443 leaves the bare origin, while 8443 is appended as ":8443".
    if (auto port = url->port(); port && *port != "443") origin += ":" + *port;
    return origin;
}

Result<std::string> check_widget_domains(const std::vector<std::string>& addresses) {
    // The limit holds for each list by itself, and duplicates count towards it.
    if (addresses.size() > kMaxWidgetDomains) return Error("Too many requested widget domains");
    std::string joined;
    for (const auto& address : addresses) {
        const std::string origin = KOVA_TRY(widget_domain_origin(address));
        if (!joined.empty()) joined += ' ';
        joined += origin;
    }
    return joined;
}

Result<std::string> widget_csp(const WidgetPolicy& policy) {
    static const std::vector<std::string> kNone;
    const std::string resources = KOVA_TRY(check_widget_domains(policy.resources.value_or(kNone)));
    std::string connections = KOVA_TRY(check_widget_domains(policy.connections.value_or(kNone)));
    // The resource list may stay empty, since its directives name other sources as well;
    // connect-src has nothing else to name.
    if (connections.empty()) connections = "'none'";
    // "about:" covers the srcdoc frame of registered HTML. An embed replaces it with its own
    // origin, and checking it here makes a page with an unsuitable embed fail before it is
    // registered.
    std::string frames = "about:";
    if (policy.embed) frames = KOVA_TRY(widget_domain_origin(*policy.embed));
    return "default-src 'none'; script-src 'unsafe-inline' " + resources + "; style-src 'unsafe-inline' " + resources +
           "; img-src data: blob: " + resources + "; font-src data: " + resources + "; connect-src " + connections +
           "; frame-src " + frames +
           "; worker-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'; sandbox allow-scripts";
}

}  // namespace kova_desktop::utility::widget
