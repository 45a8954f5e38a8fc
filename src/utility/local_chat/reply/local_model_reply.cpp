/*
 * Carries one reply from the model check to its last pass. run_local_chat confirms that the model
 * is served, prepares the desktop turn if windows were chosen, and calls stream_local_model. There
 * run_pass sends the messages and feeds the streamed bytes to a LocalStreamReader, whose text goes
 * through TurnDeltas. A pass that ends in tool calls goes to the LocalToolLoop and another pass
 * follows; a pass without calls ends the reply. LocalRun holds what the passes share: messages,
 * answer, timer and stop signal.
 */
#include "utility/local_chat/reply/local_model_reply.hpp"

#include <algorithm>

#include "connection/reason_phrase.hpp"
#include "json/service_json.hpp"
#include "utility/chat/desktop_turn_setup.hpp"
#include "utility/local_chat/reply/local_stream_reader.hpp"
#include "utility/local_chat/tools/local_tool_activity.hpp"
#include "utility/local_chat/tools/local_tool_definitions.hpp"
#include "utility/local_chat/server/local_model_client.hpp"
#include "utility/local_chat/server/model_list.hpp"
#include "utility/local_chat/store/answer_batch.hpp"
#include "utility/local_chat/store/local_chat_store.hpp"
#include "utility/response_metrics/local_inference_stats.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::local_chat {
namespace {

using Json = nlohmann::json;
using response_metrics::Clock;

constexpr std::size_t kMaxOllamaShowBytes = 2097152;

// Each delta: into the answer, kept in the stored turn (in batches), shown
// in the windows.
class TurnDeltas final : public AnswerDeltas {
public:
    // The batch calls back when it writes, so the callback takes the state and the lock afresh
    // each time. It holds its own copy of the request id instead of pointing into the run.
    explicit TurnDeltas(LocalRun& run)
        : run_(run),
          stored_(AnswerBatch::create(run.app.runtime(), [&app = run.app, request_id = run.request_id](std::string_view text) -> Status {
              auto* state = app.state<UtilityState>();
              if (!state) return Error("Utility storage lock");
              auto db = state->store.lock();
              if (!db) return Error("Utility storage lock");
              // Only the new text is written: the stored answer stays in
              // step at a cost that does not grow with the answer.
              return append_local_answer(**db, request_id, text);
          })) {}

    // Writes the deltas that still wait for their batch.
    Status flush() { return stored_->flush(); }

