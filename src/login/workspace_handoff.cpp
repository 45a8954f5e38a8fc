#include "login/workspace_handoff.hpp"

#include "main/app.hpp"
#include "main/presentation.hpp"
#include "utility/launcher_services.hpp"

namespace kova_desktop::login {

Status hide_launcher_after_sign_in(App& app) {
    if (auto* slot = app.state<utility::LauncherServicesSlot>()) return slot->get()->hide_launcher(app);
    return app.windows().hide("launcher");
}

Status open_workspace_after_sign_in(App& app, const std::string& url) { return open_workspace_at(app, url); }

}  // namespace kova_desktop::login
