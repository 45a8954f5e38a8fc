#include "login/workspace_handoff.hpp"

#include "main/app.hpp"
#include "main/main_step.hpp"
#include "main/presentation.hpp"
#include "utility/launcher_window/launcher_window.hpp"

namespace kova_desktop::login {

// Sign-in finishes on a task thread; the windows it changes live on the main thread.

Status hide_launcher_after_sign_in(App& app) {
    return on_main_thread(app, [&app] { return utility::hide_launcher(app); });
}

Status open_workspace_after_sign_in(App& app, const std::string& url) {
    return on_main_thread(app, [&app, url] { return open_workspace_at(app, url); });
}

}  // namespace kova_desktop::login
