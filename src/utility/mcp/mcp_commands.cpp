// Chat apps (MCP servers): requests carried for the page's MCP client,
// signing in through the browser with a one-shot loopback listener, and the
// private sign-in text kept per server.

#include <chrono>

#include "main/app.hpp"
#include "main/command.hpp"
#include "main/features.hpp"
#include "runtime/deadline.hpp"
#include "utility/launcher_surface.hpp"
#include "utility/mcp/auth_callback.hpp"
#include "utility/mcp/auth_listeners.hpp"
#include "utility/mcp/mcp_fetch.hpp"
#include "utility/mcp/mcp_secret.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using Json = nlohmann::json;
using namespace utility::mcp;

struct FetchArgs {
    FetchInput input;
};
constexpr auto describe(json::Tag<FetchArgs>) {
    return json::arguments<FetchArgs>(json::field("input", &FetchArgs::input));
}

// The server URL selects the keyring account; the optional value is passed on to mcp_credential as
// it came.
struct SecretArgs {
    std::string server;
    std::optional<std::string> value;
};
constexpr auto describe(json::Tag<SecretArgs>) {
    return json::arguments<SecretArgs>(json::field("server", &SecretArgs::server),
                                       json::field("value", &SecretArgs::value));
}

struct AuthorizeArgs {
    Grant grant;
    std::string url;
};
constexpr auto describe(json::Tag<AuthorizeArgs>) {
    return json::arguments<AuthorizeArgs>(json::field("grant", &AuthorizeArgs::grant),
                                          json::field("url", &AuthorizeArgs::url));
}

// The id is the one utility_mcp_auth_listen returned, and expected is the state the browser's
// callback must carry.
struct FinishArgs {
    std::string id;
    std::string expected;
};
constexpr auto describe(json::Tag<FinishArgs>) {
    return json::arguments<FinishArgs>(json::field("id", &FinishArgs::id), json::field("expected", &FinishArgs::expected));
}

// Goes from the cheapest check to the most costly: calling window, grant, name lookup, and only
// then the browser. A failure at one step returns its error and no link is opened.
CommandOutcome utility_mcp_authorize(CommandContext& call, const AuthorizeArgs& args) {
    KOVA_TRY(utility::require_launcher_surface(call.app(), call.window_label()));
    const AppUrl target = KOVA_TRY(check_grant(args.grant, args.url));
    // The browser looks the name up again; this only refuses a page whose
    // name leads to a private or unavailable address.
    KOVA_TRY(resolve_app_host(target, system_resolver(call.app().runtime().blocking())));
    native::BrowserOpener* browser = call.app().platform().browser.get();
    // Opens the normalised URL that was checked, not the text the page sent. A platform without a
    // browser opener gives the same error as a failed open.
    if (!browser || !browser->open(target.url.text())) return Error("Link could not be opened");
    return Json(nullptr);
}

// Returns once the port is listening, without waiting for a callback. A browser that connects
// before utility_mcp_auth_finish runs is queued by the socket.
CommandOutcome utility_mcp_auth_listen(CommandContext& call) {
    KOVA_TRY(utility::require_launcher_surface(call.app(), call.window_label()));
    auto* listeners = call.app().state<AuthListeners>();
    if (!listeners) return Error("Sign-in unavailable");
    const OpenedListener opened = KOVA_TRY(listeners->open());
    OrderedJson out;
    out["id"] = opened.id;
    out["url"] = opened.url;
    return out;
}

