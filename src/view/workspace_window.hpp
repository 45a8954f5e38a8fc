#pragma once
// The workspace window: the workspace service's web application in a window
// of its own web context, with no way to the application's commands. Its
// policies decide which navigations stay in the window, where outside links
// go, what a finished page load means for the start-up, and what happens when
// the page falls back to the service's sign-in page.

#include <string>
#include <string_view>

#include "core/result.hpp"
#include "main/window_shell.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::view {

// The host of Google's account sign-in pages.
inline constexpr std::string_view kGoogleSignInHost = "accounts.google.com";

// Builds the workspace window, hidden, at `address`; its first signed-in
// page shows it (or the launch start-up decides).
Status build_workspace_window(App& app, const std::string& address);

// True: the navigation stays in the window.
bool on_workspace_navigation(App& app, const std::string& url);
// New-window requests never open a window; outside links go to the opener.
void open_external_link(App& app, const std::string& url);
void on_workspace_page_load(App& app, const std::string& url, PageLoad event);
// The page in place of a page that could not load; the window shows it
// without hiding the main window.
std::string on_workspace_page_failed(App& app, const std::string& url, PageFailure why);

// True exactly for the embedded front end's page ("/" or "/index.html") on
// the origin the shell serves it from: "<scheme>://localhost" or
// "http(s)://<scheme>.localhost".
bool is_app_page(std::string_view url, std::string_view page_scheme);

// Keeps user-initiated links inside the web view's own navigation, where the
// policy applies, and turns the service's file links into downloads.
std::string workspace_link_script(std::string_view service_origin);

// The short page shown when a workspace page cannot load.
std::string failed_page_html(PageFailure why, std::string_view retry_address);
std::string failure_sentence(PageFailure why);

}  // namespace kova_desktop::view
