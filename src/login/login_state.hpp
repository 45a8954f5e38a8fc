#pragma once
// The pending browser sign-in, if any.
//
// A pending sign-in holds the flow id and code that the service gave, the
// verifier that only this process knows (never shown, logged or stored
// elsewhere) and, when the browser can hand the approval back, the running
// return server. Dropping it stops that server.

#include <functional>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "connection/url.hpp"
#include "core/result.hpp"
#include "login/browser_return/browser_return.hpp"
#include "native/browser_opener.hpp"
#include "runtime/named_lock.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::login {

struct PendingLogin {
    std::string id;
    std::string verifier;
    std::string code;
    connection::Url sign_in_url;
    std::unique_ptr<browser_return::BrowserReturn> browser_return;
};

class LoginState {
public:
    // Puts the six-digit code on the clipboard, marked as concealed for
    // clipboard managers; installed by the window system.
    using CodeCopier = std::function<Status(std::string_view code)>;

    explicit LoginState(std::shared_ptr<native::BrowserOpener> opener)
        : pending_("poisoned lock: another task failed inside"), opener_(std::move(opener)) {}

    runtime::NamedLock<std::optional<PendingLogin>>& pending() { return pending_; }

    native::BrowserOpener& opener() { return *opener_; }

    void use_code_copier(CodeCopier copier);
    // Fails when no clipboard is available (no window system).
    Status copy_code(std::string_view code);

private:
    runtime::NamedLock<std::optional<PendingLogin>> pending_;
    std::shared_ptr<native::BrowserOpener> opener_;
    std::mutex copier_mutex_;
    CodeCopier copier_;
};

}  // namespace kova_desktop::login
