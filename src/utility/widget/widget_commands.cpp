// Registering an interactive view of a chat reply as a page of the
// kova-widget scheme, after peer connections are switched off in the
// calling window's web view.

#include "main/app.hpp"
#include "main/command.hpp"
#include "main/features.hpp"
#include "main/main_step.hpp"
#include "utility/launcher_surface.hpp"
#include "utility/widget/widget_pages.hpp"
#include "utility/widget/widget_policy.hpp"

namespace kova_desktop {
namespace {

namespace widget = utility::widget;

struct WidgetPageArgs {
    std::string html;
    std::optional<widget::WidgetPolicy> policy_options;
};
constexpr auto describe(json::Tag<WidgetPageArgs>) {
    return json::arguments<WidgetPageArgs>(json::field("html", &WidgetPageArgs::html),
                                           json::field("policyOptions", &WidgetPageArgs::policy_options));
}

constexpr const char* kNoIsolation =
    "Interactive preview unavailable. This version of WebKit could not enforce network isolation.";

// The switch is a web view call: it runs on the main thread, and the task
// waits for its answer (a lost answer counts as not switched off).
Status switch_off_peer_connections(App& app, const std::string& window_label) {
    auto switched = on_main_thread(
        app, [&app, window_label] { return app.windows().disable_peer_connections(window_label); }, kNoIsolation);
    if (!switched) return std::move(switched).error();
    if (!*switched) return Error(kNoIsolation);
    return {};
}

CommandOutcome utility_widget_page(CommandContext& call, const WidgetPageArgs& args) {
    App& app = call.app();
    KOVA_TRY(utility::require_launcher_surface(app, call.window_label()));
    if (args.html.size() > widget::kMaxWidgetHtmlBytes) return Error("Interactive view exceeds 4 MiB.");
    KOVA_TRY(switch_off_peer_connections(app, call.window_label()));
    const widget::WidgetPolicy policy = args.policy_options.value_or(widget::WidgetPolicy{});
    std::string csp = KOVA_TRY(widget::widget_csp(policy));

    widget::PendingWidgetPage page{call.window_label(), policy.embed ? *policy.embed : args.html, std::move(csp),
                                   widget::Clock::now(), policy.embed.has_value()};
    auto* pages = app.state<widget::WidgetPages>();
    if (!pages) return Error("Widget storage unavailable");
    const std::string id = KOVA_TRY(pages->add(std::move(page)));
    return Json("kova-widget://localhost/" + id);
}

}  // namespace

std::vector<CommandSpec> features::widgets() {
    return {
        command("utility_widget_page", Runs::task, &utility_widget_page),
    };
}

}  // namespace kova_desktop
