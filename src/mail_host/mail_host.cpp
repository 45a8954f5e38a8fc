/*
 * Carries commands from the desktop to the workspace's mail page and the page's requests back to
 * the core. A command is queued first and the page woken after; the wake holds no data, and the
 * page fetches the queue through the handler installed here. A wake that finds no window therefore
 * leaves the command waiting. The queue has its own mutex, while the wake script is run on the
 * main thread.
 */
#include "mail_host/mail_host.hpp"

#include "core/build_settings.hpp"
#include "mail_host/mail_host_messages.hpp"
#include "mail_host/mail_host_script.hpp"
#include "main/app.hpp"
#include "main/presentation.hpp"

namespace kova_desktop::mail_host {
namespace {

constexpr const char* kWorkspace = "workspace";

void wake_page(App& app) {
    auto wake = [&app] {
        // Checked when the step runs, since the window may have closed after the step was posted.
        if (app.windows().exists(kWorkspace))
            (void)app.windows().evaluate_in_world(kWorkspace, kWakeScript, mail_host_world(build::kIdentifier));
    };
    if (app.runtime().main().on_main_thread())
        wake();
    else
        app.runtime().main().post(wake);
}

}  // namespace

void MailCommandQueue::post(const nlohmann::json& command) {
    if (!command.is_object()) return;
    std::lock_guard lock(mutex_);
    // Adding before trimming lets the newest command in: with eight waiting, a ninth pushes out
    // the first.
    commands_.push_back(command);
    while (commands_.size() > kCapacity) commands_.pop_front();
}

std::vector<nlohmann::json> MailCommandQueue::take() {
    std::lock_guard lock(mutex_);
    std::vector<nlohmann::json> out(std::make_move_iterator(commands_.begin()), std::make_move_iterator(commands_.end()));
    // The moved-from values are still in the deque, so it has to be cleared under the same lock,
    // or the next take would return them again.
    commands_.clear();
    return out;
}

void post_mail_host_message(App& app, const nlohmann::json& command) {
    auto* queue = app.state<MailCommandQueue>();
    if (!queue) return;
    queue->post(command);
    wake_page(app);
}

Status install_mail_host(App& app) {
    if (auto& notifications = app.platform().notifications) {
        notifications->on_clicked([&app](const std::string& id) {
            // Queued before the workspace is shown, so a page that becomes ready afterwards finds
            // the command.
            post_mail_host_message(app, nlohmann::json{{"type", "open"}, {"id", id}});
            (void)show_workspace(app);
        });
    }
    ScriptHostSpec spec;
    spec.script = mail_host_script(workspace_service_origin());
    spec.world = mail_host_world(build::kIdentifier);
    spec.handler = kHandlerName;
    spec.origin = workspace_service_origin();
    spec.on_message = [&app](const std::string& text, std::function<void(const std::string&)> reply) {
        auto request = read_mail_host_message(text);
        auto answer = answer_mail_host_message(app, request);
        reply(answer ? answer->dump() : "");
    };
    return app.windows().install_script_host(kWorkspace, spec);
}

void mail_view_showing(App& app, bool showing) {
    if (auto* item = app.state<MailNewMenuItem>()) item->set_accelerator(app, showing ? "CmdOrCtrl+N" : "");
}

void mail_host_closed(App& app) {
    if (auto& badge = app.platform().badge) badge->set_count(0);
    mail_view_showing(app, false);
}

void mail_host_clear(App& app) {
    mail_host_closed(app);
    auto& handler = app.platform().mail_handler;
    auto& notifications = app.platform().notifications;
    // Withdraws under the same condition that posting a notification requires: an installed
    // handler and a notification service.
    if (handler && handler->installed() && notifications) notifications->withdraw_all();
}

}  // namespace kova_desktop::mail_host
