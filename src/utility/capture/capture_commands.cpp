// The capture commands of the launcher's screenshot page and the desktop
// settings; Recents, the editor and its finish add theirs.

#include <filesystem>
#include <future>
#include <memory>

#include <nlohmann/json.hpp>

#include "main/command.hpp"
#include "main/main_step.hpp"
#include "main/features.hpp"
#include "utility/capture/capture_access.hpp"
#include "utility/capture/capture_features.hpp"
#include "utility/capture/capture_folder.hpp"
#include "utility/capture/capture_job.hpp"
#include "utility/capture/delivery_commands.hpp"
#include "utility/capture/capture_service.hpp"
#include "utility/recents/recent_items.hpp"
#include "utility/settings/settings_store.hpp"
#include "utility/shortcuts/catalog.hpp"
#include "utility/text/unicode_text.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using utility::capture::CaptureService;
using utility::capture::Mode;

using utility::capture::ensure_capture_allowed;

// A separate gate from ensure_capture_allowed: it ignores whether the launcher is enabled, so the
// settings and main windows can ask about the permission while the launcher is off. Editor windows
// are not admitted here.
Status ensure_permission_window(CommandContext& call) {
    const std::string& label = call.window_label();
    if (label != "desktop-settings" && label != "launcher" && label != "main")
        return Error("Manage Screen Recording access in Kova Desktop Settings.");
    return {};
}

// The delay is an unsigned byte, so it can hold 0 to 255; its unit and any tighter limit are left
// to start_capture.
struct StartArgs {
    Mode mode = Mode::area;
    std::uint8_t delay = 0;
};
constexpr auto describe(json::Tag<StartArgs>) {
    return json::arguments<StartArgs>(json::field("mode", &StartArgs::mode), json::field("delay", &StartArgs::delay));
}

CommandOutcome capture_start(CommandContext& call, const StartArgs& args) {
    KOVA_TRY(ensure_capture_allowed(call));
    KOVA_TRY(utility::capture::start_capture(call.app(), args.mode, args.delay, true));
    return Json(nullptr);
}

// Takes no account of whether a recording was running: stop_recording is called and the answer is
// null either way.
CommandOutcome capture_stop(CommandContext& call) {
    KOVA_TRY(ensure_capture_allowed(call));
    utility::capture::stop_recording(call.app());
    return Json(nullptr);
}

// The chord of the area-capture shortcut in use.
std::string screenshot_shortcut(utility::store::Connection& db) {
    // An unknown binding name leaves an empty chord as the fallback; otherwise the catalog's
    // default stands in for a setting the user has not stored.
    const utility::Binding* binding = utility::find_binding("screenshotHotkey");
    return utility::read_setting(db, "screenshotHotkey", binding ? binding->default_chord : "");
}

// Gathers the page's whole state in one answer from the settings, the folder, the shortcut and the
// capture service. A failure in the settings, the folder or the store ends the command, so the
// page gets a full status or an error, never a partly filled object.
CommandOutcome capture_status(CommandContext& call) {
    KOVA_TRY(ensure_capture_allowed(call));
    App& app = call.app();
    auto preferences = KOVA_TRY(utility::capture::load_capture_settings(app));
    auto folder = KOVA_TRY(utility::capture::resolve_capture_folder(app, preferences));
    std::string shortcut;
    {
        // The pointer is used untested because ensure_capture_allowed has already refused a call
        // without a UtilityState. The enclosing block releases the store before the service is
        // asked.
        auto db = app.state<utility::UtilityState>()->store.lock();
        if (!db) return Error("Settings unavailable.");
        shortcut = screenshot_shortcut(**db);
    }
    auto& service = call.state<CaptureService>();
    bool allowed = service.tools().recording_allowed();
    // Taken once, so the fields and the flags derived from it below describe the same moment.
    auto s = service.snapshot(call.window_label());
    // An absent text becomes null, which the page can tell from an empty string.
    auto text_or_null = [](const std::optional<std::string>& v) { return v ? OrderedJson(*v) : OrderedJson(nullptr); };
    OrderedJson status;
    status["shortcut"] = shortcut;
    status["screenRecordingAllowed"] = allowed;
    status["folder"] = folder.string();
    status["destination"] = utility::capture::destination_json(preferences.destination);
    status["stage"] = s.stage ? OrderedJson(std::string(utility::capture::stage_name(*s.stage))) : OrderedJson(nullptr);
    status["latest"] = text_or_null(s.latest);
    status["editing"] = s.editing;
    status["editingName"] = text_or_null(s.editing_name);
    status["retryEdit"] = s.retry_edit;
    // Annotating needs a latest capture that is not a recording; a stage in progress does not
    // matter here.
    status["canAnnotate"] = s.latest.has_value() && !s.latest_is_recording;
    // A retry needs a latest capture, no stage in progress and the ready flag. With a latest
    // image, ready set and a stage under way, canAnnotate is true while canRetry is false.
    status["canRetry"] = s.latest.has_value() && !s.stage && s.ready;
    status["location"] = text_or_null(s.location);
    status["notice"] = s.notice;
    status["error"] = s.error;
    return status;
}

