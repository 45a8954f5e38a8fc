#pragma once
// Where the application's own windows may go. They show nothing but the
// embedded front end: an outside link goes to the user's browser instead,
// and everything else is refused. The same origin rule decides which pages
// may use the application's schemes at all.

#include <string_view>

namespace kova_desktop::shell {

enum class NavigationVerdict { load, open_in_browser, refuse };

// page_origin: "kova://localhost". A new-window request never opens a
// window; its outside link still goes to the browser.
NavigationVerdict app_window_navigation(std::string_view address, std::string_view page_origin, bool new_window);

// True when the address is a page of the application's own origin.
bool is_own_page(std::string_view address, std::string_view page_origin);

}  // namespace kova_desktop::shell
