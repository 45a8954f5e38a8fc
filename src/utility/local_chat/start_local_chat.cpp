/*
 * Takes one prompt to a stored and streamed answer. The input is checked and the stream registered
 * before any image work or storage; then one transaction stores the turn and yields the messages
 * for the model. The reply runs under an interrupt that the stream guard's stop signal triggers,
 * and its text is read back from a shared buffer however it ended. The turn is closed in the store
 * before the final event goes out, so a failure to store it can still turn that event into an
 * error.
 */
#include "utility/local_chat/start_local_chat.hpp"

#include <chrono>

#include <nlohmann/json.hpp>

#include "runtime/deadline.hpp"
#include "utility/chat/chat_streams.hpp"
#include "utility/local_chat/local_images.hpp"
#include "utility/local_chat/local_store_gate.hpp"
#include "utility/local_chat/reply/local_model_reply.hpp"
#include "utility/local_chat/store/local_chat_store.hpp"
#include "utility/response_metrics/local_inference_stats.hpp"
#include "utility/response_metrics/metrics_store.hpp"
#include "utility/skills/skill_context.hpp"
#include "utility/text/unicode_text.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::local_chat {
namespace {

using Json = nlohmann::json;
using image_input::LocalImagePart;

constexpr std::size_t kMaxImages = 2;
constexpr std::size_t kMaxModelBytes = 256;
constexpr std::size_t kMaxContextBytes = 96000;

// Sizes are in bytes and their limits inclusive. Trimming serves only the emptiness test; the
// prompt is stored as it came. The request id needs the prefix as well as allowed characters:
// "local_a-1" passes, "a-1" and "local_a.1" do not.
bool valid_input(const LocalInput& input) {
    const std::size_t images = input.image_ids ? input.image_ids->size() : 0;
    return !text::trim_white_space(input.prompt).empty() && input.prompt.size() <= kMaxLocalPromptBytes &&
           !text::trim_white_space(input.model).empty() && input.model.size() <= kMaxModelBytes &&
           input.request_id.size() <= kMaxLocalRequestIdBytes && images <= kMaxImages &&
           input.request_id.size() >= 6 && input.request_id.compare(0, 6, "local_") == 0 &&
           !has_invalid_id_char(input.request_id);
}

struct BegunTurn {
    std::string conversation_id;
    std::vector<Json> messages;
};

// Stores the running turn with its image previews and builds the model's
// messages, all in one transaction.
Result<BegunTurn> begin_local_turn(App& app, const LocalInput& input, const std::vector<LocalImagePart>& images,
                                   const std::string& context) {
    auto* state = app.state<UtilityState>();
    if (!state || !state->launcher_enabled.load()) return Error("Enable Launcher in Desktop settings");
    // Declared before the transaction, the lock outlives it: an early return rolls back while the
    // store is still locked.
    auto locked = state->store.lock();
    if (!locked) return Error("Utility storage lock");
    store::Connection& db = **locked;
    auto tx = KOVA_TRY(store::Transaction::begin(db));  // dropped unfinished: ROLLBACK
    BegunTurn turn;
    turn.conversation_id = KOVA_TRY(insert_local_turn(db, input.conversation_id, input.request_id, input.prompt, input.model));
    std::optional<std::string> preface;
    if (!context.empty()) preface = context + "\n\n";
    // Read after the insert and inside the same transaction, so the new turn comes back too, as
    // the last message, with the preface in front of its prompt. The preface itself is not stored.
    turn.messages = KOVA_TRY(local_history_messages(db, turn.conversation_id, preface));
    if (!images.empty()) {
        Json& last = turn.messages.back();
        // The list starts with the system prompt, so back() exists; that prompt is also the last
        // message when the new one did not fit the history budget.
        if (last.value("role", "") != "user") return Error("No local prompt to attach images to");
        Json parts = Json::array();
        parts.push_back(Json{{"text", last["content"]}, {"type", "text"}});
        for (const auto& image : images) parts.push_back(image.part);
        last["content"] = std::move(parts);
        // Only the previews are stored, and history is built from prompts and answers, so a later
        // turn does not send these images again.
        for (std::size_t i = 0; i < images.size(); ++i)
            KOVA_TRY(insert_local_image(db, input.request_id, static_cast<std::int64_t>(i), images[i].preview));
    }
    KOVA_TRY(tx.commit());
    return turn;
}

// Runs the work on the blocking pool and waits for it without a time limit. An empty wait result
// becomes the "interrupted" error, while an error of the job itself is passed on unchanged.
Result<std::vector<LocalImagePart>> prepare_images(App& app, const LocalInput& input) {
    if (!input.image_ids || input.image_ids->empty()) return std::vector<LocalImagePart>{};
    KOVA_TRY(require_local_store(app));
    // Decoding and encoding pictures must not hold a task thread.
    auto collected = runtime::start_blocking(app.runtime().blocking(), [&app, ids = *input.image_ids] {
                         return collect_local_images(app, ids);
                     }).wait_until(runtime::Deadline::max());
    if (!collected) return Error("Local image preparation was interrupted");
    return std::move(*collected);
}

// `completed` and `failed` follow from the reply's result, `steered` and `stopped` from the stop
// signal, which has the last word.
enum class Ending { completed, steered, stopped, failed };

}  // namespace

// Bytes of multi-byte characters fall outside the ranges too, so "é" is invalid; an empty text is
// not.
bool has_invalid_id_char(std::string_view text) {
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return true;
    }
    return false;
}

