#pragma once
// What the user sees at start and on re-activation: the start decision, the
// launch start-up of the workspace window, and the openers that show, focus,
// hide and destroy the main, workspace and desktop-settings windows.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"
#include "main/app.hpp"

namespace kova_desktop {

// The background of the application's dark pages and of the workspace
// window, shown until a page paints.
inline constexpr config::Rgba kPageBackground{0x18, 0x15, 0x1d, 0xff};

enum class StartupOutcome { signed_in, sign_in_needed, no_answer };

// "main", "workspace", "launcher", "chat", "desktop-settings", "downloads", "updates".
const std::vector<std::string>& shell_window_labels();

// The workspace service origin (test builds: KOVA_TEST_SERVICE_ORIGIN when set).
std::string workspace_service_origin();
std::string workspace_resume_address();

// Origin ("scheme://host[:port]", default port left out) and path of an
// absolute address; empty origin for addresses without an authority.
struct AddressParts {
    std::string origin;
    std::string path;
};
AddressParts address_parts(std::string_view address);
bool is_workspace_origin(std::string_view address);
// The service's sign-in pages: "/login" and paths below "/api/auth/".
bool is_sign_in_path(std::string_view path);

void open_workspace_at_launch(App& app);
void present_workspace(App& app, StartupOutcome outcome);
void refocus_app(App& app);
bool any_window_visible(App& app, const std::vector<std::string>& labels);

Status show_workspace(App& app);
Status open_workspace_at(App& app, const std::string& address);
Status focus_workspace_window(App& app);
Status open_connect_window(App& app);
Status open_desktop_settings_window(App& app);

void destroy_workspace_window(App& app);
void show_main_window(App& app);
void present_main_window(App& app);
void open_workspace_for_mail(App& app, const nlohmann::json& mail_command);

// Window-ready work: placement, then for "main" the start decision.
void restore_window_placement(App& app, const std::string& label);
Status apply_window_placement(App& app, std::string_view label);
Status show_window(App& app, std::string_view label);

// Set as the last step of the setup step.
class SetupComplete {
public:
    void set() { done_ = true; }
    bool get() const { return done_; }

private:
    std::atomic<bool> done_{false};
};

}  // namespace kova_desktop

namespace kova_desktop {

// The application menu's "New Message" item: the mail host gives it its
// accelerator while the workspace shows mail, and takes it away otherwise.
class MailNewMenuItem {
public:
    void set_accelerator(App& app, std::string_view accelerator) {
        app.windows().set_menu_accelerator("mail-new", accelerator);
    }
};

}  // namespace kova_desktop
