#include "login/workspace_handoff.hpp"

#include "main/app.hpp"
#include "utility/launcher_services.hpp"

namespace kova_desktop::login {

Status hide_launcher_after_sign_in(App& app) {
    if (auto* slot = app.state<utility::LauncherServicesSlot>()) return slot->get()->hide_launcher(app);
    return app.windows().hide("launcher");
}

// The workspace window at the session page. Until the window shell's own
// opener is reachable from here, the workspace window is shown as it is.
Status open_workspace_after_sign_in(App& app, const std::string& url) {
    (void)url;
    KOVA_TRY(app.windows().show("workspace"));
    return app.windows().focus("workspace");
}

}  // namespace kova_desktop::login
