#include "login/workspace_handoff.hpp"

#include "main/app.hpp"

namespace kova_desktop::login {

Status hide_launcher_after_sign_in(App& app) { return app.windows().hide("launcher"); }

Status open_workspace_after_sign_in(App& app, const std::string& url) {
    (void)url;
    KOVA_TRY(app.windows().show("workspace"));
    return app.windows().focus("workspace");
}

}  // namespace kova_desktop::login
