#include "main/app.hpp"
#include "utility/capture/capture_access.hpp"
#include "utility/capture/capture_folder.hpp"
#include "utility/capture/capture_service.hpp"
#include "utility/capture/delivery_commands.hpp"
#include "utility/settings/settings_store.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::capture {
namespace {

// Holds the store lock from the read to the write, so that a concurrent
// change of the folder is not lost.
Status store_capture_destination(App& app, const Destination& destination) {
    auto* state = app.state<UtilityState>();
    if (!state) return Error("Settings unavailable.");
    auto db = state->store.lock();
    if (!db) return Error("Settings unavailable.");
    Preferences preferences = KOVA_TRY(read_screenshot_preferences(**db));
    preferences.destination = destination;
    return write_setting(**db, "screenshotPreferences", serialize_preferences(preferences));
}

}  // namespace

CommandOutcome capture_destination(CommandContext& call, const DestinationArgs& args) {
    KOVA_TRY(ensure_capture_allowed(call));
    KOVA_TRY(validate_destination(args.destination));
    if (auto* s3 = std::get_if<S3Destination>(&args.destination)) {
        if (!args.keys) return Error("Enter credentials for this S3 connection.");
        // Commands already run on the blocking pool, where keyring calls belong.
        KOVA_TRY(save_s3_keys(call.app().platform().keyring.get(), *s3, *args.keys));
    }
    KOVA_TRY(store_capture_destination(call.app(), args.destination));
    emit_capture_changed(call.app());
    return Json(nullptr);
}

}  // namespace kova_desktop::utility::capture
