#include "utility/capture/capture_job.hpp"

#include <sys/stat.h>

#include <optional>
#include <string>

#include "main/app.hpp"
#include "utility/capture/capture_folder.hpp"
#include "utility/capture/capture_runner.hpp"
#include "utility/capture/delivery.hpp"
#include "utility/clock.hpp"
#include "utility/launcher_window/launcher_window.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::capture {
namespace {

bool launcher_enabled(App& app) {
    auto* state = app.state<UtilityState>();
    return state && state->launcher_enabled.load(std::memory_order_relaxed);
}

// The screenshot's row in Recents; an existing row of the same name is
// replaced by the file that now carries it.
Status record_capture_in_recents(App& app, const SavedCapture& capture) {
    auto* state = app.state<UtilityState>();
    if (!state) return Error("Utility storage lock");
    struct stat facts {};
    if (::fstat(capture.descriptor.get(), &facts) != 0) return Error("The capture could not be read.");
    auto db = state->store.lock();
    if (!db) return db.error();
    auto statement = KOVA_TRY((*db)->prepare(
        "INSERT INTO screenshot_recents(name,path,size,modified,identity,created_at) VALUES(?1,?2,?3,?4,?5,?6) "
        "ON CONFLICT(name) DO UPDATE SET path=excluded.path,size=excluded.size,modified=excluded.modified,"
        "identity=excluded.identity,created_at=excluded.created_at,thumbnail=NULL,draft=NULL"));
    std::string identity = std::to_string(facts.st_dev) + ":" + std::to_string(facts.st_ino);
    statement.bind_all(capture.file_name(), capture.path.string(), capture.size, capture.modified_ms, identity,
                       now_ms());
    return statement.run();
}

// Everything up to the closing steps; answers the failure sentence, if any.
std::optional<std::string> run_job(App& app, CaptureService& service, Mode mode, int delay_seconds) {
    auto preferences = load_capture_settings(app);
    if (!preferences) return preferences.error().message;
    auto folder = resolve_capture_folder(app, *preferences);
    if (!folder) return folder.error().message;
    // The launcher must not be in the picture.
    if (launcher_visible(app))
        if (auto hidden = hide_launcher(app); !hidden) return hidden.error().message;

    auto ran = run_screencapture(app, mode, delay_seconds, *folder, !preferences->folder);
    if (!ran) return ran.error().message;
    if (!*ran) {
        service.note_capture_cancelled();
        return std::nullopt;
    }
    auto captured = std::move(**ran);
    if (mode != Mode::record) {
        if (auto recorded = record_capture_in_recents(app, *captured.capture); !recorded)
            return "Saved " + captured.capture->file_name() +
                   " in your capture folder, but could not add it to Recents. " + recorded.error().message;
    }
    service.record_new_capture(captured.capture, captured.copied);
    if (mode == Mode::record && preferences->cloud_destination() && launcher_enabled(app) &&
        !service.exit_requested()) {
        if (auto delivered = upload_capture(app, captured.capture, preferences->destination); !delivered)
            return delivered.error().message;
    }
    return std::nullopt;
}

void capture_job(App& app, Mode mode, int delay_seconds, bool from_launcher) {
    auto& service = *app.state<CaptureService>();
    const std::optional<std::string> failure = run_job(app, service, mode, delay_seconds);

    if (auto code = service.take_exit_request()) {
        end_capture(app, failure);
        app.runtime().main().post([&app, exit_code = *code] { app.windows().request_exit(exit_code); });
        return;
    }
    if (!launcher_enabled(app)) {
        end_capture(app, failure);
        return;
    }
    // Without an annotation editor a saved screenshot, like a recording,
    // is reported on the launcher's screenshot page when it was taken there.
    if (failure || from_launcher) (void)show_launcher(app, LauncherPage::screenshot);
    end_capture(app, failure);
}

}  // namespace

Status start_capture(App& app, Mode mode, int delay_seconds, bool from_launcher) {
    if (delay_seconds != 0 && delay_seconds != 3 && delay_seconds != 5 && delay_seconds != 10)
        return Error("Choose a supported capture delay.");
    auto* service = app.state<CaptureService>();
    if (!service) return Error("Screen capture is not available yet.");
    KOVA_TRY(service->begin_capture());
    emit_capture_changed(app);
    app.runtime().blocking().spawn(
        [&app, mode, delay_seconds, from_launcher] { capture_job(app, mode, delay_seconds, from_launcher); });
    return {};
}

}  // namespace kova_desktop::utility::capture
