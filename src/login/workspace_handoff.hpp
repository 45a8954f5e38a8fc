#pragma once
// What a finished sign-in asks of the windows: the launcher hides and the
// workspace window opens at the service's session page.

#include <string>

#include "core/result.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::login {

Status hide_launcher_after_sign_in(App& app);
Status open_workspace_after_sign_in(App& app, const std::string& url);

}  // namespace kova_desktop::login
