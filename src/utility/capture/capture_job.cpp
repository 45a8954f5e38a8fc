/*
 * Carries one capture on the blocking pool from a claimed stage to end_capture. start_capture
 * checks the request and spawns capture_job; run_job does the work and reports through a JobEnd.
 * capture_job then decides, in this order, between quitting, staying quiet, showing the launcher
 * and opening the editor, and each of those paths calls end_capture once.
 */
#include "utility/capture/capture_job.hpp"

#include <sys/stat.h>

#include <optional>
#include <string>

#include "main/app.hpp"
#include "utility/capture/capture_folder.hpp"
#include "utility/capture/capture_runner.hpp"
#include "utility/capture/delivery.hpp"
#include "utility/capture/editor_windows.hpp"
#include "utility/capture/screenshot_recents.hpp"
#include "utility/clock.hpp"
#include "utility/launcher_window/launcher_window.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::capture {
namespace {

bool launcher_enabled(App& app) {
    auto* state = app.state<UtilityState>();
    return state && state->launcher_enabled.load(std::memory_order_relaxed);
}

// A cancelled run, like a recording that went well, leaves failure and to_edit empty. focus can be
// set even when the run failed, since it is taken before the tool starts.
struct JobEnd {
    std::optional<std::string> failure;
    std::shared_ptr<SavedCapture> to_edit;  // a saved screenshot
    std::optional<RestoreFocus> focus;
};

// Everything up to the closing steps.
JobEnd run_job(App& app, CaptureService& service, Mode mode, int delay_seconds) {
    JobEnd end;
    auto failed = [&end](std::string sentence) {
        end.failure = std::move(sentence);
        return std::move(end);
    };
    auto preferences = load_capture_settings(app);
    if (!preferences) return failed(preferences.error().message);
    auto folder = resolve_capture_folder(app, *preferences);
    if (!folder) return failed(folder.error().message);
    // Where focus returns once the editor closes; the launcher must not be
    // in the picture.
    auto focus = prepare_editor_focus(app);
    if (!focus) return failed(focus.error().message);
    end.focus = std::move(focus).value();

    // Only the default folder may be created; a chosen one that is missing, such as one on a
    // detached drive, is reported instead of being made anew at that path.
    auto ran = run_screencapture(app, mode, delay_seconds, *folder, !preferences->folder);
    if (!ran) return failed(ran.error().message);
    if (!*ran) {
        service.note_capture_cancelled();
        return end;
    }
    auto captured = std::move(**ran);
    if (mode != Mode::record) {
        // The file already lies in the capture folder here; a failure keeps it from becoming the
        // latest capture and from reaching the editor.
        if (auto recorded = record_capture_in_recents(app, *captured.capture); !recorded)
            return failed(recents_error_message(recorded.error(), *captured.capture));
    }
    service.record_new_capture(captured.capture, captured.copied);
    if (mode != Mode::record) end.to_edit = captured.capture;
    // Comes after record_new_capture, so a failed upload leaves the recording saved and noted as
    // the latest.
    if (mode == Mode::record && preferences->cloud_destination() && launcher_enabled(app) &&
        !service.exit_requested()) {
        if (auto delivered = upload_capture(app, captured.capture, preferences->destination); !delivered)
            return failed(delivered.error().message);
    }
    return end;
}

void capture_job(App& app, Mode mode, int delay_seconds, bool from_launcher) {
    auto& service = *app.state<CaptureService>();
    JobEnd end = run_job(app, service, mode, delay_seconds);
    std::optional<std::string> failure = std::move(end.failure);

    // A waiting quit goes before the launcher and the editor, which are then not opened. The exit
    // is posted after end_capture and carries its code by value, as this call may be over when it
    // runs.
    if (auto code = service.take_exit_request()) {
        end_capture(app, failure);
        app.runtime().main().post([&app, exit_code = *code] { app.windows().request_exit(exit_code); });
        return;
    }
    // Read now and not at the start, since the setting may have changed while the capture ran.
    if (!launcher_enabled(app)) {
        end_capture(app, failure);
        return;
    }
    if (!end.to_edit) {
        if (failure || from_launcher) (void)show_launcher(app, LauncherPage::screenshot);
        end_capture(app, failure);
        return;
    }
    if (auto opened = open_capture_editor(app, std::move(end.to_edit), std::move(end.focus)); !opened) {
        failure = opened.error().message;
        (void)show_launcher(app, LauncherPage::screenshot);
    }
    end_capture(app, failure);
}

}  // namespace

Status start_capture(App& app, Mode mode, int delay_seconds, bool from_launcher) {
    if (delay_seconds != 0 && delay_seconds != 3 && delay_seconds != 5 && delay_seconds != 10)
        return Error("Choose a supported capture delay.");
    auto* service = app.state<CaptureService>();
    if (!service) return Error("Screen capture is not available yet.");
    // Claimed before the spawn, so a refusal starts no job and reaches the caller.
    KOVA_TRY(service->begin_capture());
    emit_capture_changed(app);
    app.runtime().blocking().spawn(
        [&app, mode, delay_seconds, from_launcher] { capture_job(app, mode, delay_seconds, from_launcher); });
    return {};
}

}  // namespace kova_desktop::utility::capture
