/*
 * Runs one workspace chat turn: it registers the reply, checks and prepares the input, builds the
 * request, streams the answer and settles how it ended. The registration lasts through all of
 * this, so other tasks can already signal the reply while its images are being prepared. A steered
 * stream needs a further call to the service, whose answer may hold text not yet shown. The guard
 * is released last, and only a successful end in a known conversation lets it send a queued
 * follow-up.
 */
#include "utility/chat/start_workspace_chat.hpp"

#include <nlohmann/json.hpp>

#include <chrono>

#include "connection/workspace_request.hpp"
#include "runtime/deadline.hpp"
#include "utility/image_input/attachments.hpp"
#include "utility/skills/skill_context.hpp"
#include "utility/chat/chat_streams.hpp"
#include "utility/chat/desktop_turn_setup.hpp"
#include "utility/chat/workspace_stream.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::chat {
namespace {

using Json = nlohmann::json;

constexpr std::size_t kMaxImages = 2;
constexpr std::size_t kMaxPromptBytes = 48000;
constexpr std::size_t kMaxRequestIdBytes = 100;

// A missing state counts as a launcher that is off.
bool launcher_enabled(App& app) {
    auto* state = app.state<UtilityState>();
    return state && state->launcher_enabled.load();
}

// Asks the service to end the reply as steered and shows how it ended.
Status settle_steer(WorkspaceReply& reply) {
    Json body{{"requestId", reply.guard.request_id()}, {"steer", true}};
    const Json a = KOVA_TRY(connection::workspace_json(reply.session, "POST", "/api/desktop-ai/cancel", &body));
    // find runs only on an object; for anything else the is_object test in accepted fails first,
    // so these iterators are never dereferenced.
    auto status = a.is_object() ? a.find("status") : a.end();
    auto response = a.is_object() ? a.find("response") : a.end();
    bool accepted = a.is_object() && status != a.end() && (*status == "complete" || *status == "steered") &&
                    response != a.end() && response->is_string();
    if (!accepted) return Error("The workspace could not confirm the interruption. The follow-up was not sent.");

    const std::string& full = response->get_ref<const std::string&>();
    const std::string& shown = reply.state.assistant_text;
    Json conversation = reply.state.conversation_id ? Json(*reply.state.conversation_id) : Json(nullptr);
    // Only the missing tail is sent: with "Hel" shown and "Hello" in the answer, the delta is
    // "lo". When the answer does not extend the shown text, no delta goes out and the full text
    // comes only with the closing event.
    if (full.size() > shown.size() && full.compare(0, shown.size(), shown) == 0)
        emit_chat_event(reply.sink, Json{{"type", "delta"}, {"text", full.substr(shown.size())}},
                        reply.state.conversation_id, full);
    // The service may report the reply as complete rather than steered; the windows then get an
    // ordinary done event.
    if (*status == "complete") {
        auto model = a.find("model");
        auto id = a.find("id");
        emit_chat_event(reply.sink,
                        Json{{"type", "done"},
                             {"conversationId", conversation},
                             {"model", model == a.end() ? Json(nullptr) : *model},
                             {"usageId", id == a.end() ? Json(nullptr) : *id}},
                        reply.state.conversation_id, full);
    } else {
        emit_chat_event(reply.sink, Json{{"type", "steered"}, {"conversationId", conversation}},
                        reply.state.conversation_id, full);
    }
    // Assigned after the comparison above, which reads the old text through shown.
    reply.state.assistant_text = full;
    return {};
}

// The attachments are made on the blocking pool: decoding and encoding
// images must not hold a task thread.
Result<std::vector<Json>> prepare_images(App& app, const ChatInput& input) {
    if (!input.image_ids || input.image_ids->empty()) return std::vector<Json>{};
    // The ids are copied into the task, so it does not depend on the input if the wait ends first;
    // the app is captured by reference and must outlive the task.
    auto prepared = runtime::start_blocking(app.runtime().blocking(), [&app, ids = *input.image_ids] {
                        return image_input::prepare_chat_images(app, ids);
                    }).wait_until(std::chrono::steady_clock::now() + std::chrono::hours(1));
    if (!prepared) return Error("Image attachment preparation was interrupted");
    return std::move(*prepared);
}

}  // namespace

// Optional members that are unset are left out instead of being sent as null. The images array
// starts empty, and start_workspace_chat replaces it with the prepared attachments.
Json chat_request_body(const ChatInput& input) {
    Json body = Json::object();
    body["requestId"] = input.request_id;
    if (input.conversation_id) body["conversationId"] = *input.conversation_id;
    body["accountId"] = input.account_id;
    body["prompt"] = input.prompt;
    body["images"] = Json::array();
    body["richVisuals"] = true;
    body["richWidgets"] = true;
    body["quickTake"] = true;
    if (input.model) body["model"] = *input.model;
    if (input.app_context) body["appContext"] = *input.app_context;
    return body;
}

