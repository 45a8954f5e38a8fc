/*
 * Opens the mailbox settings page for the session's workspace service. The launcher check comes
 * first, then the session supplies the base address, and the finished address goes to the
 * platform's browser opener.
 */
#include "utility/mail/mail_settings_command.hpp"

#include "connection/url.hpp"
#include "connection/workspace_session.hpp"
#include "main/app.hpp"
#include "native/browser_opener.hpp"
#include "utility/mail/mail_error.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::mail {

Result<std::string> mailbox_settings_address(const std::string& service_base, const MailboxSettingsRequest& request) {
    auto base = connection::Url::parse(service_base);
    if (!base) return Error("Invalid Mailboxes address");
    // The leading slash makes the path absolute, so a path in the service base is replaced rather
    // than extended.
    auto app_page = base->resolve("/app");
    if (!app_page) return Error("Invalid Mailboxes address");
    // For workspace "w1", linked true and no mailbox, the query is workspace=w1,
    // screen=linked-mail, mailbox=settings.
    return app_page->with_query_parameter("workspace", request.workspace_id)
        .with_query_parameter("screen", request.linked ? "linked-mail" : "mail")
        .with_query_parameter("mailbox", request.mailbox.value_or("settings"))
        .text();
}

Status open_mailbox_settings(CommandContext& call, const MailboxSettingsRequest& request) {
    App& app = call.app();
    auto* state = app.state<UtilityState>();
    const auto& label = call.window_label();
    if ((label != "launcher" && label != "chat") || !state || !state->launcher_enabled.load(std::memory_order_relaxed))
        return Error(kLauncherOnly);
    auto session = KOVA_TRY(connection::require_session(app));
    auto address = KOVA_TRY(mailbox_settings_address(session.base_url.text(), request));
    auto* browser = app.platform().browser.get();
    // A platform without an opener and an opener that fails give the same error.
    if (!browser || !browser->open(address)) return Error("Could not open Mailboxes.");
    return {};
}

}  // namespace kova_desktop::utility::mail
