// The editor window's own commands: open another screenshot, read the
// screenshot it edits, and close it.

#include "main/command.hpp"
#include "utility/capture/blocking_task.hpp"
#include "utility/capture/capture_access.hpp"
#include "utility/capture/capture_features.hpp"
#include "utility/capture/editor_windows.hpp"
#include "utility/capture/recents_commands.hpp"

namespace kova_desktop::utility::capture {
namespace {

// Must stay the same text as the marker that capture_finish puts into file names, or
// base_screenshot_name no longer finds the original.
constexpr std::string_view kAnnotated = " annotated-";

struct NameArgs {
    std::string name;
};
constexpr auto describe(json::Tag<NameArgs>) { return json::arguments<NameArgs>(json::field("name", &NameArgs::name)); }

struct DismissArgs {
    std::string name;
    // Left out, it counts as false.
    std::optional<bool> keep_open;
};
constexpr auto describe(json::Tag<DismissArgs>) {
    return json::arguments<DismissArgs>(json::field("name", &DismissArgs::name),
                                        json::field("keepOpen", &DismissArgs::keep_open));
}

// The newest annotated copy opens the screenshot it was made from.
std::string base_screenshot_name(CaptureService& service, const std::string& name) {
    // Just the latest capture is mapped back; another name is returned as it came, even with the
    // marker in it. "Shot annotated-0123456789abcdef.png" becomes "Shot.png" when it is the
    // latest.
    auto latest = service.latest();
    if (!latest || latest->file_name() != name) return name;
    auto cut = name.find(kAnnotated);
    if (cut == std::string::npos) return name;
    return name.substr(0, cut) + ".png";
}

CommandOutcome capture_edit(CommandContext& call, const NameArgs& args) {
    KOVA_TRY(ensure_capture_allowed(call));
    App& app = call.app();
    std::string name = base_screenshot_name(call.state<CaptureService>(), args.name);
    std::optional<std::string> label;
    // The label stays empty when the command comes from a window that is not an editor.
    if (is_editor_label(call.window_label())) label = call.window_label();
    KOVA_TRY(on_blocking_pool<std::monostate>(
        app,
        [&app, name, label]() -> Result<std::monostate> {
            KOVA_TRY(open_screenshot_by_name(app, name, label));
            return std::monostate{};
        },
        "Could not open this screenshot."));
    return Json(nullptr);
}

CommandOutcome capture_image(CommandContext& call, const NameArgs& args) {
    KOVA_TRY(ensure_capture_allowed(call));
    auto& service = call.state<CaptureService>();
    const std::string& label = call.window_label();
    // The lookup takes both the window's label and the name, so a window reads the screenshot of
    // its own session.
    auto capture = KOVA_TRY(service.editor_session_capture(label, args.name));
    auto bytes = KOVA_TRY(on_blocking_pool<std::string>(
        call.app(), [capture]() { return read_editor_png(*capture); }, "Reading the screenshot was interrupted."));
    // The session may have switched or ended while the file was read.
    auto still = KOVA_TRY(service.editor_session_capture(label, args.name));
    // Compares the captures themselves and not their names, so bytes read for a session that has
    // since moved on are not handed to the page.
    if (still != capture) return Error("The open screenshot changed.");
    return Bytes(bytes.begin(), bytes.end());
}

CommandOutcome capture_dismiss(CommandContext& call, const DismissArgs& args) {
    KOVA_TRY(ensure_capture_allowed(call));
    // The capture found is not used; the call is here to stop a request whose name does not fit
    // the window's session before any window is closed.
    KOVA_TRY(call.state<CaptureService>().editor_session_capture(call.window_label(), args.name));
    KOVA_TRY(dismiss_editor(call.app(), call.window_label(), args.keep_open.value_or(false)));
    return Json(nullptr);
}

CommandOptions editor_options() {
    // The handlers take CaptureService by reference without a test of their own, so it has to be
    // listed as needed here.
    return {.editor_allowed = true, .states = {needs<CaptureService>("CaptureService")}};
}

}  // namespace

std::vector<CommandSpec> editor_command_specs() {
    return {
        command("capture_dismiss", Runs::task, &capture_dismiss, editor_options()),
        command("capture_edit", Runs::task, &capture_edit, editor_options()),
        command("capture_image", Runs::task, &capture_image, editor_options()),
    };
}

}  // namespace kova_desktop::utility::capture