CommandOutcome capture_reveal(CommandContext& call) {
    KOVA_TRY(ensure_capture_allowed(call));
    auto latest = call.state<CaptureService>().latest();
    if (!latest) return Error("Take a capture first.");
    // The opener may be absent; the test comes first so that reveal is never called through an
    // empty pointer.
    auto& opener = call.app().platform().opener;
    if (!opener || !opener->reveal(latest->path)) return Error("Could not reveal the capture in Finder.");
    return Json(nullptr);
}

CommandOutcome capture_open_folder(CommandContext& call) {
    KOVA_TRY(ensure_capture_allowed(call));
    App& app = call.app();
    auto preferences = KOVA_TRY(utility::capture::load_capture_settings(app));
    auto folder = KOVA_TRY(utility::capture::resolve_capture_folder(app, preferences));
    // The flag is true when the settings name no folder, so the helper can tell the default folder
    // from one the user chose. This runs before the opener so that a folder problem is reported as
    // such.
    KOVA_TRY(utility::capture::ensure_capture_folder(folder, !preferences.folder));
    // A path on Linux may hold any bytes; one that is not UTF-8 is refused before it goes to the
    // opener or to Recents.
    if (!utility::text::valid_utf8(folder.string())) return Error("Invalid capture folder.");
    auto& opener = app.platform().opener;
    if (!opener) return Error("Could not open the capture folder: there is no desktop to open it on.");
    if (auto opened = opener->open(folder.string()); !opened)
        return Error("Could not open the capture folder: " + opened.error().message);
    // Reached after a successful open, so a folder that could not be opened is not remembered.
    utility::recents::remember_recent_item(app, folder, false);
    return Json(nullptr);
}

// The folder dialog waits for the user on the main thread; this task waits
// for its answer, holding no lock.
CommandOutcome capture_folder(CommandContext& call) {
    KOVA_TRY(ensure_capture_allowed(call));
    App& app = call.app();
    auto preferences = KOVA_TRY(utility::capture::load_capture_settings(app));
    auto folder = KOVA_TRY(utility::capture::resolve_capture_folder(app, preferences));
    std::error_code ignored;
    std::optional<std::string> start;
    // The error_code form gives false instead of throwing when the folder cannot be examined. The
    // dialog then gets no starting folder, and the command goes on.
    if (std::filesystem::is_directory(folder, ignored)) start = folder.string();

    auto location = KOVA_TRY(
        choose_folder_from_task(app, call.window_label(), "Save Kova captures in…", start, "Folder selection interrupted."));
    // No choice is not an error: the command ends with null, the stored folder stays and no change
    // is announced.
    if (!location) return Json(nullptr);
    auto path = KOVA_TRY(utility::capture::local_folder_path(*location));
    // Stored before the change is announced, so a listener that reads the settings in response
    // finds the new folder.
    KOVA_TRY(utility::capture::store_capture_folder(app, path));
    utility::capture::emit_capture_changed(app);
    return Json(nullptr);
}

CommandOutcome capture_permission_status(CommandContext& call) {
    KOVA_TRY(ensure_permission_window(call));
    return Json(call.state<CaptureService>().tools().recording_allowed());
}

// A session that does not let programs read the screen (Wayland) has no
// setting to grant it.
CommandOutcome capture_open_permissions(CommandContext& call) {
    KOVA_TRY(ensure_permission_window(call));
    // With access already granted there is nothing to open, so this succeeds with null.
    if (call.state<CaptureService>().tools().recording_allowed()) return Json(nullptr);
    return Error("Could not open Screen Recording settings.");
}

// The options of the commands that need CaptureService and nothing more. capture_retry and
// capture_status also set editor_allowed, so they spell theirs out.
CommandOptions service_needed() { return {.states = {needs<CaptureService>("CaptureService")}}; }

using namespace json::types;
using json::SchemaRef;
using json::Variant;

}  // namespace

// Registration does not replace the checks inside the commands: each handler defined here still
// tests the calling window's label itself.
std::vector<CommandSpec> features::capture() {
    std::vector<CommandSpec> specs{
        command("capture_destination", Runs::task, &utility::capture::capture_destination, service_needed()),
        command("capture_folder", Runs::task, &capture_folder, service_needed()),
        command("capture_open_folder", Runs::task, &capture_open_folder, service_needed()),
        command("capture_open_permissions", Runs::task, &capture_open_permissions, service_needed()),
        command("capture_permission_status", Runs::main, &capture_permission_status, service_needed()),
        command("capture_retry", Runs::task, &utility::capture::capture_retry,
                {.editor_allowed = true, .states = {needs<CaptureService>("CaptureService")}}),
        command("capture_reveal", Runs::task, &capture_reveal, service_needed()),
        command("capture_start", Runs::task, &capture_start, service_needed()),
        command("capture_status", Runs::task, &capture_status,
                {.editor_allowed = true, .states = {needs<CaptureService>("CaptureService")}}),
        command("capture_stop", Runs::task, &capture_stop, service_needed()),
    };
    // The braced list deduces one type, so the three functions must share a signature. Each
    // returned list lives until its inner loop ends, which lets the entries be moved out of it.
    for (auto part : {utility::capture::recents_command_specs, utility::capture::editor_command_specs,
                      utility::capture::finish_command_specs})
        for (auto& spec : part()) specs.push_back(std::move(spec));
    return specs;
}

}  // namespace kova_desktop
