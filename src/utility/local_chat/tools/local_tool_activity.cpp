/*
 * Turns one tool activity into a stored record and then a live event; if storing fails, its error
 * is returned before anything is shown. The app, emitter and answer are captured by reference, so
 * they must outlive the returned publisher.
 */
#include "utility/local_chat/tools/local_tool_activity.hpp"

#include "utility/tool_activity/tool_activity.hpp"

namespace kova_desktop::utility::local_chat {

desktop_tools::ActivityPublisher local_tool_activity_sink(App& app, const LocalEmitter& emitter, AnswerBuffer& answer) {
    return [&app, &emitter, &answer](const desktop_tools::ActivityInput& input) -> Status {
        const nlohmann::json event{{"activity", desktop_tools::desktop_activity(input)}, {"type", "desktop_activity"}};
        // Stored before the answer lock is taken: the two locks are never held together here.
        const nlohmann::json shown = KOVA_TRY(
            tool_activity::record_tool_activity(app, emitter.conversation_id, emitter.sink.request_id, event));
        auto locked = answer.text().lock();
        if (!locked) return Error("Local answer lock");
        // Emitted while the lock is held, so the answer sent with the event cannot change midway.
        emit_local_chat_event(emitter, shown, **locked);
        return {};
    };
}

}  // namespace kova_desktop::utility::local_chat
