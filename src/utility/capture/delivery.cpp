#include "utility/capture/delivery.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "connection/workspace_session.hpp"
#include "main/app.hpp"
#include "utility/capture/capture_folder.hpp"
#include "utility/capture/editor_windows.hpp"
#include "utility/capture/s3_upload.hpp"
#include "utility/capture/workspace_upload.hpp"
#include "utility/clipboard/pasting.hpp"

namespace kova_desktop::utility::capture {
namespace {

constexpr std::string_view kCannotRead = "Could not read the saved capture.";

// A recording goes on the clipboard as a file, a screenshot as PNG data,
// after the same checks as an image the editor opens: only a readable PNG
// of a size we draw reaches the clipboard.
Status copy_capture_to_clipboard(App& app, const SavedCapture& capture) {
    KOVA_TRY(capture.check());
    if (capture.mode == Mode::record) return copy_captured_file(app, capture.path);
    std::string png = KOVA_TRY(read_editor_png(capture));
    return copy_to_clipboard(app, png, true);
}

Result<std::string> upload(App& app, SavedCapture& capture, const Destination& destination, int descriptor) {
    if (auto* workspace = std::get_if<WorkspaceDestination>(&destination)) {
        auto session = connection::require_session(app);
        if (!session) return Error("Unlock the Kova workspace, then retry this capture.");
        return upload_to_workspace(app.runtime().blocking(), workspace->id, capture.file_name(), capture.mime_type(),
                                   *session, descriptor, capture.workspace_upload);
    }
    const auto& s3 = std::get<S3Destination>(destination);
    return upload_to_s3(app.platform().keyring.get(), app.runtime().blocking(), s3, capture.file_name(),
                        capture.mime_type(), descriptor);
}

}  // namespace

Status upload_capture(App& app, const std::shared_ptr<SavedCapture>& capture, const Destination& destination) {
    auto& service = *app.state<CaptureService>();
    if (std::holds_alternative<LocalDestination>(destination)) {
        KOVA_TRY(copy_capture_to_clipboard(app, *capture));
        service.set_notice("Saved and copied to clipboard.");
        return {};
    }

    service.set_uploading();
    emit_capture_changed(app);
    KOVA_TRY(capture->check());
    auto location = service.delivered_location(*capture, destination);
    if (!location) {
        UniqueFd descriptor(::fcntl(capture->descriptor.get(), F_DUPFD_CLOEXEC, 0));
        if (!descriptor) return Error(std::string(kCannotRead));
        std::lock_guard one_delivery(capture->upload_lock);
        // Another delivery of this capture may have finished while this one
        // waited: its location is reused, never uploaded a second time.
        location = service.delivered_location(*capture, destination);
        if (!location) {
            location = KOVA_TRY(upload(app, *capture, destination, descriptor.get()));
            service.record_delivery(*capture, *location, destination);
        }
    }
    if (!copy_to_clipboard(app, *location, false))
        return Error("Upload complete. Use Copy location to copy the saved link.");
    service.set_notice("Uploaded and location copied to clipboard.");
    return {};
}

}  // namespace kova_desktop::utility::capture
