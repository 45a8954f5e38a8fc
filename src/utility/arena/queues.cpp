/*
 * Keeps the follow-up questions of all Arenas in one book behind a named lock. Commands obtain the
 * guard from lock_queues and pass the book to the functions that add, take or describe an entry;
 * these do not lock for themselves. Changes raise the revision, which both detects concurrent
 * edits and lets a window order the states it receives. A session change empties the book, and
 * application exit triggers a separate stop signal that needs no lock.
 */
#include "utility/arena/queues.hpp"

#include <nlohmann/json.hpp>

#include "connection/session_memory.hpp"

namespace kova_desktop::utility::arena {

void manage_arena_queues(App& app) {
    auto& queues = app.states().emplace<Queues>();
    // The listener is attached only if SessionMemory is already registered, so that state has to
    // be set up first. It holds a reference to queues, which must outlive it.
    if (auto* session = app.state<connection::SessionMemory>())
        session->on_session_changed([&queues] { clear_arena_queues(queues); });
}

void clear_arena_queues(Queues& queues) {
    // Entries and epoch change under one lock, so a command that compares its copied epoch never
    // sees an emptied book with the old number.
    auto book = queues.book().lock();
    if (!book) return;
    (*book)->followups.clear();
    (*book)->session_epoch += 1;
    (*book)->revision += 1;
}

void stop_arena_streams(App& app) {
    if (auto* queues = app.state<Queues>()) queues->exiting().trigger();
}

Result<QueueLock> lock_queues(App& app) {
    auto* queues = app.state<Queues>();
    if (!queues) return Error("Arena queue lock");
    return queues->book().lock();
}

Status queue_arena_followup(QueueBook& book, const std::string& arena_id, const std::string& text,
                            const std::string& window_label, std::uint64_t expected_revision) {
    // The revision covers the whole book, so a change to another Arena's entry also refuses this
    // add.
    if (book.revision != expected_revision) return Error("The Arena queue changed. Try queuing the question again.");
    if (book.followups.count(arena_id)) return Error("A follow-up is already queued for this Arena.");
    // With 32 Arenas queued, the next one is refused until an entry is taken or removed.
    if (book.followups.size() >= kMaxQueuedArenas)
        return Error("Finish an Arena or remove an existing queued question.");
    book.followups.emplace(arena_id, ArenaFollowup{text, window_label, std::nullopt, false});
    book.revision += 1;
    return {};
}

std::optional<std::string> take_arena_followup(QueueBook& book, const std::string& arena_id,
                                               const std::string& window_label, bool force) {
    auto it = book.followups.find(arena_id);
    if (it == book.followups.end()) {
        if (force) book.revision += 1;
        return std::nullopt;
    }
    if (!force) {
        const ArenaFollowup& entry = it->second;
        if (entry.saving) return std::nullopt;
        // The decider goes before the author: queued in "chat" but decided in "launcher", the text
        // is handed to "launcher" alone.
        const std::string& owner = entry.decider_label ? *entry.decider_label : entry.window_label;
        if (owner != window_label) return std::nullopt;
    }
    // Moved out before the erase, which destroys the entry.
    std::string text = std::move(it->second.text);
    book.followups.erase(it);
    book.revision += 1;
    return text;
}

nlohmann::json arena_queue_state(const QueueBook& book, const std::string& arena_id) {
    nlohmann::json state = nlohmann::json::object();
    state["revision"] = book.revision;
    auto it = book.followups.find(arena_id);
    // Null says that nothing is queued for this Arena.
    state["text"] = it == book.followups.end() ? nlohmann::json(nullptr) : nlohmann::json(it->second.text);
    return state;
}

void emit_arena_queue_update(App& app, const std::string& arena_id, const QueueBook& book) {
    nlohmann::json payload = arena_queue_state(book, arena_id);
    payload["arenaId"] = arena_id;
    app.events().emit_to({"launcher"}, "utility-arena-queue", payload);
    app.events().emit_to({"chat"}, "utility-arena-queue", payload);
}

}  // namespace kova_desktop::utility::arena
