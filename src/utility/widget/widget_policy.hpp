#pragma once
// What an interactive view may reach: HTTPS origins for its resources and
// its connections, or one outside page shown in its place, and the
// content-security policy made from that.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "json/typed.hpp"

namespace kova_desktop::utility::widget {

struct WidgetPolicy {
    std::optional<std::vector<std::string>> resources;
    std::optional<std::vector<std::string>> connections;
    std::optional<std::string> embed;
};
constexpr auto describe(json::Tag<WidgetPolicy>) {
    return json::record<WidgetPolicy>("WidgetPolicy", json::field("resources", &WidgetPolicy::resources),
                                      json::field("connections", &WidgetPolicy::connections),
                                      json::field("embed", &WidgetPolicy::embed));
}

inline constexpr std::size_t kMaxWidgetDomains = 8;

// The origin ("https://host[:port]") of an HTTPS address without user name
// or password, at most 3,000 bytes, whose host is plain ASCII.
Result<std::string> widget_domain_origin(std::string_view address);

// The origins joined by single blanks; more than 8 are refused.
Result<std::string> check_widget_domains(const std::vector<std::string>& addresses);

Result<std::string> widget_csp(const WidgetPolicy& policy);

}  // namespace kova_desktop::utility::widget
