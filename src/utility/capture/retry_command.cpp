/*
 * Uploads a capture again, to the destination in the current settings. Everything that can return
 * early comes before begin_retry() has succeeded; after it, failures are collected in `delivered`,
 * so that end_capture() runs on success and failure alike.
 */
#include "main/app.hpp"
#include "utility/capture/capture_access.hpp"
#include "utility/capture/capture_folder.hpp"
#include "utility/capture/capture_service.hpp"
#include "utility/capture/delivery.hpp"
#include "utility/capture/delivery_commands.hpp"
#include "utility/capture/editor_windows.hpp"

namespace kova_desktop::utility::capture {

CommandOutcome capture_retry(CommandContext& call, const RetryArgs& args) {
    KOVA_TRY(ensure_capture_allowed(call));
    App& app = call.app();
    auto preferences = KOVA_TRY(load_capture_settings(app));
    auto& service = call.state<CaptureService>();
    auto capture = KOVA_TRY(service.begin_retry(args.name));
    emit_capture_changed(app);

    Status delivered = upload_capture(app, capture, preferences.destination);
    if (delivered) {
        // The editor that waited for this delivery closes.
        if (auto name = service.take_retry_edit_name())
            if (auto label = service.editor_for_capture(*name)) delivered = dismiss_editor(app, *label, false);
    }
    std::optional<std::string> failure;
    if (!delivered) failure = delivered.error().message;
    end_capture(app, failure);
    if (failure) return Error(*failure);
    return Json(nullptr);
}

}  // namespace kova_desktop::utility::capture
