/*
 * Runs one reply as a loop of streamed posts: the first carries the question, and each later one
 * carries the result of the desktop tool call that ended the pass before it. run_pass feeds the
 * answer to a PassReader, which acts on the outside through WorkspaceEffects. The WorkspaceReply
 * keeps the body, conversation and seen call IDs between passes. The stop receiver's waker points
 * at the exchange while one runs and at the desktop turn during a tool call, and a stop outranks
 * whatever else the pass or call produced.
 */
#include "utility/chat/workspace_stream.hpp"

#include <chrono>

#include "connection/workspace_request.hpp"
#include "runtime/stop_signal.hpp"
#include "utility/desktop_tools/tool_call.hpp"
#include "utility/chat/stream_answer.hpp"
#include "utility/response_metrics/metrics_store.hpp"
#include "utility/tool_activity/tool_activity.hpp"

namespace kova_desktop::utility::chat {
namespace {

using Json = nlohmann::json;
using response_metrics::Clock;

constexpr std::size_t kMaxCallIdBytes = 160;
// Counted over the whole reply, not per pass, because the seen IDs live in WorkspaceReply.
constexpr std::size_t kMaxCallsPerReply = 12;

// Connects the pass reader to the guard, the metrics store and the sink of one reply. It holds
// only a reference, so the reply must outlive it.
class WorkspaceEffects final : public ReplyEffects {
public:
    explicit WorkspaceEffects(WorkspaceReply& reply) : reply_(reply) {}
    Status record_conversation(const std::string& id) override { return set_chat_stream_conversation(reply_.guard, id); }
    Status mark_ended() override { return mark_chat_stream_ended(reply_.guard); }
    void save_metrics(const response_metrics::ResponseMetrics& metrics, const std::string& conversation_id,
                      Json& event) override {
        response_metrics::save_response_metrics(metrics, reply_.app, conversation_id, reply_.guard.request_id(), event);
    }
    void emit(const Json& event, const std::optional<std::string>& conversation_id, const std::string& text) override {
        emit_chat_event(reply_.sink, event, conversation_id, text);
    }

private:
    WorkspaceReply& reply_;
};

// The stop signal has fired (or its sender is gone): how the race ends.
std::optional<StreamOutcome> stop_outcome(ChatStreamGuard& guard) {
    // The receiver is polled in several places during one reply, so this depends on a fired signal
    // being reported again on later polls.
    auto outcome = guard.stop_rx().poll();
    if (!outcome) return std::nullopt;
    StreamOutcome stopped;
    stopped.stopped = true;
    // A sender that went away leaves no value, which counts as a plain stop; only a sent true
    // means steer.
    stopped.steer = outcome->value.value_or(false);
    return stopped;
}

// Read in order: when stopped is set the other fields mean nothing, then a failed status ends the
// reply, and success without a pending call means the answer is complete.
struct PassResult {
    std::optional<StreamOutcome> stopped;
    Status status;
    std::optional<Json> pending_call;
};

// One exchange: post `path` with the reply's body and read its answer as a pass.
PassResult run_pass(WorkspaceReply& reply, const char* path, WorkspaceEffects& effects) {
    PassResult out;
    PassReader reader(reply.state, effects);
    std::optional<Error> failure;
    long status = 0;
    std::string error_body;

    runtime::StopSignal interrupt;
    // The waker is set before the poll below. In the other order, a stop arriving between the two
    // steps would wake nothing, and the exchange would run on until its next chunk or its end.
    reply.guard.stop_rx().set_waker([interrupt]() mutable { interrupt.trigger(); });
    if (reply.guard.stop_rx().poll()) interrupt.trigger();

    connection::StreamHandler handler;
    handler.stop = &interrupt;
    handler.on_head = [&](long code, const std::vector<connection::HttpHeader>& headers) {
        // Timing of a pass starts when the head arrives, before the status is judged.
        reply.state.timer.begin_pass();
        status = code;
        // A refusal goes on to its body whatever its content type, since the body holds the
        // sentence to show.
        if (code < 200 || code > 299) return true;
        if (!is_event_stream(find_header(headers, "content-type"))) {
            failure.emplace("Server does not support streaming chat");
            // Returning false ends the exchange; failure keeps the reason, which the end code
            // alone would not give.
            return false;
        }
        return true;
    };
    handler.on_data = [&](std::string_view chunk) {
        if (reply.guard.stop_rx().poll()) return false;  // the stop wins before any further event
        if (status < 200 || status > 299) {
            // A refusal is read whole, so it is bounded like any answer read whole.
            if (chunk.size() > connection::kMaxAnswerBytes - error_body.size()) {
                failure.emplace("Chat error response exceeds the 8 MiB limit");
                return false;
            }
            // Appending only after the check keeps error_body within the limit, so the subtraction
            // above cannot wrap around.
            error_body.append(chunk);
            return true;
        }
        // The reader may emit events and record the conversation while being fed, so text can
        // reach the windows before the pass is known to succeed.
        auto fed = reader.feed(chunk, Clock::now());
        if (!fed) {
            failure = std::move(fed).error();
            return false;
        }
        return true;
    };

    auto ended = connection::workspace_stream(reply.session, "POST", path, &reply.body, reply.exchange_limit, handler);
    // The receiver outlives this pass, so the waker is taken off before the local interrupt goes
    // away.
    reply.guard.stop_rx().set_waker(nullptr);
    // Checked before any error: a stopped exchange also looks like a broken one, and would
    // otherwise be reported as a connection failure.
    if (auto stopped = stop_outcome(reply.guard)) {
        out.stopped = stopped;
        return out;
    }
    if (!ended) {
        // The transport's errors are told apart by their exact text, so rewording one there drops
        // it into the general sentence below.
        const std::string& why = ended.error().message;
        if (why == "Invalid request URL")
            out.status = Error("Invalid chat URL");
        else if (why == "Could not reach Kova")
            out.status = Error("Could not reach chat. Check your server connection.");
        else
            out.status = Error("Chat transport unavailable");
        return out;
    }
    // The callbacks' own reason comes before the end code, for which the switch has only general
    // sentences.
    if (failure) {
        out.status = std::move(*failure);
        return out;
    }
    switch (ended->end) {
        case connection::StreamEnd::no_answer:
            out.status = Error("Could not reach chat. Check your server connection.");
            return out;
        case connection::StreamEnd::body_failed:
            // A refusal whose body broke off cannot be read as JSON.
            out.status = Error(status < 200 || status > 299 ? "Invalid chat error response" : "Chat connection interrupted");
            return out;
        // Reached only when neither the reply's stop signal nor a recorded failure has explained
        // the early end.
        case connection::StreamEnd::stopped:
        case connection::StreamEnd::refused:
            out.status = Error("Chat connection interrupted");
            return out;
        case connection::StreamEnd::complete:
            break;
    }
    if (status < 200 || status > 299) {
        out.status = refusal(error_body);
        return out;
    }
    // Only a body that arrived whole is finished; the reader then answers with the tool call that
    // ended the pass, or with nothing when the reply is done.
    auto finished = reader.finish();
    if (!finished) {
        out.status = std::move(finished).error();
        return out;
    }
    out.pending_call = std::move(finished).value();
    return out;
}

}  // namespace

// Checks run from the reply to the call: desktop access, an open conversation, then ID, name and
// arguments. Later code relies on the first two, as it dereferences desktop_turn and
// conversation_id without testing them again.
Result<PendingToolCall> check_tool_call(WorkspaceReply& reply, const Json& call) {
    if (!reply.desktop_turn) return Error("This message has no desktop access");
    if (!reply.state.conversation_id) return Error("Desktop call arrived before the conversation started");
    // A call that is not an object gets end() here, and the condition below refuses it before the
    // ID is read. An ID of 160 bytes passes, one of 161 does not.
    auto id = call.is_object() ? call.find("id") : call.end();
    if (!call.is_object() || id == call.end() || !id->is_string() || id->get_ref<const std::string&>().empty() ||
        id->get_ref<const std::string&>().size() > kMaxCallIdBytes)
        return Error("Invalid tool call ID");
    const std::string call_id = id->get<std::string>();
    // With 12 IDs already seen, a thirteenth call is refused even if its ID is new.
    if (reply.seen_call_ids.size() >= kMaxCallsPerReply || reply.seen_call_ids.count(call_id))
        return Error("Repeated or excessive desktop tool calls");
    reply.seen_call_ids.insert(call_id);
    auto name = call.find("name");
    if (name == call.end() || !name->is_string()) return Error("Invalid tool name");
    auto arguments = call.find("arguments");
    if (arguments == call.end() || !arguments->is_object()) return Error("Invalid tool arguments");
    return PendingToolCall{call_id, name->get<std::string>(), *arguments};
}

namespace {

// Progress of a desktop tool call: stored with the turn's tool activity,
// then shown in the chat windows and on the reply's channel.
Status emit_desktop_activity(WorkspaceReply& reply, const desktop_tools::ActivityInput& input) {
    Json event{{"type", "desktop_activity"}, {"activity", desktop_tools::desktop_activity(input)}};
    // Recording comes first and hands back the event to show, so what the windows get is the
    // stored form, and an event that could not be recorded is not shown.
    const Json shown = KOVA_TRY(tool_activity::record_tool_activity(reply.app, reply.state.conversation_id.value_or(""),
                                                                    reply.guard.request_id(), event));
    emit_chat_event(reply.sink, shown, reply.state.conversation_id, reply.state.assistant_text);
    return {};
}

// Runs the call in the message's desktop turn; a stop of the reply ends
// every wait of the call at once.
Result<Json> run_tool_call(WorkspaceReply& reply, const PendingToolCall& call) {
    // The waker holds its own share of the turn, so a stop that fires during the call finds it
    // alive.
    std::shared_ptr<desktop_tools::DesktopTurn> turn = reply.desktop_turn;
    // Same order as in run_pass: waker first, then poll, so a stop just before the call still
    // reaches the turn.
    reply.guard.stop_rx().set_waker([turn] { turn->stop.trigger(); });
    if (reply.guard.stop_rx().poll()) turn->stop.trigger();
    auto result = desktop_tools::execute_desktop_tool_call(
        *turn, call.id, call.name, call.arguments,
        [&reply](const desktop_tools::ActivityInput& input) { return emit_desktop_activity(reply, input); });
    // Also drops the waker's share of the turn.
    reply.guard.stop_rx().set_waker(nullptr);
    return result;
}

}  // namespace

// Ends in one of three ways: stopped, a failure, or a pass without a tool call. Nothing is
// retried, so one failed pass or refused call ends the reply.
StreamOutcome stream_workspace_chat(WorkspaceReply& reply) {
    WorkspaceEffects effects(reply);
    const char* path = "/api/desktop-ai/stream";
    while (true) {
        // A stop that came before the first post, or between two passes, ends the reply without
        // another request.
        if (auto stopped = stop_outcome(reply.guard)) return *stopped;
        PassResult pass = run_pass(reply, path, effects);
        if (pass.stopped) return *pass.stopped;
        StreamOutcome outcome;
        // Success without a call takes this way out too, and the moved status is then the normal
        // end.
        if (!pass.status || !pass.pending_call) {
            outcome.result = std::move(pass.status);
            return outcome;
        }
        // A desktop tool call ends the pass; its result opens the next one.
        auto call = check_tool_call(reply, *pass.pending_call);
        if (!call) {
            outcome.result = std::move(call).error();
            return outcome;
        }
        auto result = run_tool_call(reply, *call);
        // A stop makes the tool call return early, so its result or error is dropped in favour of
        // the stop.
        if (auto stopped = stop_outcome(reply.guard)) return *stopped;
        if (!result) {
            outcome.result = std::move(result).error();
            return outcome;
        }
        // The old body is replaced, not extended: the request and call IDs tie this result to the
        // call. The conversation ID is present because check_tool_call refuses a call without one.
        reply.body = Json{{"requestId", reply.guard.request_id()},
                          {"conversationId", *reply.state.conversation_id},
                          {"callId", call->id},
                          {"result", std::move(result).value()}};
        path = "/api/desktop-ai/tool-result";
    }
}

}  // namespace kova_desktop::utility::chat
