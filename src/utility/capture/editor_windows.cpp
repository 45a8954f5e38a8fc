/*
 * Opens, retargets and closes the annotation editor windows and sends focus back where it was. The
 * public dispatchers carry one of the step functions to the main thread, where the window calls
 * are made, and hand its result back. A window's label ties together its session in CaptureService
 * and its entry in the editor_focus map; close_editor_session removes both. Focus has to be noted
 * before the launcher is hidden or a window destroyed, because either changes what can be read.
 */
#include "utility/capture/editor_windows.hpp"

#include <unistd.h>

#include <functional>

#include "main/app.hpp"
#include "main/presentation.hpp"
#include "utility/capture/blocking_task.hpp"
#include "utility/capture/png_checks.hpp"
#include "utility/launcher_window/focus_handoff.hpp"
#include "utility/launcher_window/launcher_window.hpp"
#include "utility/launcher_window/launcher_window_state.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::capture {
namespace {

std::int32_t own_pid() { return static_cast<std::int32_t>(::getpid()); }

// The process id of the application whose window is active; 0 when unknown.
native::FocusTarget frontmost(App& app) {
    auto* launcher = app.state<LauncherWindowState>();
    return launcher ? launcher->focus().active() : native::FocusTarget{};
}

CaptureService* service_of(App& app) { return app.state<CaptureService>(); }

template <class T>
Result<T> on_main(App& app, std::function<Result<T>()> step) {
    return on_main_thread<T>(app, std::move(step), kWindowUnavailable);
}

using Unit = std::monostate;

// The main-thread helper carries a value, so steps with nothing to return answer an empty Unit,
// which is dropped here.
Status as_status(Result<Unit> result) {
    if (!result) return std::move(result).error();
    return {};
}

WindowSpec editor_spec(const std::string& label) {
    WindowSpec spec;
    spec.label = label;
    spec.url = "index.html?surface=screenshot";
    spec.title = "Kova Screenshot";
    spec.width = 960;
    spec.height = 690;
    spec.min_width = 600;
    spec.min_height = 420;
    spec.centred = true;
    return spec;
}

Status bring_forward(App& app, const std::string& label) {
    KOVA_TRY(show_window(app, label));
    return focus_webview(app, label);
}

// Keeps one editor per screenshot. The service pointer is used without a test because
// open_capture_editor has already checked it.
Status open_step(App& app, std::shared_ptr<SavedCapture> capture, std::optional<RestoreFocus> focus) {
    auto& service = *service_of(app);
    auto& windows = app.windows();
    // A session counts only while its window exists. When one is found, the focus passed in is
    // dropped and the entry made at its first opening stays.
    if (auto existing = service.editor_for_capture(capture->file_name()); existing && windows.exists(*existing)) {
        KOVA_TRY(hide_launcher(app));
        return bring_forward(app, *existing);
    }
    // Must come before hide_launcher: focus_to_restore uses what the launcher remembered only
    // while the launcher is visible.
    RestoreFocus restore = focus ? std::move(*focus) : focus_to_restore(app);
    // The atomic counter gives each opening a new number, so a late event for a closed window
    // cannot hit a newer one.
    const std::string label = std::string(kEditorPrefix) + std::to_string(service.editor_counter.fetch_add(1));
    // The session is registered before the window is created, so the page finds its screenshot as
    // soon as it asks.
    service.add_editor_session(label, std::move(capture));
    if (restore.kind != RestoreFocus::Kind::none) {
        // If the lock cannot be had, the editor still opens and merely has no focus to return to.
        if (auto focuses = service.editor_focus.lock()) (**focuses)[label] = std::move(restore);
    }
    // KOVA_TRY inside this lambda leaves only the lambda, so a failed step still reaches the
    // clean-up below, which removes the session and its focus entry.
    Status shown = [&]() -> Status {
        KOVA_TRY(hide_launcher(app));
        KOVA_TRY(windows.create(editor_spec(label)));
        return bring_forward(app, label);
    }();
    if (!shown) (void)close_editor_session(app, label);
    return shown;
}

Status retarget_step(App& app, const std::string& label, std::shared_ptr<SavedCapture> capture) {
    auto& service = *service_of(app);
    // When another editor already shows this screenshot, that one comes forward, the calling
    // window keeps its own screenshot, and the answer is success.
    if (auto other = service.editor_for_capture(capture->file_name(), label); other && app.windows().exists(*other))
        return bring_forward(app, *other);
    // The focus entry is keyed by label and is left alone, so closing later still returns to where
    // the user was when the window first opened.
    if (!service.replace_editor_capture(label, std::move(capture))) return Error(std::string(kWindowUnavailable));
    emit_capture_changed(app);
    return {};
}

Status dismiss_step(App& app, const std::string& label, bool keep_open) {
    auto& windows = app.windows();
    const bool exists = windows.exists(label);
    // Read before the window is destroyed, since afterwards it can no longer tell whether it had
    // focus.
    const bool had_focus = frontmost(app).pid == own_pid() && exists && windows.is_focused(label);
    // Ending the session first means that a second close_editor_session for the destroyed window
    // finds nothing and sends no second change event.
    std::optional<RestoreFocus> restore = close_editor_session(app, label);
    if (exists) KOVA_TRY(windows.destroy(label));
    // Going back to the launcher takes precedence; the remembered focus is then not used.
    if (keep_open) return show_launcher(app, LauncherPage::screenshot);
    auto* service = service_of(app);
    // Focus moves only after the last editor closes and only if it was the focused window;
    // otherwise closing it would pull the user away from what they are doing.
    if (service && !service->has_editor_sessions() && had_focus) return restore_editor_focus(app, restore);
    return {};
}

}  // namespace

