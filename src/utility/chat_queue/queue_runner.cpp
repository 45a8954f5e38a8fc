/*
 * Sends a queued follow-up once the reply before it hands over. A background task waits for the
 * conversation ID, builds a fresh input from the question and the origin of the first reply, and
 * starts a workspace or local chat accordingly. A failure of that chat goes out as a queue state
 * event, since no caller is waiting for it.
 */
#include "utility/chat_queue/queue_runner.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "utility/chat/start_workspace_chat.hpp"
#include "utility/chat_queue/queue_state.hpp"
#include "utility/local_chat/start_local_chat.hpp"

namespace kova_desktop::utility::chat_queue {

chat::ChatInput follow_up_chat_input(const chat::WorkspaceOrigin& origin, const std::string& conversation_id,
                                     const chat::Question& question) {
    chat::ChatInput input;
    // The question's ID becomes the request ID of the new reply, so the windows can match its
    // events to the queued question.
    input.request_id = question.id;
    input.conversation_id = conversation_id;
    input.account_id = origin.account_id;
    input.model = origin.model;
    input.prompt = question.text;
    input.app_context = question.pdf_context;
    return input;
}

void spawn_chat_queue_runner(App& app, std::string window_label, chat::ReplyOrigin origin, chat::Question question,
                             chat::HandoverReceiver handover) {
    // Captures of this lambda are const; through the shared_ptr it can still wait on the receiver,
    // and copies of the lambda share one receiver.
    auto receiver = std::make_shared<chat::HandoverReceiver>(std::move(handover));
    // The command has returned by the time this runs, so everything is captured by value except
    // app, which must outlive the task.
    app.runtime().blocking().spawn([&app, window_label = std::move(window_label), origin = std::move(origin),
                                    question = std::move(question), receiver] {
        // Blocks its thread until the sender delivers an ID or is destroyed, hence the blocking
        // pool.
        auto outcome = receiver->wait();
        if (!outcome || !outcome->value) return;  // removed, or the reply did not end in a way that sends it
        const std::string conversation_id = *outcome->value;
        Status sent;
        if (auto* workspace = std::get_if<chat::WorkspaceOrigin>(&origin)) {
            // A channel of its own whose messages go nowhere: the follow-up's
            // events reach the windows through utility-chat-event.
            sent = chat::start_workspace_chat(app, window_label, follow_up_chat_input(*workspace, conversation_id, question),
                                              Channel());
        } else {
            // Port and model come from the earlier reply, so the follow-up goes to the same local
            // model.
            const auto& local = std::get<chat::LocalOrigin>(origin);
            local_chat::LocalInput input;
            input.request_id = question.id;
            input.conversation_id = conversation_id;
            input.prompt = question.text;
            input.app_context = question.pdf_context;
            input.port = local.port;
            input.model = local.model;
            sent = local_chat::start_local_chat(app, window_label, input, Channel());
        }
        // A follow-up stopped on purpose is not a failure. It is recognised by its exact text, so
        // that sentence must stay the same in the code that starts chats.
        if (sent || sent.error().message == "Stopped") return;
        Json failure = Json::object();
        failure["conversationId"] = conversation_id;
        failure["error"] = sent.error().message;
        // The whole question travels with the error, so a window receiving the event needs no
        // queue entry to show what failed.
        failure["failedQuestion"] = queued_question_json(question);
        failure["requestId"] = question.id;
        emit_chat_queue_state(app, failure);
    });
}

}  // namespace kova_desktop::utility::chat_queue
