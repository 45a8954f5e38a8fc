/*
 * Fills the application's state registry and runs the part of the setup that needs no window
 * system. The order of the lines matters: the registry ends its states in reverse order, so a
 * state may still use those registered before it while it ends. Registering a type a second time
 * keeps the first value.
 */
#include "main/startup.hpp"

#include "connection/session_memory.hpp"
#include "downloads/downloads.hpp"
#include "login/login_state.hpp"
#include "mail_host/mail_host.hpp"
#include "mail_pdf_preview/previews.hpp"
#include "main/presentation.hpp"
#include "main/workspace_startup.hpp"
#include "updates/updates.hpp"
#include "utility/capture/capture_service.hpp"
#include "utility/mcp/auth_listeners.hpp"
#include "utility/native_performance/state.hpp"
#include "utility/setup.hpp"
#include "utility/widget/widget_pages.hpp"
#include "view/view_state.hpp"

namespace kova_desktop {

void register_early_states(App& app) {
    // Mail links may arrive before the workspace page can take them.
    app.states().emplace<mail_host::MailCommandQueue>();
    app.states().emplace<SetupComplete>();
    app.states().emplace<utility::widget::WidgetPages>();
    app.states().emplace<utility::mcp::AuthListeners>();
}

void register_shell_states(App& app) {
    auto& states = app.states();
    // The platform's opener, browser, keyring and screen capture are passed on in this function,
    // so they must be in place before it is called.
    states.emplace<downloads::Downloads>(app.platform().opener);
    states.emplace<login::LoginState>(app.platform().browser);
    states.emplace<connection::SessionMemory>(app.platform().keyring);
    states.emplace<utility::native_performance::State>();
    states.emplace<WorkspaceStartup>();
    states.emplace<view::ViewState>();
    states.emplace<utility::capture::CaptureService>(app.platform().screen_capture);
}

Status setup_headless(App& app) {
    // Made first: its key signs the preview clicks of this run only.
    app.states().emplace<mail_pdf_preview::Previews>();
    updates::setup_updates(app);
    // The result of this step alone decides the returned status.
    return utility::setup_utility(app);
}

}  // namespace kova_desktop