Status start_local_chat(App& app, const std::string& window_label, const LocalInput& input, Channel channel) {
    response_metrics::ResponseTimer timer;  // the reply's times include its preparation

    const bool with_windows = input.desktop_tools && !input.desktop_tools->empty();
    if (with_windows && window_label != "chat" && window_label != "launcher")
        return Error("Desktop tools are available only in the chat windows");
    if (!valid_input(input)) return Error("Invalid local chat input");
    std::optional<std::string> skill_context;
    // Built before registration, so a skill that fails leaves no stream behind.
    if (input.skill) skill_context = KOVA_TRY(skills::build_skill_context(*input.skill));

    auto registered = chat::register_chat_stream(app, input.request_id, chat::LocalOrigin{input.model, input.port});
    if (!registered) return std::move(registered).error();
    chat::ChatStreamGuard& guard = *registered;  // released without a conversation unless handed over below

    auto images = KOVA_TRY(prepare_images(app, input));
    // The limit covers the attached context alone, not the skill text added below.
    if (input.app_context && input.app_context->size() > kMaxContextBytes)
        return Error("Chat attachment context exceeds limit");
    std::string context = input.app_context.value_or("");
    if (skill_context) context += (input.app_context ? "\n\n" : "") + *skill_context;
    auto begun = KOVA_TRY(begin_local_turn(app, input, images, context));
    const std::string& conversation = begun.conversation_id;
    KOVA_TRY(chat::set_chat_stream_conversation(guard, conversation));

    LocalEmitter emitter{chat::ChatEventSink{input.request_id, &app, std::move(channel)}, conversation};
    emit_local_chat_event(emitter, Json{{"conversationId", conversation}, {"type", "start"}}, "");
    response_metrics::attach_local_inference(timer, app, input.request_id, input.model);

    // The race: the stop signal interrupts every wait of the reply, and a
    // stop that is ready when the reply ends wins over its result.
    AnswerBuffer answer_buffer;
    runtime::StopSignal interrupt;
    // Set first, polled second: a stop that arrived before the waker was in place could otherwise
    // go unnoticed until the reply ended.
    guard.stop_rx().set_waker([interrupt]() mutable { interrupt.trigger(); });
    if (guard.stop_rx().poll()) interrupt.trigger();
    LocalRun run{app,    input.port, input.model, input.request_id, std::move(begun.messages),
                 input.desktop_tools.value_or(std::vector<chat::DesktopTarget>{}),
                 {},     timer,         answer_buffer, emitter, &interrupt};
    // A stop already seen skips the model request altogether; the turn is still closed below.
    auto result = interrupt.triggered() ? Result<std::optional<std::uint64_t>>(Error("Stopped")) : run_local_chat(run);
    guard.stop_rx().set_waker(nullptr);

    Ending ending = result ? Ending::completed : Ending::failed;
    std::string error = result ? "" : result.error().message;
    // A stop value of true means steered; false or no value means stopped. Either replaces the
    // result, so a reply that completed just as a plain stop arrived is stored as interrupted.
    if (auto stop = guard.stop_rx().poll()) {
        ending = stop->value.value_or(false) ? Ending::steered : Ending::stopped;
        error = ending == Ending::stopped ? "Stopped" : "";
    }

    std::string answer;
    // Partial text is kept for stopped and failed replies too; if the buffer cannot be locked, the
    // answer counts as empty.
    if (auto locked = answer_buffer.text().lock()) answer = **locked;
    const char* outcome = ending == Ending::steered   ? "steered"
                          : ending == Ending::stopped ? "cancelled"
                          : !answer.empty()           ? "interrupted"
                                                      : "failed";
    response_metrics::finish_local_inference_stats(timer, outcome);
    // Stopped and failed turns share one stored status; only the error message tells them apart.
    const char* status = ending == Ending::steered ? "steered" : ending == Ending::completed ? "complete" : "interrupted";
    // The store's lock ends with the lambda, before the closing events are sent.
    Status finished = [&]() -> Status {
        auto* state = app.state<UtilityState>();
        if (!state) return Error("Utility storage lock");
        auto db = state->store.lock();
        if (!db) return Error("Utility storage lock");
        return finish_local_turn(**db, input.request_id, answer, status);
    }();

    auto fail = [&](const std::string& message) -> Status {
        emit_local_chat_event(emitter, Json{{"conversationId", conversation}, {"message", message}, {"type", "error"}},
                              answer);
        guard.release();
        return Error(message);
    };
    // A turn that could not be stored is reported as an error, even when the reply itself
    // completed.
    if (!finished) return fail(finished.error().message);
    if (ending == Ending::stopped || ending == Ending::failed) return fail(error);
    if (ending == Ending::steered) {
        emit_local_chat_event(emitter, Json{{"conversationId", conversation}, {"type", "steered"}}, answer);
        chat::finish_chat_stream(guard, conversation);
        return {};
    }
    Json done = Json{{"conversationId", conversation}, {"model", input.model}, {"type", "done"}, {"usageId", input.request_id}};
    // Only a completed turn gets here, so `result` holds a value.
    if (auto metrics = timer.compute(*result))
        response_metrics::save_response_metrics(*metrics, app, conversation, input.request_id, done);
    emit_local_chat_event(emitter, done, answer);
    chat::finish_chat_stream(guard, conversation);
    return {};
}

}  // namespace kova_desktop::utility::local_chat
