#include "utility/clipboard/pasting.hpp"

#include <unistd.h>

#include <memory>
#include <optional>
#include <utility>

#include "main/app.hpp"
#include "native/window_focus.hpp"
#include "main/main_step.hpp"
#include "utility/clipboard/clipboard_state.hpp"
#include "utility/launcher_window/focus_handoff.hpp"
#include "utility/launcher_window/launcher_window_state.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility {
namespace {

using namespace std::chrono_literals;
using Reply = runtime::MainReply<Status>;

constexpr const char* kNoAccessBeforePaste =
    "Enable Kova Accessibility access in System Settings to paste. Use Copy to Clipboard until access is enabled.";
constexpr const char* kNoAccessAtKeyPress = kPasteKeysUnavailable;
constexpr const char* kNoPreviousApp = "Open the launcher from the app you want to paste into";
constexpr std::chrono::milliseconds kFocusPoll{20};

// Runs `step` on the main thread and waits for its answer, which may come
// after the wait for the target window's focus.
template <class Step>
Status on_main(App& app, Step step) {
    const auto loop_end = loop_end_of(app);
    auto answer = runtime::ask_on_main<Status>(
        app.runtime().main(), kPasteFocusWait + kMainStepLimit,
        [&app, step = std::move(step)](const Reply& reply) mutable { step(app, reply); }, &loop_end);
    if (!answer) return Error("Clipboard write interrupted");
    return std::move(*answer);
}

// Where focus went back to: one of our own windows, the remembered window
// of another application, or (when its window was not known) any window of
// that application. Nothing when no application was remembered.
Result<std::optional<native::FocusTarget>> paste_target(App& app) {
    auto* state = app.state<UtilityState>();
    auto* launcher = app.state<LauncherWindowState>();
    if (!state || !launcher) return std::optional<native::FocusTarget>{};
    const auto self = static_cast<std::int32_t>(::getpid());
    const std::int32_t pid = state->previous_pid.load(std::memory_order_relaxed);
    if (pid == self) return std::optional(native::FocusTarget{0, self, nullptr});
    auto previous = launcher->previous_focus.lock();
    if (!previous) return Error("Previous focus lock");
    if (**previous) return std::optional(***previous);
    if (pid > 0) return std::optional(native::FocusTarget{0, pid, nullptr});
    return std::optional<native::FocusTarget>{};
}

Status press_paste_keys(native::ClipboardAccess& access) {
    if (!access.can_send_keys()) return Error(kNoAccessAtKeyPress);
    if (!access.send_paste_keys()) return Error("Could not create paste event");
    return {};
}

// Main thread, again every few milliseconds until the target is active or
// the wait is over. A window that never comes back (closed, or another
// window took focus) means there is nowhere safe to type.
void paste_when_active(App& app, native::FocusTarget target, std::chrono::steady_clock::time_point deadline,
                       Reply reply) {
    auto* launcher = app.state<LauncherWindowState>();
    auto* clipboard = app.state<ClipboardState>();
    if (!launcher || !clipboard) return;  // the reply closes unanswered
    if (launcher->focus().is_active(target)) {
        reply.send(press_paste_keys(*clipboard->access()));
        return;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
        reply.send(Error(kNoPreviousApp));
        return;
    }
    app.runtime().tasks().after(kFocusPoll, [&app, target = std::move(target), deadline, reply]() mutable {
        app.runtime().main().post([&app, target = std::move(target), deadline, reply]() mutable {
            paste_when_active(app, std::move(target), deadline, std::move(reply));
        });
    });
}

void paste_on_main(App& app, const std::string& bytes, bool is_image, bool paste, const Reply& reply) {
    auto* clipboard = app.state<ClipboardState>();
    auto* state = app.state<UtilityState>();
    if (!clipboard || !state) return;
    // Tested before the clipboard is touched.
    if (paste && !clipboard->access()->can_send_keys()) {
        reply.send(Error(kNoAccessBeforePaste));
        return;
    }
    auto count = write_pasteboard(app, bytes, is_image);
    if (!count) {
        reply.send(std::move(count).error());
        return;
    }
    // The watcher sees no change: what we put back is not captured again.
    state->last_change_count.store(*count, std::memory_order_relaxed);
    if (!paste) {
        reply.send({});
        return;
    }
    if (Status hidden = hide_launcher_restoring_focus(app); !hidden) {
        reply.send(std::move(hidden));
        return;
    }
    auto target = paste_target(app);
    if (!target) {
        reply.send(std::move(target).error());
        return;
    }
    if (!clipboard->access()->can_send_keys()) {
        reply.send(Error(kNoAccessAtKeyPress));
        return;
    }
    if (!*target) {
        reply.send(Error(kNoPreviousApp));
        return;
    }
    paste_when_active(app, std::move(**target), std::chrono::steady_clock::now() + kPasteFocusWait, reply);
}

}  // namespace

Result<std::int64_t> write_pasteboard(App& app, const std::string& bytes, bool is_image) {
    auto* clipboard = app.state<ClipboardState>();
    if (!clipboard) return Error("Could not write the clipboard");
    return clipboard->access()->write(bytes, is_image);
}

bool paste_available(App& app) {
    auto* clipboard = app.state<ClipboardState>();
    return clipboard && clipboard->access()->can_send_keys();
}

Status copy_to_clipboard(App& app, const std::string& bytes, bool is_image) {
    return on_main(app, [bytes, is_image](App& app, const Reply& reply) {
        auto count = write_pasteboard(app, bytes, is_image);
        reply.send(count ? Status{} : Status(std::move(count).error()));
    });
}

Status paste_text(App& app, const std::string& bytes, bool is_image, bool paste) {
    return on_main(app, [bytes, is_image, paste](App& app, const Reply& reply) {
        paste_on_main(app, bytes, is_image, paste, reply);
    });
}

}  // namespace kova_desktop::utility
