// The workspace calendars: the feed of a time window, connecting and
// disconnecting Google accounts, their editing switch, which calendars are
// shown, and the linked-accounts page. The desktop is a checking relay:
// every identifier that becomes part of a path is checked, and the service's
// answers reach the launcher unchanged.

#include "connection/url.hpp"
#include "connection/workspace_request.hpp"
#include "main/app.hpp"
#include "main/command.hpp"
#include "utility/calendar/calendar_commands.hpp"
#include "utility/calendar/calendar_gate.hpp"
#include "utility/calendar/service_paths.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::calendar {
namespace {

using connection::require_session;
using connection::workspace_json;

// The three values stay text: launcher_calendar encodes them into the query without reading them
// as times or as a zone.
struct CalendarWindow {
    std::string start;
    std::string end;
    std::string time_zone;
};
constexpr auto describe(json::Tag<CalendarWindow>) {
    return json::record<CalendarWindow>("CalendarWindow", json::field("start", &CalendarWindow::start),
                                        json::field("end", &CalendarWindow::end),
                                        json::field("timeZone", &CalendarWindow::time_zone));
}

struct FeedArgs {
    std::string org;
    CalendarWindow range;
};
constexpr auto describe(json::Tag<FeedArgs>) {
    return json::arguments<FeedArgs>(json::field("org", &FeedArgs::org), json::field("range", &FeedArgs::range));
}

// The optional members together choose the route in launcher_calendar_connect. An account may be
// combined with contacts but not with all, contacts needs an account, and a missing flag counts as
// false.
struct ConnectArgs {
    std::string org;
    std::optional<std::string> account;
    std::optional<bool> all;
    std::optional<bool> contacts;
};
constexpr auto describe(json::Tag<ConnectArgs>) {
    return json::arguments<ConnectArgs>(json::field("org", &ConnectArgs::org), json::field("account", &ConnectArgs::account),
                                        json::field("all", &ConnectArgs::all), json::field("contacts", &ConnectArgs::contacts));
}

// Without an account the request addresses the workspace's whole calendar, not a single account.
struct DisconnectArgs {
    std::string org;
    std::optional<std::string> account;
};
constexpr auto describe(json::Tag<DisconnectArgs>) {
    return json::arguments<DisconnectArgs>(json::field("org", &DisconnectArgs::org),
                                           json::field("account", &DisconnectArgs::account));
}

struct EditingArgs {
    std::string org;
    std::string account;
    bool enabled = false;
};
constexpr auto describe(json::Tag<EditingArgs>) {
    return json::arguments<EditingArgs>(json::field("org", &EditingArgs::org), json::field("account", &EditingArgs::account),
                                        json::field("enabled", &EditingArgs::enabled));
}

// The update is relayed as the launcher sent it; its shape is not checked on this side.
struct VisibilityArgs {
    std::string org;
    Json update;
};
constexpr auto describe(json::Tag<VisibilityArgs>) {
    return json::arguments<VisibilityArgs>(json::field("org", &VisibilityArgs::org),
                                           json::field("update", &VisibilityArgs::update));
}

// Checks the window, then the session, then the org, and sends the GET once the full address has
// proved to be a valid URL. The later commands keep the same order of checks, so a refused window
// never gets as far as the session.
CommandOutcome launcher_calendar(CommandContext& call, const FeedArgs& args) {
    KOVA_TRY(require_calendar_launcher(call.app(), call.window_label()));
    const auto session = KOVA_TRY(require_session(call.app()));
    const std::string base = KOVA_TRY(calendar_base_path(args.org));
    // The base is resolved without its query first, so that a bad path and a bad time window give
    // different sentences.
    if (!session.base_url.resolve(base)) return Error("Invalid calendar request");
    // Encoding keeps a value from ending its own parameter or changing meaning: a plus sign in an
    // offset such as "+02:00" would be read as a space in a query, so it travels as "%2B".
    const std::string query = "start=" + connection::form_encode(args.range.start) +
                              "&end=" + connection::form_encode(args.range.end) +
                              "&timeZone=" + connection::form_encode(args.range.time_zone);
    // The joined URL serves as a check; the request below is given the relative path and query
    // again.
    auto joined = session.base_url.resolve(base + "?" + query);
    if (!joined || !joined->query()) return Error("Invalid calendar window");
    return Json(KOVA_TRY(workspace_json(session, "GET", base + "?" + query)));
}

// Picks one of four routes, posts to it, and opens the consent address from the answer in the
// browser. For the org "team-1" and the account "a1" with contacts set, the path is
// "/api/orgs/team-1/calendar/accounts/a1/contacts/connect". The null result says that the browser
// took the address, not that the user has consented.
CommandOutcome launcher_calendar_connect(CommandContext& call, const ConnectArgs& args) {
    KOVA_TRY(require_calendar_launcher(call.app(), call.window_label()));
    const auto session = KOVA_TRY(require_session(call.app()));
    const std::string base = KOVA_TRY(calendar_base_path(args.org));
    const bool all = args.all.value_or(false);
    const bool contacts = args.contacts.value_or(false);
    std::string path;
    // Starts as required, so a route added later demands the state prefix unless it opts out as
    // the plain connect does.
    bool state_checked = true;
    if (args.account) {
        // The identifier is checked before the conflict with all, so a bad account together with
        // all reports the account.
        const std::string account = KOVA_TRY(calendar_account_path(base, *args.account));
        if (all) return Error("Choose one account or all accounts.");
        path = account + (contacts ? "/contacts/connect" : "/connect");
    } else if (contacts) {
        // Tested before all, so contacts and all without an account end here and not at
        // connect-all.
        return Error("Select a Google account.");
    } else if (all) {
        path = base + "/accounts/connect-all";
    } else {
        path = base + "/connect";
        state_checked = false;
    }
    const Json answer = KOVA_TRY(workspace_json(session, "POST", path));
    // The address comes from the service's answer, so it is checked before it reaches the browser.
    // The POST has been made by then, and a refusal here does not undo it.
    const std::string consent = KOVA_TRY(checked_consent_url(answer, state_checked));
    // There may be no browser object on this platform; that gives the same sentence as a failed
    // open.
    auto* browser = call.app().platform().browser.get();
    if (!browser || !browser->open(consent)) return Error("Could not open Google Calendar consent in your browser.");
    return Json(nullptr);
}

CommandOutcome launcher_calendar_disconnect(CommandContext& call, const DisconnectArgs& args) {
    KOVA_TRY(require_calendar_launcher(call.app(), call.window_label()));
    const auto session = KOVA_TRY(require_session(call.app()));
    // The path starts as the whole calendar and is narrowed when an account is given:
    // "/api/orgs/team-1/calendar" becomes "/api/orgs/team-1/calendar/accounts/a1". An account that
    // is present but malformed ends the command, so it cannot widen the DELETE to the whole
    // calendar.
    std::string path = KOVA_TRY(calendar_base_path(args.org));
    if (args.account) path = KOVA_TRY(calendar_account_path(path, *args.account));
    return Json(KOVA_TRY(workspace_json(session, "DELETE", path)));
}

// Sets the switch to the given value instead of toggling it, so sending the same arguments again
// asks for the same state.
CommandOutcome launcher_calendar_editing(CommandContext& call, const EditingArgs& args) {
    KOVA_TRY(require_calendar_launcher(call.app(), call.window_label()));
    const auto session = KOVA_TRY(require_session(call.app()));
    const std::string base = KOVA_TRY(calendar_base_path(args.org));
    const std::string account = KOVA_TRY(calendar_account_path(base, args.account));
    // workspace_json takes the body by address, so it needs a named object that lives through the
    // call.
    const Json body{{"enabled", args.enabled}};
    return Json(KOVA_TRY(workspace_json(session, "PUT", account + "/editing", &body)));
}

CommandOutcome launcher_calendar_visibility(CommandContext& call, const VisibilityArgs& args) {
    KOVA_TRY(require_calendar_launcher(call.app(), call.window_label()));
    const auto session = KOVA_TRY(require_session(call.app()));
    const std::string base = KOVA_TRY(calendar_base_path(args.org));
    return Json(KOVA_TRY(workspace_json(session, "PUT", base + "/visibility", &args.update)));
}

// Sends no request to the service; the session is needed for its base_url, from which the page's
// address is built.
CommandOutcome launcher_calendar_manage_accounts(CommandContext& call) {
    KOVA_TRY(require_calendar_launcher(call.app(), call.window_label()));
    const auto session = KOVA_TRY(require_session(call.app()));
    // The leading slash makes this an absolute path, so it replaces whatever path base_url has and
    // keeps its origin.
    auto profile = session.base_url.resolve("/app?settings=Profile");
    if (!profile) return Error("Invalid Kova profile address");
    auto* browser = call.app().platform().browser.get();
    if (!browser || !browser->open(profile->text())) return Error("Could not open your Kova profile.");
    return Json(nullptr);
}

}  // namespace

// The six commands share one options value, so a state added to it becomes a requirement of each
// of them.
std::vector<CommandSpec> workspace_calendar_commands() {
    const CommandOptions launcher{.states = {needs<UtilityState>("UtilityState")}};
    return {
        command("launcher_calendar", Runs::task, &launcher_calendar, launcher),
        command("launcher_calendar_connect", Runs::task, &launcher_calendar_connect, launcher),
        command("launcher_calendar_disconnect", Runs::task, &launcher_calendar_disconnect, launcher),
        command("launcher_calendar_editing", Runs::task, &launcher_calendar_editing, launcher),
        command("launcher_calendar_manage_accounts", Runs::task, &launcher_calendar_manage_accounts, launcher),
        command("launcher_calendar_visibility", Runs::task, &launcher_calendar_visibility, launcher),
    };
}

}  // namespace kova_desktop::utility::calendar
