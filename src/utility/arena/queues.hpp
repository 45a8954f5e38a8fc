#pragma once
// The Arena follow-up queue: at most one question per Arena, handed back
// when the Arena is decided, all dropped when the session changes. One lock
// ("Arena queue lock") guards the whole state; it is held only for short
// steps, never across a request to the service, so commands copy
// `session_epoch` (and `revision`) before a request and compare after it.
//
//   auto queues = lock_queues(app);           // "Arena queue lock" when unusable
//   if (!queues) return queues.error();
//   Json state = arena_queue_state(**queues, id);

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"
#include "main/app.hpp"
#include "runtime/named_lock.hpp"
#include "runtime/stop_signal.hpp"

namespace kova_desktop::utility::arena {

inline constexpr std::size_t kMaxQueuedArenas = 32;

struct ArenaFollowup {
    std::string text;
    std::string window_label;                  // the window that queued it
    std::optional<std::string> decider_label;  // the window whose decision was last being saved
    bool saving = false;                       // a decision on this Arena is being sent
};

struct QueueBook {
    std::map<std::string, ArenaFollowup> followups;  // by Arena id
    std::uint64_t session_epoch = 0;                 // raised by every session change
    std::uint64_t revision = 0;                      // raised by every change of followups
};

class Queues {
public:
    Queues() : book_("Arena queue lock") {}
    runtime::NamedLock<QueueBook>& book() { return book_; }
    // Fired once when the application exits: running Arena streams end
    // instead of holding the exit up to their time limit.
    runtime::StopSignal& exiting() { return exiting_; }

private:
    runtime::NamedLock<QueueBook> book_;
    runtime::StopSignal exiting_;
};

using QueueLock = runtime::NamedLock<QueueBook>::Guard;

// Registers the empty state and the session listener that empties it.
void manage_arena_queues(App& app);
// The session listener: drops every entry, raises epoch and revision, emits nothing.
void clear_arena_queues(Queues& queues);
// At exit: every running Arena stream stops.
void stop_arena_streams(App& app);

Result<QueueLock> lock_queues(App& app);

// With the lock held. Fails with "The Arena queue changed. Try queuing the
// question again.", "A follow-up is already queued for this Arena." or
// "Finish an Arena or remove an existing queued question.", in that order.
Status queue_arena_followup(QueueBook& book, const std::string& arena_id, const std::string& text,
                            const std::string& window_label, std::uint64_t expected_revision);

// With the lock held. Without force the entry is handed only to the window
// that decided (or, without a decision, queued it) and not while a decision
// is being saved; with force an absent entry still raises the revision.
std::optional<std::string> take_arena_followup(QueueBook& book, const std::string& arena_id,
                                               const std::string& window_label, bool force);

// {"revision", "text"}
nlohmann::json arena_queue_state(const QueueBook& book, const std::string& arena_id);

// `utility-arena-queue` {"arenaId", "revision", "text"} to "launcher", then "chat".
void emit_arena_queue_update(App& app, const std::string& arena_id, const QueueBook& book);

}  // namespace kova_desktop::utility::arena
