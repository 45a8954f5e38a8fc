#pragma once
// Helpers of the shell's own commands, kept apart for tests.

#include <string>
#include <string_view>

namespace kova_desktop {

inline constexpr std::size_t kMaxSearchQuery = 200;

// Trimmed of white space at both ends and cut to 200 characters.
std::string clean_search_query(std::string_view query);

// "/app", "/contacts" and paths below "/app/", except the guest pages.
bool is_workspace_app_path(std::string_view path);

// The page script that hands a search to the open workspace page.
std::string workspace_search_script(const std::string& query);

// The resume address with the "kova-search" fragment.
std::string workspace_search_address(const std::string& query);

// application/x-www-form-urlencoded form of one value.
std::string form_encode(std::string_view text);

}  // namespace kova_desktop