bool is_editor_label(std::string_view label) {
    // The prefix is 11 characters long, so "screenshot-" itself passes and "screenshot" does not.
    // What follows the prefix is not checked.
    return label.size() >= 11 && label.substr(0, kEditorPrefix.size()) == kEditorPrefix;
}

RestoreFocus focus_to_restore(App& app) {
    const std::int32_t self = own_pid();
    native::FocusTarget active = frontmost(app);
    // A pid of 0 means unknown, and our own pid means one of our windows is in front; both go on
    // to the search below.
    if (active.pid >= 1 && active.pid != self) return {RestoreFocus::Kind::app, std::move(active), {}};
    auto& windows = app.windows();
    if (!launcher_visible(app)) {
        for (const auto& label : windows.labels())
            if (label != kLauncherLabel && windows.is_focused(label)) return {RestoreFocus::Kind::window, {}, label};
        return {};
    }
    // The launcher is up: what it remembered when it opened.
    auto* state = app.state<UtilityState>();
    auto* launcher = app.state<LauncherWindowState>();
    if (!state || !launcher) return {};
    const std::int32_t pid = state->previous_pid.load(std::memory_order_relaxed);
    if (pid >= 1 && pid != self) {
        // Starts from the pid alone and is replaced by the full target when the launcher kept one.
        native::FocusTarget target{0, pid, nullptr};
        if (auto previous = launcher->previous_focus.lock(); previous && **previous) target = ***previous;
        return {RestoreFocus::Kind::app, std::move(target), {}};
    }
    // No usable pid of another application was remembered, so the launcher may have been opened
    // over one of our own windows.
    auto previous = state->previous_window.lock();
    if (!previous || !**previous) return {};
    return {RestoreFocus::Kind::window, {}, ***previous};
}

Result<RestoreFocus> prepare_editor_focus(App& app) {
    return on_main<RestoreFocus>(app, [&app]() -> Result<RestoreFocus> {
        RestoreFocus focus = focus_to_restore(app);
        // Hidden only after the focus was read, for the same reason as in open_step.
        if (launcher_visible(app)) KOVA_TRY(hide_launcher_restoring_focus(app));
        return focus;
    });
}

