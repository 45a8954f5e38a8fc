/*
 * Sends requests to the workspace service under a session and turns the answers into JSON or one
 * error sentence. require_session copies the cookie, build_request checks method and target and
 * adds the headers, and a client built for that one call with the given time limit sends the
 * result. workspace_json joins sending and decoding; a stream passes the same checks but hands its
 * pieces to the caller's handler.
 */
#include "connection/workspace_request.hpp"

#include <mutex>

#include <nlohmann/json.hpp>

#include "connection/service_origin.hpp"
#include "connection/session_memory.hpp"
#include "json/service_json.hpp"
#include "main/app.hpp"

namespace kova_desktop::connection {
namespace {

constexpr const char* kRefused = "Sign in again or check workspace access";
constexpr const char* kResponseTooLarge = "Kova response exceeds the 8 MiB limit";

// Accepts the letters, digits and marks that HTTP allows in a method name. A blank or a line break
// fails, so the method cannot spill into the rest of the request head.
bool is_method_token(std::string_view method) {
    if (method.empty()) return false;
    for (unsigned char c : method) {
        bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        bool mark = std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
        if (!alnum && !mark) return false;
    }
    return true;
}

Result<HttpRequest> build_request(const WorkspaceSession& session, std::string_view method, std::string_view path,
                                  const Json* body) {
    if (!is_method_token(method)) return Error("Invalid request");
    auto url = session.base_url.resolve(path);
    // The cookie goes to the service only: a reference that resolves to
    // another origin ("//host/…", "https://…") is refused.
    if (!url || url->origin() != session.base_url.origin()) return Error("Invalid request URL");
    HttpRequest request;
    request.method = std::string(method);
    request.url = url->text();
    request.headers.push_back({"Cookie", session.cookie});
    request.headers.push_back({"Origin", service_origin()});
    if (body) {
        request.headers.push_back({"Content-Type", "application/json"});
        request.body = encode_json_body(*body);
    }
    return request;
}

}  // namespace

Result<WorkspaceSession> require_session(SessionMemory& memory) {
    auto cookie = memory.cookie().lock();
    if (!cookie) return Error("Session lock");
    if (!**cookie) return Error(kSignInNeeded);
    // One star opens the lock's result, the second reaches the optional and the third the string.
    // The copy is made while the lock is still held.
    std::string copy = ***cookie;
    auto base = service_base_url();
    if (!base) return Error("Invalid request URL");
    return WorkspaceSession{std::move(base).value(), std::move(copy)};
}

Result<WorkspaceSession> require_session(App& app) {
    auto* memory = app.state<SessionMemory>();
    if (!memory) return Error("Session lock");
    return require_session(*memory);
}

std::string encode_json_body(const Json& body) {
    // The replace handler turns invalid UTF-8 into U+FFFD, where the default one would throw. An
    // indent of -1 keeps everything on one line.
    return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<HttpResponse> workspace_request_with_timeout(const WorkspaceSession& session, std::string_view method,
                                                    std::string_view path, const Json* body,
                                                    std::chrono::milliseconds limit) {
    auto client = HttpClient::build({limit});
    if (!client) return Error("Connection unavailable");
    auto request = KOVA_TRY(build_request(session, method, path, body));
    auto response = client->send(request);
    // The client's own error text is dropped for this one sentence. An HTTP error status does not
    // end here; decode_workspace_response deals with it.
    if (!response) return Error("Could not reach Kova");
    return response;
}

Result<HttpResponse> workspace_request(const WorkspaceSession& session, std::string_view method,
                                       std::string_view path, const Json* body) {
    return workspace_request_with_timeout(session, method, path, body, kWorkspaceRequestLimit);
}

Result<Json> decode_workspace_response(const HttpResponse& response) {
    if (response.body_too_large) return Error(kResponseTooLarge);
    if (response.body_error) return Error("Invalid Kova response");
    auto value = json::parse_service(response.body);
    // The body is judged before the status, so a 401 that carries an HTML page ends here and not
    // as a refusal.
    if (!value) return Error("Invalid Kova response");
    if (response.status >= 200 && response.status <= 299) return std::move(value->value);
    const Json& answer = value->value;
    if (answer.is_object()) {
        // A "message" that is not a string ends the search: with "message" 5 and "error" "x" the
        // answer is the general sentence, not "x".
        if (auto it = answer.find("message"); it != answer.end()) {
            if (it->is_string()) return Error(it->get<std::string>());
            return Error(kRefused);
        }
        if (auto it = answer.find("error"); it != answer.end() && it->is_string()) return Error(it->get<std::string>());
    }
    return Error(kRefused);
}

Result<Json> workspace_json(const WorkspaceSession& session, std::string_view method, std::string_view path,
                            const Json* body) {
    return decode_workspace_response(KOVA_TRY(workspace_request(session, method, path, body)));
}

Result<StreamResult> workspace_stream(const WorkspaceSession& session, std::string_view method,
                                      std::string_view path, const Json* body, std::chrono::milliseconds limit,
                                      StreamHandler& handler) {
    auto client = HttpClient::build({limit});
    if (!client) return Error("Connection unavailable");
    auto request = KOVA_TRY(build_request(session, method, path, body));
    // Unlike in the plain request, the client's result goes back unchanged, with its own error
    // text.
    return client->stream(request, handler);
}

Result<HttpClient> shared_http_client() {
    static std::once_flag once;
    static std::optional<HttpClient> client;
    // Runs once per process, also when building fails: client then stays empty and later calls get
    // the error without a new attempt. Threads that arrive meanwhile wait for the first to finish.
    std::call_once(once, [] {
        auto built = HttpClient::build({std::chrono::milliseconds(120000)});
        if (built) client.emplace(std::move(built).value());
    });
    if (!client) return Error("Connection unavailable.");
    return *client;
}

}  // namespace kova_desktop::connection
