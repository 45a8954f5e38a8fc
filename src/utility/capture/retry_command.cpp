#include "main/app.hpp"
#include "utility/capture/capture_access.hpp"
#include "utility/capture/capture_folder.hpp"
#include "utility/capture/capture_service.hpp"
#include "utility/capture/delivery.hpp"
#include "utility/capture/delivery_commands.hpp"

namespace kova_desktop::utility::capture {

CommandOutcome capture_retry(CommandContext& call, const RetryArgs& args) {
    KOVA_TRY(ensure_capture_allowed(call));
    App& app = call.app();
    auto preferences = KOVA_TRY(load_capture_settings(app));
    auto& service = call.state<CaptureService>();
    auto capture = KOVA_TRY(service.begin_retry(args.name));
    emit_capture_changed(app);

    auto delivered = upload_capture(app, capture, preferences.destination);
    // Editors that wait for this delivery are not built; the pending name is
    // still consumed, so it is not offered again.
    if (delivered) (void)service.take_retry_edit_name();
    std::optional<std::string> failure;
    if (!delivered) failure = delivered.error().message;
    end_capture(app, failure);
    if (failure) return Error(*failure);
    return Json(nullptr);
}

}  // namespace kova_desktop::utility::capture
