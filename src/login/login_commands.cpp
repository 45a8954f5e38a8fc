// The browser sign-in commands: begin_login, open_login, poll_login, cancel_login.

#include <thread>

#include <nlohmann/json.hpp>

#include "connection/session_memory.hpp"
#include "json/strict_json.hpp"
#include "login/login_state.hpp"
#include "login/saved_session.hpp"
#include "login/sign_in.hpp"
#include "login/workspace_handoff.hpp"
#include "main/command.hpp"
#include "main/features.hpp"
#include "main/main_step.hpp"

namespace kova_desktop {
namespace {

using login::LoginState;
using login::PendingLogin;

// The longest that one poll_login call waits for a ticket, or for the program to end, before it
// asks the service.
constexpr std::chrono::seconds kPollWait{6};

struct Started {
    std::string id;
    std::string code;
    std::string url;
};

// No `url` means that the sign-in is not approved yet; no `native_url` means that there is no
// session cookie to fetch.
struct Polled {
    std::optional<std::string> url;
    std::optional<std::string> native_url;
};

// Reads the answer body as JSON; failures carry the reader's description.
Result<Json> answer_json(const connection::HttpResponse& response) {
    // Checked before parsing, so that a failed transfer is reported as such and not as broken
    // JSON.
    if (response.body_error) return Error("Could not read the sign-in answer: " + *response.body_error);
    auto value = json::parse_strict(response.body);
    if (!value) return Error("Could not read the sign-in answer: " + value.error().message);
    if (!value->is_object())
        return Error("Could not read the sign-in answer: invalid type: " + json::describe_unexpected(*value) +
                     ", expected an object");
    return value;
}

Result<std::string> required_text(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return Error(std::string("Could not read the sign-in answer: missing field `") + key + "`");
    if (!it->is_string())
        return Error("Could not read the sign-in answer: invalid type: " + json::describe_unexpected(*it) +
                     ", expected a string");
    return it->get<std::string>();
}

Result<std::optional<std::string>> optional_text(const Json& object, const char* key) {
    auto it = object.find(key);
    // A missing field and an explicit null mean the same; a value of another type is still an
    // error.
    if (it == object.end() || it->is_null()) return std::optional<std::string>();
    if (!it->is_string())
        return Error("Could not read the sign-in answer: invalid type: " + json::describe_unexpected(*it) +
                     ", expected a string");
    return std::optional<std::string>(it->get<std::string>());
}

// All three fields are required, and the first one missing or of the wrong type decides the error.
// Only types are checked here; begin_login validates the URL and the code.
Result<Started> decode_started(const connection::HttpResponse& response) {
    auto value = answer_json(response);
    if (!value) return std::move(value).error();
    Started started;
    auto id = required_text(*value, "id");
    if (!id) return std::move(id).error();
    auto code = required_text(*value, "code");
    if (!code) return std::move(code).error();
    auto url = required_text(*value, "url");
    if (!url) return std::move(url).error();
    return Started{*id, *code, *url};
}

Result<Polled> decode_polled(const connection::HttpResponse& response) {
    auto value = answer_json(response);
    if (!value) return std::move(value).error();
    auto url = optional_text(*value, "url");
    if (!url) return std::move(url).error();
    auto native_url = optional_text(*value, "native_url");
    if (!native_url) return std::move(native_url).error();
    return Polled{*url, *native_url};
}

// Takes out the pending login, if any; the caller drops it after the lock
// is released, which stops its return server.
Result<std::optional<PendingLogin>> take_pending(LoginState& state) {
    auto pending = state.pending().lock();
    if (!pending) return std::move(pending).error();
    std::optional<PendingLogin> taken;
    // Swapping leaves the shared slot empty. Moving the optional out would leave it engaged,
    // holding a moved-from login.
    taken.swap(**pending);
    return taken;
}

bool is_current(LoginState& state, const std::string& id, Status& failure) {
    auto pending = state.pending().lock();
    if (!pending) {
        failure = std::move(pending).error();
        return false;
    }
    // Comparing ids catches a replacement as well as a cancellation: a newer begin_login leaves a
    // pending login, but with another id. `failure` is set only when the result is false.
    if (!**pending || (**pending)->id != id) {
        failure = Error("Sign-in cancelled");
        return false;
    }
    return true;
}

// Stores the cookie pair in the keyring and in memory under the work lock.
Status store_session(App& app, const std::string& cookie) {
    auto& memory = *app.state<connection::SessionMemory>();
    auto work = memory.work_lock().lock();
    Status stored = Error("Saving the desktop session was interrupted");
    try {
        // The keyring is written first: if that fails, the function returns with the cookie in
        // memory untouched.
        stored = login::store_saved_session(memory.keyring(), cookie);
    } catch (...) {
        // An exception becomes an ordinary failure, so the caller gets the same kind of error
        // either way.
        stored = Error("Saving the desktop session was interrupted");
    }
    if (!stored) return stored;
    bool replaced_other = false;
    {
        auto slot = memory.cookie().lock();
        if (!slot) return std::move(slot).error();
        // True only when a different cookie was in memory. Signing in for the first time, or again
        // with the same cookie, leaves running workspace replies alone.
        replaced_other = (*slot)->has_value() && **slot != cookie;
        **slot = cookie;
    }
    // The cookie lock is released by now, while the work lock is still held, so other session
    // changes under that lock wait until the announcement is made.
    if (replaced_other) memory.stop_workspace_replies();
    login::announce_session_changed(app);
    return {};
}

struct OpenLoginArgs {
    std::string code;
    bool copy_code = false;
    bool use_code = false;
};
// Fixes the JSON names apart from the C++ ones: "copyCode" fills copy_code and "useCode" fills
// use_code.
constexpr auto describe(json::Tag<OpenLoginArgs>) {
    return json::arguments<OpenLoginArgs>(json::field("code", &OpenLoginArgs::code),
                                          json::field("copyCode", &OpenLoginArgs::copy_code),
                                          json::field("useCode", &OpenLoginArgs::use_code));
}


CommandOutcome begin_login(CommandContext& call) {
    auto& state = call.state<LoginState>();
    {
        // The old login is dropped at the end of this block, outside the lock and before any
        // network request. If a later step fails, no sign-in is pending.
        auto previous = take_pending(state);
        if (!previous) return std::move(previous).error();
    }
    auto verifier = login::make_verifier();
    if (!verifier) return std::move(verifier).error();
    std::string challenge = login::challenge_for(*verifier);

    // Opened before the request because the service has to be told the port. Without a listener
    // the sign-in goes on, with no port in the request and canReturn false.
    auto listener = login::browser_return::Listener::open();
    Json body = {{"challenge", challenge}};
    if (listener) body["loopbackPort"] = listener->port();

    auto client = login::sign_in_client();
    if (!client) return std::move(client).error();
    auto response = client->send(login::sign_in_request("/api/auth/desktop/start", body.dump()));
    if (!response) return Error("Cannot reach Kova. Check your connection and try again.");
    if (response->status < 200 || response->status > 299)
        return Error("Sign-in could not start. Please wait a minute and try again.");
    auto started = decode_started(*response);
    if (!started) return std::move(started).error();
    auto sign_in_url = login::parse_sign_in_response(started->url, "/desktop-login");
    if (!sign_in_url) return std::move(sign_in_url).error();
    if (!login::is_sign_in_code(started->code)) return Error("Invalid sign-in code. Try again.");

    std::unique_ptr<login::browser_return::BrowserReturn> browser_return;
    if (listener) {
        int port = listener->port();
        // The server starts only if the sign-in page's URL names this port; otherwise the page
        // would not know where to post the ticket.
        if (login::sign_in_url_names_port(*sign_in_url, port))
            browser_return = login::browser_return::start_browser_return(std::move(listener), port, started->id,
                                                                         *sign_in_url);
        // Closes a port that was not put to use. After a start the pointer is already empty and
        // this does nothing.
        listener.reset();
    }
    // Taken now, because browser_return is moved into the pending login below.
    bool can_return = browser_return != nullptr;

    // Declared outside the locked block: a login stored since take_pending above is swapped in
    // here and destroyed after the lock is released, as its destructor stops a server.
    std::optional<PendingLogin> replaced;
    {
        auto pending = state.pending().lock();
        if (!pending) return std::move(pending).error();
        replaced.swap(**pending);
        **pending = PendingLogin{started->id, std::move(*verifier), started->code, std::move(*sign_in_url),
                                 std::move(browser_return)};
    }
    return Json{{"code", started->code}, {"canReturn", can_return}};
}

CommandOutcome open_login(CommandContext& call, const OpenLoginArgs& args) {
    auto& state = call.state<LoginState>();
    // Held until the function returns, so the login cannot be replaced or taken while its code and
    // URL are in use.
    auto pending = state.pending().lock();
    if (!pending) return std::move(pending).error();
    const std::string& code = args.code;
    // The caller must name the code it shows, so a view left over from an earlier sign-in cannot
    // open the current one.
    if (!**pending || (**pending)->code != code) return Error("Sign-in expired. Start again.");
    // Copying comes before opening: if the clipboard fails, the browser stays closed and the user
    // can still copy the code by hand.
    if (args.copy_code && !state.copy_code(code)) return Error("Copy the code shown here, then open Chrome.");
    // Works on a copy, so "mode=code" applies to this opening only and the pending login keeps its
    // original URL.
    connection::Url url = (**pending)->sign_in_url;
    if (args.use_code) url = url.with_query_parameter("mode", "code");
    if (!state.opener().open(url.text())) return Error("Could not open your browser. Try opening it again.");
    return Json(nullptr);
}

CommandOutcome cancel_login(CommandContext& call) {
    // The login is destroyed when this function returns, after take_pending has released the lock.
    // Cancelling with nothing pending also succeeds.
    auto taken = take_pending(call.state<LoginState>());
    return Json(nullptr);
}

CommandOutcome poll_login(CommandContext& call) {
    auto& state = call.state<LoginState>();
    // Copies what the poll needs, so that the wait and the network calls run without the lock and
    // cancel_login can get in. The shared pointer keeps the channel alive even if the login is
    // dropped meanwhile; closing the channel then ends the wait early.
    std::string id, verifier;
    std::shared_ptr<login::browser_return::TicketChannel> tickets;
    {
        auto pending = state.pending().lock();
        if (!pending) return std::move(pending).error();
        if (!**pending) return Error("Sign-in cancelled");
        id = (**pending)->id;
        verifier = (**pending)->verifier;
        if ((**pending)->browser_return) tickets = (**pending)->browser_return->tickets();
    }

    std::optional<std::string> ticket;
    if (tickets)
        ticket = tickets->receive_for(kPollWait);
    else if (loop_end_of(call.app()).wait_for(kPollWait))
        return Error("Sign-in cancelled");  // the program is ending

    Status failure;
    // The login may have been cancelled or replaced during the wait, so it is checked again before
    // the verifier is sent.
    if (!is_current(state, id, failure)) return failure;

    Json body = {{"id", id}, {"utilities", true}, {"verifier", verifier}};
    if (ticket) body["ticket"] = *ticket;
    auto client = login::sign_in_client();
    if (!client) return std::move(client).error();
    auto response = client->send(login::sign_in_request("/api/auth/desktop/poll", body.dump()));
    if (!response) return Error("Connection interrupted. Try signing in again.");
    // The service did not accept the ticket. The login stays pending, so the caller can go on with
    // the same code through open_login's useCode. Without a ticket, these statuses are ordinary
    // failures below.
    if (ticket && (response->status == 400 || response->status == 409)) return Json("useCode");
    if (response->status < 200 || response->status > 299)
        return Error("Sign-in expired or unavailable. Try signing in again.");
    auto polled = decode_polled(*response);
    if (!polled) return std::move(polled).error();
    // Nothing is approved yet and the login is left in place for the next poll.
    if (!polled->url) return Json("pending");
    auto session_url = login::parse_sign_in_response(*polled->url, "/api/auth/desktop/session");
    if (!session_url) return std::move(session_url).error();

    {
        // Claims the login: of two polls that both got a URL for this flow, only the one that
        // swaps it out goes on. From here cancel_login no longer stops this poll, and a later
        // failure needs a new sign-in. `finished` lies outside the locked block so that the return
        // server stops after the lock is released.
        std::optional<PendingLogin> finished;
        {
            auto pending = state.pending().lock();
            if (!pending) return std::move(pending).error();
            if (!**pending || (**pending)->id != id) return Error("Sign-in cancelled");
            finished.swap(**pending);
        }
    }

    // Without this URL no cookie is stored, but the workspace is still opened below.
    if (polled->native_url) {
        auto native_url = login::parse_sign_in_response(*polled->native_url, "/api/auth/desktop/native-session");
        if (!native_url) return std::move(native_url).error();
        std::optional<std::string> exchange_code;
        // The first "code" parameter counts; later ones are ignored.
        for (const auto& [name, value] : native_url->query_parameters()) {
            if (name == "code") {
                exchange_code = value;
                break;
            }
        }
        if (!exchange_code) return Error("Missing session exchange");
        auto native_client = login::sign_in_client();
        if (!native_client) return std::move(native_client).error();
        // Uses the local copy of the verifier, as the pending login that held it is gone.
        Json exchange = {{"code", *exchange_code}, {"verifier", verifier}};
        auto issued =
            native_client->send(login::sign_in_request("/api/auth/desktop/native-session", exchange.dump()));
        if (!issued) return Error("Could not connect launcher AI");
        if (issued->status < 200 || issued->status > 299) return Error("Launcher sign-in expired; reconnect");
        auto cookie = login::session_cookie_from(issued->header("set-cookie"));
        if (!cookie) return std::move(cookie).error();
        // The cookie must be stored before anything visible happens; on failure the launcher stays
        // as it is and no workspace opens.
        if (auto stored = store_session(call.app(), *cookie); !stored) return stored;
    }

    // A failure in either step is returned instead of "connected", although a cookie stored above
    // remains saved.
    if (auto hidden = login::hide_launcher_after_sign_in(call.app()); !hidden) return hidden;
    if (auto opened = login::open_workspace_after_sign_in(call.app(), session_url->text()); !opened) return opened;
    return Json("connected");
}

}  // namespace

std::vector<CommandSpec> features::login() {
    // All four commands need LoginState. The two that wait on the network are registered as
    // Runs::task, the two short ones as Runs::main.
    const CommandOptions sign_in{.states = {needs<login::LoginState>("LoginState")}};
    return {
        command("begin_login", Runs::task, &begin_login, sign_in),
        command("cancel_login", Runs::main, &cancel_login, sign_in),
        command("open_login", Runs::main, &open_login, sign_in),
        command("poll_login", Runs::task, &poll_login, sign_in),
    };
}

}  // namespace kova_desktop