    // The answer lock is held to the end, so the batch and the event see the deltas in the order
    // in which they were appended.
    Status deliver(std::string_view text) override {
        auto locked = run_.answer.text().lock();
        if (!locked) return Error("Local answer lock");
        std::string& answer = **locked;
        // The inner min keeps the unsigned subtraction from wrapping. With 262,000 bytes already
        // held 144 are left: a text of 144 bytes fits, one of 145 is refused and nothing of it is
        // appended.
        if (text.size() > kMaxLocalAnswerBytes - std::min(kMaxLocalAnswerBytes, answer.size()))
            return Error("Local answer exceeds limit");
        answer.append(text);
        // Tested for each delta, so switching the launcher off ends a reply that is already
        // streaming.
        auto* state = run_.app.state<UtilityState>();
        if (!state || !state->launcher_enabled.load()) return Error("Enable Launcher in Desktop settings");
        KOVA_TRY(stored_->add(text));
        Json event = Json::object();
        event["text"] = text;
        event["type"] = "delta";
        emit_local_chat_event(run_.emitter, event, answer);
        return {};
    }

private:
    LocalRun& run_;
    std::shared_ptr<AnswerBatch> stored_;
};

// A message with an array of parts as its content counts as one with images; plain text content is
// a string.
bool has_images(const std::vector<Json>& messages) {
    return std::any_of(messages.begin(), messages.end(), [](const Json& m) {
        auto content = m.is_object() ? m.find("content") : m.end();
        return content != m.end() && content->is_array();
    });
}

bool holds_text(const Json& array, const char* text) {
    return std::any_of(array.begin(), array.end(), [&](const Json& v) { return v.is_string() && v == text; });
}

bool non_empty_text(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

// Ollama tells what a model can do; a model that cannot read images or call
// tools must not be sent them.
Result<bool> check_ollama_model(LocalRun& run, bool images, bool windows) {
    // The capability check has a limit of five seconds, separate from the much longer limit of a
    // pass.
    auto client = KOVA_TRY(local_model_client(std::chrono::seconds(5)));
    std::string body;
    bool too_large = false;
    connection::StreamHandler handler;
    handler.stop = run.interrupt;
    handler.on_data = [&](std::string_view chunk) {
        // The body never grows past the limit, so the subtraction cannot wrap. With 2,097,000
        // bytes held, a chunk of 152 still fits and one of 153 stops the read.
        if (chunk.size() > kMaxOllamaShowBytes - body.size()) {
            too_large = true;
            return false;
        }
        body.append(chunk);
        return true;
    };
    Json request_body = Json::object();
    request_body["model"] = run.model;
    // Comes before the request, so nothing has been sent to the port when this fails.
    KOVA_TRY(require_own_listener(run.app.platform().loopback_listeners.get(), kOllamaPort));
    connection::HttpRequest request{"POST", local_address(kOllamaPort, "api/show"),
                                    {{"Content-Type", "application/json"}}, request_body.dump()};
    auto ended = client.stream(request, handler);
    // The order decides the sentence. A stop comes before any fault, and an error status before
    // the body, so a 404 with an oversized body still says that the model was not found.
    if (ended.end == connection::StreamEnd::stopped) return Error("Stopped");
    if (ended.end == connection::StreamEnd::no_answer) return Error("Ollama is unavailable");
    if (ended.status >= 400 && ended.status <= 599) return Error("Ollama could not find the selected model");
    if (too_large || ended.end != connection::StreamEnd::complete) return Error("Invalid Ollama model information");
    auto parsed = json::parse_service(body);
    if (!parsed) return Error("Invalid Ollama model information");
    const Json& info = parsed->value;
    // Vision is assumed until the server says otherwise: an answer that is no object, or has no
    // capabilities array, lets images and windows through.
    bool vision = true;
    if (!info.is_object()) return vision;
    // Such a model would run elsewhere. It is refused here, before the first pass sends any chat
    // message.
    if (non_empty_text(info, "remote_model") || non_empty_text(info, "remote_host"))
        return Error("Select a downloaded Ollama model to chat on this Mac");
    auto capabilities = info.find("capabilities");
    if (capabilities == info.end() || !capabilities->is_array()) return vision;
    // With the capabilities "completion" and "vision", attached images pass, but a turn with
    // windows is refused because "tools" is absent.
    vision = holds_text(*capabilities, "vision");
    if (images && !vision)
        return Error("This Ollama model cannot read attached images. Choose a vision-capable local model.");
    if (windows && !holds_text(*capabilities, "tools")) return Error("This Ollama model does not support desktop tool calls");
    return vision;
}

std::string refused_sentence(long status, bool windows, bool images) {
    std::string sentence = "Local model server returned " + connection::status_with_reason(status);
    // Windows go first because their hint covers both tools and images.
    if (windows)
        sentence += ". Check that this model supports the requested tools and image inputs.";
    else if (images)
        sentence += ". Check that the local model supports image inputs.";
    return sentence;
}

// One model pass: the request, its streamed answer and how it ended.
Result<PassEnd> run_pass(LocalRun& run, const connection::HttpClient& client, bool images, const LocalToolLoop* loop) {
    const std::string body = local_request_body(run.model, run.messages, loop ? &loop->tools() : nullptr).dump();
    response_metrics::begin_response_pass(run.timer);
    if (run.port == 0) return Error(kPortSentence);

    // The batch and the reader are new for each pass, so text, calls and finish reason start
    // empty, while the answer in the run keeps growing across passes.
    TurnDeltas deltas(run);
    LocalStreamReader reader(run.timer, deltas, loop ? std::optional(loop->call_budget()) : std::nullopt);
    std::optional<Error> failure;
    connection::StreamHandler handler;
    handler.stop = run.interrupt;
    // Any status outside 200 to 299 refuses the body, so an error page is never parsed as a model
    // stream.
    handler.on_head = [](long status, const std::vector<connection::HttpHeader>&) {
        return status >= 200 && status <= 299;
    };
    handler.on_data = [&](std::string_view chunk) {
        if (run.interrupt && run.interrupt->triggered()) return false;  // the stop wins before any further delta
        // The callback can only answer yes or no, so the reader's error is kept here and returned
        // once the stream has ended.
        if (auto fed = reader.feed(chunk, Clock::now()); !fed) {
            failure = std::move(fed).error();
            return false;
        }
        return !reader.done();  // nothing after [DONE] is read
    };
    // Checked again before each pass: the prompt and the conversation go
    // out with it.
    KOVA_TRY(require_own_listener(run.app.platform().loopback_listeners.get(), run.port));
    connection::HttpRequest request{"POST", local_address(run.port, "v1/chat/completions"),
                                    {{"Content-Type", "application/json"}}, body};
    auto ended = client.stream(request, handler);
    // Whatever the ending, the pass's answer is in the stored turn before it is judged.
    Status stored = deltas.flush();
    // A stop outranks every other ending, even a reader error or an error status that came first.
    if (ended.end == connection::StreamEnd::stopped || (run.interrupt && run.interrupt->triggered()))
        return Error("Stopped");
    if (ended.end == connection::StreamEnd::no_answer) return Error("Could not reach the local model server");
    if (ended.status < 200 || ended.status > 299) return Error(refused_sentence(ended.status, !run.windows.empty(), images));
    if (failure) return std::move(*failure);
    // Only a broken body counts as interrupted. The callback also ends the stream early after
    // [DONE], and that is a normal ending.
    if (ended.end == connection::StreamEnd::body_failed) return Error("Local response interrupted");
    // A failed store write is reported only when the stream itself went well, but still before the
    // pass can count as finished.
    KOVA_TRY(std::move(stored));
    auto end = KOVA_TRY(reader.finish());
    // A pass with calls gets its outcome from the tool loop, after the checks.
    if (end.calls.empty()) response_metrics::finish_local_inference_stats(run.timer, end.outcome);
    return end;
}

// Stops the calls of a desktop turn when the reply's stop signal fires,
// for as long as the reply runs.
class StopForwarding {
public:
    StopForwarding(runtime::StopSignal* from, std::shared_ptr<desktop_tools::DesktopTurn> turn) : from_(from) {
        // The callback shares ownership of the turn, so a stop can reach it for as long as it is
        // registered. Without a signal nothing is registered, and the destructor then has nothing
        // to undo.
        if (from_) id_ = from_->on_stop([turn = std::move(turn)] { turn->stop.trigger(); });
    }
    ~StopForwarding() {
        if (from_) from_->forget(id_);
    }
    // A copy would forget the same registration a second time.
    StopForwarding(const StopForwarding&) = delete;
    StopForwarding& operator=(const StopForwarding&) = delete;

private:
    runtime::StopSignal* from_;
    std::uint64_t id_ = 0;
};

}  // namespace

Json local_request_body(const std::string& model, const std::vector<Json>& messages, const Json* tools) {
    Json body = Json::object();
    // An answer cut off at this limit ends with the finish reason "length", which the reader turns
    // into the outcome "truncated".
    body["max_tokens"] = 2048;
    body["messages"] = messages;
    body["model"] = model;
    body["stream"] = true;
    // Asks for token counts in the stream; they arrive in a chunk of their own with empty choices,
    // which the reader accepts.
    body["stream_options"] = Json{{"include_usage", true}};
    if (tools) body["tools"] = *tools;
    return body;
}

Result<std::optional<std::uint64_t>> stream_local_model(LocalRun& run) {
    auto client = KOVA_TRY(local_model_client(run.pass_limit));
    // Taken before the window grant is inserted, so it reflects only the messages that the turn
    // supplied.
    const bool images = has_images(run.messages);
    bool vision = true;
    // Only the Ollama port is asked about capabilities; any other server is taken to support
    // vision.
    if (run.port == kOllamaPort) vision = KOVA_TRY(check_ollama_model(run, images, !run.windows.empty()));
    // Without windows no tools are offered, and a tool call is refused while
    // the pass streams.
    std::optional<LocalToolLoop> loop;
    if (!run.windows.empty()) {
        // The grant is written into the run's own messages at the front, so this function must run
        // once per run; a second call would insert it again.
        run.messages.insert(run.messages.begin(), window_grant_message(run.windows));
        loop.emplace(run.windows, run.tool_runner, vision);
    }
    while (true) {
        auto end = KOVA_TRY(run_pass(run, client, images, loop ? &*loop : nullptr));
        if (end.calls.empty()) return end.output_tokens;
        if (!loop) return Error("Desktop tools are not attached");
        // The next pass builds its request from run.messages again, so whatever the tool loop adds
        // there reaches the model.
        KOVA_TRY(loop->finish_tool_pass(end.text, end.calls, run.messages, run.timer));
        // Tool calls can take a while, so the stop is tested again before another request goes
        // out.
        if (run.interrupt && run.interrupt->triggered()) return Error("Stopped");
    }
}

Result<std::optional<std::uint64_t>> run_local_chat(LocalRun& run) {
    auto served = KOVA_TRY(fetch_local_models(run.app.platform().loopback_listeners.get(), run.port, run.interrupt));
    // The name must match exactly. The list is fetched anew for each reply, since the model may
    // have gone since it was chosen.
    if (std::find(served.begin(), served.end(), run.model) == served.end())
        return Error("The selected model is no longer available. Refresh models.");
    if (run.windows.empty()) return stream_local_model(run);

    // The turn's own helper session and the chosen windows, each matched
    // against a fresh listing.
    std::shared_ptr<desktop_tools::DesktopTurn> turn =
        KOVA_TRY(chat::prepare_chat_desktop_turn(run.app, run.request_id, run.windows, chat::AccessibilityCheck::required));
    // Declared before streaming starts and destroyed on return, so a stop reaches the desktop turn
    // during the whole stream.
    StopForwarding forwarding(run.interrupt, turn);
    // Must be set before stream_local_model, which hands the runner to its tool loop.
    run.tool_runner = [turn, publish = local_tool_activity_sink(run.app, run.emitter, run.answer)](
                          const CheckedToolCall& call) {
        return desktop_tools::execute_desktop_tool_call(*turn, call.id, call.name, call.arguments, publish);
    };
    auto result = stream_local_model(run);
    // The run outlives this call, and a runner left in it would keep the desktop turn alive.
    run.tool_runner = nullptr;  // the session ends with the reply
    return result;
}

}  // namespace kova_desktop::utility::local_chat