Status start_workspace_chat(App& app, const std::string& window_label, const ChatInput& input, Channel channel) {
    response_metrics::ResponseTimer timer;  // the reply's times include its preparation

    if (!launcher_enabled(app)) return Error("Enable Launcher in Desktop settings");
    // An empty list counts as no windows, so the window label is not checked and no desktop turn
    // is prepared.
    const bool with_windows = input.desktop_tools && !input.desktop_tools->empty();
    const std::size_t image_count = input.image_ids ? input.image_ids->size() : 0;
    if (with_windows && window_label != "chat" && window_label != "launcher")
        return Error("Open AI in the launcher to use Mac apps");

    // Registering comes before the session check and the preparation, so a second call with a
    // running id fails before it does that work.
    auto registered = register_chat_stream(app, input.request_id, WorkspaceOrigin{input.account_id, input.model});
    if (!registered) return std::move(registered).error();
    ChatStreamGuard& guard = *registered;  // released on every path below

    // From here until streaming starts, a failure is only returned to the caller: no error event
    // is emitted, and the guard's destructor removes the registration.
    auto session = connection::require_session(app);
    if (!session) return std::move(session).error();

    // The sizes are in bytes, not characters: a prompt of 20000 three-byte characters has 60000
    // bytes and is refused.
    if (image_count > kMaxImages || input.prompt.size() > kMaxPromptBytes ||
        input.request_id.size() > kMaxRequestIdBytes)
        return Error("Chat input exceeds the request limit");
    KOVA_TRY(image_input::check_attachment_context(input.app_context));
    std::optional<std::string> skill_context;
    if (input.skill) skill_context = KOVA_TRY(skills::build_skill_context(*input.skill));
    std::vector<Json> images = KOVA_TRY(prepare_images(app, input));

    Json body = chat_request_body(input);
    body["images"] = std::move(images);
    if (skill_context) body["skillContext"] = std::move(*skill_context);
    std::shared_ptr<desktop_tools::DesktopTurn> turn;
    if (with_windows) {
        // The count and the match of the windows are checked in this call, so the request is not
        // streamed with a window that has changed.
        turn = KOVA_TRY(prepare_chat_desktop_turn(app, input.request_id, *input.desktop_tools));
        Json targets = Json::array();
        for (const auto& target : *input.desktop_tools)
            targets.push_back(Json{{"id", target.id}, {"app", target.app}, {"title", target.title}});
        body["desktopTools"] = std::move(targets);
    }
    // The state starts with the requested conversation, so an event that names another one fails
    // the reply. The timer is the one started at the top, which is how the preparation time gets
    // into the metrics.
    WorkspaceReply reply{app, std::move(session).value(), std::move(body), ReplyState{input.conversation_id, "", false, timer},
                         guard, ChatEventSink{input.request_id, &app, std::move(channel)}, turn, {}};

    StreamOutcome outcome = stream_workspace_chat(reply);
    Status result;
    bool steered = false;
    // The stream's own result counts only when nobody interrupted it; otherwise the steer flag
    // decides between a stop and a follow-up.
    if (!outcome.stopped) {
        result = std::move(outcome.result);
    } else if (!outcome.steer) {
        result = Error("Stopped");
    } else {
        result = settle_steer(reply);
        // A steer that the service does not confirm stays a failure, so the follow-up is not
        // handed over.
        steered = result.ok();
    }

    // This covers a stop by the user too, which the windows see as an error event with the message
    // "Stopped".
    if (!result) {
        emit_chat_event(reply.sink, Json{{"type", "error"}, {"message", result.error().message}},
                        reply.state.conversation_id, reply.state.assistant_text);
        // With desktop access a known conversation is also told to stop, so
        // that the service does not wait for a tool result that never comes.
        if (turn && reply.state.conversation_id) {
            // Without the steer member this differs from the request in settle_steer. Its outcome
            // is ignored, since the reply has already failed and keeps its first error.
            Json cancel{{"requestId", input.request_id}};
            (void)connection::workspace_json(reply.session, "POST", "/api/desktop-ai/cancel", &cancel);
        }
    }
    // The turn's session folder goes with the turn.
    reply.desktop_turn.reset();
    // Both pointers share the turn, so both have to be reset before the release below can start a
    // follow-up.
    turn.reset();
    // A good result alone is not enough: either a done event was read or the steer was confirmed.
    // The hand-over has to be set before the release, which reads it to choose between sending the
    // follow-up and reporting it unsent.
    if (result && reply.state.conversation_id && (reply.state.done || steered))
        guard.set_handover(*reply.state.conversation_id);
    guard.release();
    return result;
}

}  // namespace kova_desktop::utility::chat
