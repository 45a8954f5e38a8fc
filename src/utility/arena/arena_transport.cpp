/*
 * Posts one Arena question and relays the streamed events while a stop signal may end the exchange
 * at any point. race_arena_stream checks the input, prepares skill context and images, builds the
 * body and hands it to stream_arena, whose callbacks sort the answer: a good status feeds the
 * event reader, any other status collects an error body. The callbacks leave their findings in
 * shared locals, which are turned into one Status after the stream has ended. A triggered stop
 * takes precedence over whatever result was reached.
 */
#include "utility/arena/arena_transport.hpp"

#include <optional>

#include "connection/workspace_request.hpp"
#include "runtime/deadline.hpp"
#include "utility/arena/arena_events.hpp"
#include "utility/chat/stream_answer.hpp"
#include "utility/image_input/attachments.hpp"
#include "utility/skills/skill_context.hpp"

namespace kova_desktop::utility::arena {
namespace {

using chat::find_header;
using chat::is_event_stream;
using chat::refusal;

using Json = nlohmann::json;

constexpr std::size_t kMaxImages = 2;
constexpr std::size_t kMaxPromptBytes = 48000;
constexpr std::size_t kMaxRequestIdBytes = 100;

// The checks before anything is sent.
Status check_input(const chat::ChatInput& input) {
    const std::size_t images = input.image_ids ? input.image_ids->size() : 0;
    if (images > kMaxImages || input.prompt.size() > kMaxPromptBytes || input.request_id.size() > kMaxRequestIdBytes)
        return Error("Chat input exceeds the request limit");
    return image_input::check_attachment_context(input.app_context);
}

// Decoding and encoding images must not hold a task thread.
Result<std::vector<Json>> prepare_images(App& app, const chat::ChatInput& input) {
    if (!input.image_ids || input.image_ids->empty()) return std::vector<Json>{};
    // The ids are copied into the task, so it does not depend on input if the wait gives up before
    // the task ends.
    auto prepared = runtime::start_blocking(app.runtime().blocking(), [&app, ids = *input.image_ids] {
                        return image_input::prepare_chat_images(app, ids);
                    }).wait_until(std::chrono::steady_clock::now() + std::chrono::hours(1));
    if (!prepared) return Error("Image attachment preparation was interrupted");
    return std::move(*prepared);
}

Status stream_arena(const connection::WorkspaceSession& session, const Json& body, const ArenaRelay& relay,
                    runtime::StopSignal stop, std::chrono::milliseconds limit) {
    // The callbacks can only answer true or false, so the sentence that explains a false is kept
    // here.
    std::optional<Error> failure;
    long status = 0;
    std::string error_body;
    ArenaEventReader reader([&](const Json& event) -> Status {
        if (stop.triggered()) return Error("stopped");  // the race is lost: nothing more reaches the page
        return relay(event);
    });

    runtime::StopSignal interrupt;
    // The callback triggers its own copy of interrupt while the handler points at the local one,
    // so this relies on copies sharing one state. It is forgotten right after the exchange, so a
    // longer-lived stop does not keep it.
    auto forward = stop.on_stop([interrupt]() mutable { interrupt.trigger(); });

    connection::StreamHandler handler;
    handler.stop = &interrupt;
    handler.on_head = [&](long code, const std::vector<connection::HttpHeader>& headers) {
        status = code;
        // An error status is let through so that on_data can collect the body that refusal needs.
        if (code < 200 || code > 299) return true;
        if (!is_event_stream(find_header(headers, "content-type"))) {
            failure.emplace("Server does not support streaming chat");
            return false;
        }
        return true;
    };
    handler.on_data = [&](std::string_view chunk) {
        if (stop.triggered()) return false;
        if (status < 200 || status > 299) {
            // Written as a subtraction so that the sum cannot overflow. It cannot wrap either,
            // because error_body never grows past the cap: with a cap of 10 and 8 bytes held, a
            // chunk of 3 exceeds the remaining 2 and is refused.
            if (chunk.size() > connection::kMaxAnswerBytes - error_body.size()) {
                failure.emplace("Invalid chat error response");
                return false;
            }
            error_body.append(chunk);
            return true;
        }
        if (auto fed = reader.feed(chunk); !fed) {
            failure = std::move(fed).error();
            return false;
        }
        return true;
    };

    auto ended = connection::workspace_stream(session, "POST", kArenaStreamPath, &body, limit, handler);
    stop.forget(forward);
    // Looked at before any other result, since a stop also makes the stream end early and would
    // otherwise read as a connection failure. The text goes no further: finish in
    // race_arena_stream drops it and sets stopped.
    if (stop.triggered()) return Error("stopped");
    if (!ended) {
        const std::string& why = ended.error().message;
        if (why == "Invalid request URL") return Error("Invalid Arena URL");
        if (why == "Could not reach Kova") return Error("Could not reach Arena");
        return Error("Arena transport unavailable");
    }
    // Must come before the switch: a callback that returned false left its own sentence here,
    // which the general "Chat connection interrupted" would hide.
    if (failure) return std::move(*failure);
    switch (ended->end) {
        case connection::StreamEnd::no_answer:
            return Error("Could not reach Arena");
        case connection::StreamEnd::body_failed:
            return Error(status < 200 || status > 299 ? "Invalid chat error response" : "Chat connection interrupted");
        case connection::StreamEnd::stopped:
        case connection::StreamEnd::refused:
            return Error("Chat connection interrupted");
        case connection::StreamEnd::complete:
            break;
    }
    if (status < 200 || status > 299) return refusal(error_body);
    // A body that ended normally may still lack its "done" or "error" event, so the reader has the
    // last word.
    return reader.finish();
}

}  // namespace

Json arena_request_body(const chat::ChatInput& input) {
    Json body = Json::object();  // an ordered map: members leave in ascending byte order
    body["accountId"] = input.account_id;
    if (input.app_context) body["appContext"] = *input.app_context;
    body["arenaJudge"] = true;
    if (input.conversation_id) body["conversationId"] = *input.conversation_id;
    body["images"] = Json::array();
    if (input.model) body["model"] = *input.model;
    body["prompt"] = input.prompt;
    body["quickTake"] = true;
    body["requestId"] = input.request_id;
    body["richVisuals"] = true;
    body["richWidgets"] = true;
    return body;
}

ArenaOutcome race_arena_stream(App& app, const chat::ChatInput& input, const ArenaRelay& relay,
                               runtime::StopSignal stop, std::chrono::milliseconds limit) {
    ArenaOutcome outcome;
    // Each exit goes through here, so a stop that fires while images are being prepared is
    // reported as stopped, even if that step also failed.
    auto finish = [&](Status result) {
        if (stop.triggered()) {
            outcome.stopped = true;
        } else {
            outcome.result = std::move(result);
        }
        return outcome;
    };
    if (stop.triggered()) return finish({});
    auto session = connection::require_session(app);
    if (!session) return finish(std::move(session).error());
    // The limits are checked before the skill context and the images, so oversized input costs no
    // preparation work.
    if (auto checked = check_input(input); !checked) return finish(std::move(checked));
    std::optional<std::string> skill_context;
    if (input.skill) {
        auto built = skills::build_skill_context(*input.skill);
        if (!built) return finish(std::move(built).error());
        skill_context = std::move(built).value();
    }
    auto images = prepare_images(app, input);
    if (!images) return finish(std::move(images).error());
    Json body = arena_request_body(input);
    // Replaces the empty array that arena_request_body put in as a placeholder.
    body["images"] = std::move(images).value();
    // Added last, yet it still leaves in name order because the JSON object sorts its members.
    if (skill_context) body["skillContext"] = std::move(*skill_context);
    return finish(stream_arena(*session, body, relay, stop, limit));
}

}  // namespace kova_desktop::utility::arena