CommandOutcome utility_mcp_auth_finish(CommandContext& call, const FinishArgs& args) {
    KOVA_TRY(utility::require_launcher_surface(call.app(), call.window_label()));
    auto* listeners = call.app().state<AuthListeners>();
    if (!listeners) return Error("Sign-in unavailable");
    // Taking the listener before the job starts makes an unknown or used id fail at once. The
    // shared pointer lets the lambda, whose captures are const, still move the descriptor out.
    auto listener = std::make_shared<UniqueFd>(KOVA_TRY(listeners->take(args.id)));
    // The wait owns the listener: it is closed when the wait ends, also when
    // the page no longer listens for the answer.
    runtime::StopSignal quitting = listeners->quitting();
    // The inner wait ends by itself after 180 s; the outer one allows 210 s, so it matters only
    // when the job starts late or hangs. Arguments are copied in because the job may outlast this
    // call.
    auto answer = runtime::start_blocking(call.app().runtime().blocking(), [listener, expected = args.expected, quitting] {
                      return await_auth_callback(std::move(*listener), expected, kSignInLimit, quitting);
                  }).wait_until(std::chrono::steady_clock::now() + kSignInLimit + std::chrono::seconds(30));
    if (!answer) return Error("App sign-in timed out");
    return Json(KOVA_TRY(std::move(*answer)));
}

CommandOutcome utility_mcp_fetch(CommandContext& call, const FetchArgs& args) {
    KOVA_TRY(utility::require_launcher_surface(call.app(), call.window_label()));
    // Built for each call with the default lookup limit of eight seconds, on the runtime's
    // blocking pool.
    const auto resolver = system_resolver(call.app().runtime().blocking());
    McpFetchResponse response = KOVA_TRY(mcp_fetch(args.input, resolver));
    OrderedJson out;
    out["status"] = response.status;
    out["headers"] = response.headers;
    out["body"] = std::move(response.body);
    return out;
}

CommandOutcome utility_mcp_secret(CommandContext& call, const SecretArgs& args) {
    KOVA_TRY(utility::require_launcher_surface(call.app(), call.window_label()));
    const AppUrl server = KOVA_TRY(validate_app_url(args.server));
    const std::string account = mcp_account(server.url.text());
    native::Keyring* keyring = call.app().platform().keyring.get();
    // Account and value are copied because the job may outlive the wait. The keyring pointer is
    // handed over without a null check here, so mcp_credential has to deal with a platform that
    // has none. A keyring can hold a call while it asks the user to unlock it, which a short limit
    // would cut off.
    auto answer = runtime::start_blocking(call.app().runtime().blocking(), [keyring, account, value = args.value] {
                      return mcp_credential(keyring, account, value);
                  }).wait_until(std::chrono::steady_clock::now() + std::chrono::hours(1));
    if (!answer) return Error("The keyring did not answer.");
    auto stored = KOVA_TRY(std::move(*answer));
    // Nothing stored is a normal result and reaches the page as null, distinct from a keyring
    // error.
    return stored ? Json(std::move(*stored)) : Json(nullptr);
}

}  // namespace

// Does nothing when the listeners were never set up. Otherwise each wait holding the signal wakes,
// and one that has no callback yet ends with the same error as a timeout.
void utility::mcp::stop_sign_in_waits(App& app) {
    if (auto* listeners = app.state<AuthListeners>()) listeners->quit();
}

// Commands that wait on a lookup, the network, the keyring or the browser's callback are
// registered as Runs::task; only auth_listen, which just opens a local socket, is Runs::main. A
// command that reads a new state should list it here and, like the listener commands, still handle
// a null pointer.
std::vector<CommandSpec> features::mcp() {
    return {
        command("utility_mcp_auth_finish", Runs::task, &utility_mcp_auth_finish,
                {.states = {needs<AuthListeners>("AuthListeners"), needs<utility::UtilityState>("UtilityState")}}),
        command("utility_mcp_auth_listen", Runs::main, &utility_mcp_auth_listen,
                {.states = {needs<AuthListeners>("AuthListeners"), needs<utility::UtilityState>("UtilityState")}}),
        command("utility_mcp_authorize", Runs::task, &utility_mcp_authorize,
                {.states = {needs<utility::UtilityState>("UtilityState")}}),
        command("utility_mcp_fetch", Runs::task, &utility_mcp_fetch, {.states = {needs<utility::UtilityState>("UtilityState")}}),
        command("utility_mcp_secret", Runs::task, &utility_mcp_secret,
                {.states = {needs<utility::UtilityState>("UtilityState")}}),
    };
}

}  // namespace kova_desktop