Status open_capture_editor(App& app, std::shared_ptr<SavedCapture> capture, std::optional<RestoreFocus> focus) {
    if (!service_of(app)) return Error(std::string(kWindowUnavailable));
    // The closure goes into a std::function and so must stay copyable; a move-only capture would
    // not compile. It is mutable so that its captures can be moved on into the step.
    return as_status(on_main<Unit>(app, [&app, capture = std::move(capture), focus = std::move(focus)]() mutable -> Result<Unit> {
        KOVA_TRY(open_step(app, std::move(capture), std::move(focus)));
        return Unit{};
    }));
}

Status retarget_editor(App& app, const std::string& label, std::shared_ptr<SavedCapture> capture) {
    if (!service_of(app)) return Error(std::string(kWindowUnavailable));
    return as_status(on_main<Unit>(app, [&app, label, capture = std::move(capture)]() mutable -> Result<Unit> {
        KOVA_TRY(retarget_step(app, label, std::move(capture)));
        return Unit{};
    }));
}

Status dismiss_editor(App& app, const std::string& label, bool keep_open) {
    // No check for the service is needed first: dismiss_step and close_editor_session both cope
    // without it.
    return as_status(on_main<Unit>(app, [&app, label, keep_open]() -> Result<Unit> {
        KOVA_TRY(dismiss_step(app, label, keep_open));
        return Unit{};
    }));
}

Status restore_editor_focus(App& app, const std::optional<RestoreFocus>& focus) {
    if (!focus) return {};
    switch (focus->kind) {
        case RestoreFocus::Kind::none: return {};
        case RestoreFocus::Kind::window: {
            auto& windows = app.windows();
            // The window may have been closed or hidden since it was remembered; then focus is
            // left alone, and that is no error.
            if (windows.exists(focus->label) && windows.is_visible(focus->label))
                return focus_webview(app, focus->label);
            return {};
        }
        case RestoreFocus::Kind::app:
            if (auto* launcher = app.state<LauncherWindowState>()) launcher->focus().restore(focus->target);
            return {};
    }
    return {};
}

std::optional<RestoreFocus> close_editor_session(App& app, const std::string& label) {
    auto* service = service_of(app);
    if (!service) return std::nullopt;
    // Whether a session was really removed decides about the event, while the focus entry is taken
    // out in either case. Calling this twice for one label is therefore harmless.
    const bool removed = service->remove_editor_session(label);
    std::optional<RestoreFocus> focus;
    if (auto focuses = service->editor_focus.lock()) {
        if (auto it = (*focuses)->find(label); it != (*focuses)->end()) {
            focus = std::move(it->second);
            (*focuses)->erase(it);
        }
    }
    if (removed) emit_capture_changed(app);
    return focus;
}

bool capture_in_foreground(App& app) {
    auto* service = service_of(app);
    // A capture being prepared counts even though no editor window exists yet.
    if (service && service->is_preparing()) return true;
    auto& windows = app.windows();
    for (const auto& label : windows.labels())
        if (is_editor_label(label) && windows.is_focused(label)) return true;
    return false;
}

Result<std::string> read_editor_png(const SavedCapture& capture) {
    KOVA_TRY(capture.check());
    // Recordings are refused because the editor draws pictures only. The size is limited here,
    // before it decides how much memory is allocated below.
    if (capture.mode == Mode::record || capture.size < 0 ||
        static_cast<std::uint64_t>(capture.size) > kMaxScreenshotBytes)
        return Error(std::string(kTooLargeForDraw));
    std::string bytes(static_cast<std::size_t>(capture.size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Reading at an explicit offset leaves the descriptor's own position alone, so readers
        // that share it do not disturb each other.
        ssize_t got = ::pread(capture.descriptor.get(), bytes.data() + done, bytes.size() - done,
                              static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        // Zero bytes before the end means the file is now shorter than its recorded size; it
        // counts as unreadable.
        if (got <= 0) return Error(std::string(kUnreadablePng));
        done += static_cast<std::size_t>(got);
    }
    auto header = png_header(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                             kHeaderMemoryLimit);
    if (header.verdict == PngVerdict::unreadable) return Error(std::string(kUnreadablePng));
    if (header.verdict == PngVerdict::too_large) return Error(std::string(kTooLargeForDraw));
    return bytes;
}

}  // namespace kova_desktop::utility::capture
