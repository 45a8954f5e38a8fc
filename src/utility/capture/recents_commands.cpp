// The launcher's Recents filmstrip: the list, thumbnails, recognised text,
// reopening the last screenshot and the editor's drafts.

#include "utility/capture/recents_commands.hpp"

#include <mutex>

#include "core/base64.hpp"
#include "main/command.hpp"
#include "main/features.hpp"
#include "native/image_thumbnail.hpp"
#include "native/text_recognition.hpp"
#include "utility/capture/blocking_task.hpp"
#include "utility/capture/capture_access.hpp"
#include "utility/capture/editor_windows.hpp"
#include "utility/capture/png_checks.hpp"
#include "utility/recents/recent_items.hpp"
#include "utility/text/unicode_text.hpp"

namespace kova_desktop::utility::capture {
namespace {

namespace fs = std::filesystem;

// Counted in bytes of the draft's text, not in characters: 32 MiB.
constexpr std::size_t kMaxDraft = 33'554'432;
constexpr std::uint32_t kThumbWidth = 240;
constexpr std::uint32_t kThumbHeight = 150;

CaptureService& service_of(App& app) { return *app.state<CaptureService>(); }

// Tesseract answers UTF-8; anything else is shown with replacement marks.
std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t length = 1;
        while (length <= 4 && i + length <= bytes.size() && !text::valid_utf8(bytes.substr(i, length))) ++length;
        // The search also stops when it runs out of lengths or of input, so both bounds are tested
        // again: only if they still hold was a valid character found.
        if (length <= 4 && i + length <= bytes.size()) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

std::string png_data_url(const std::string& png) { return "data:image/png;base64," + encode_base64(png); }

// Works on one open descriptor from the size check to the scaling, so replacing the file at its
// path in between cannot slip in a picture that was not checked. The full decode comes before the
// native scaler and supplies the width and height it is given.
Result<std::string> make_screenshot_thumbnail(UniqueFd file) {
    auto facts = facts_of_descriptor(file.get());
    if (!facts) return Error(std::string(kMovedOrChanged));
    // Tested before decoding, so an oversized file costs no decoding work. Exactly 104,857,600
    // bytes still passes.
    if (facts->size > kMaxScreenshotBytes) return Error("Thumbnail unavailable.");
    PngCheck check = png_file_decodes(file.get(), kDecodeMemoryLimit);
    // Kept apart from the other failures because the user gets a text of its own for it; the rest
    // share one message.
    if (check.verdict == PngVerdict::too_large) return Error(std::string(kTooLargeForDraw));
    if (check.verdict != PngVerdict::ok) return Error("Thumbnail unavailable.");
    auto thumbnail =
        native::screenshot_thumbnail(file.get(), check.width, check.height, kThumbWidth, kThumbHeight);
    if (!thumbnail) return Error("Thumbnail unavailable.");
    return std::move(*thumbnail);
}

Result<std::string> recognize_screenshot_text(const std::string& png) {
    // Only a view of `png`, which has to stay alive and unchanged while the check and the
    // recogniser use it.
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
    // A damaged file is refused by the checked reader before the decoder
    // behind the recogniser sees it: that decoder may read a cut-off file
    // as a whole picture.
    if (png_decodes(bytes, kDecodeMemoryLimit).verdict != PngVerdict::ok)
        return Error("Could not read text in this screenshot.");
    auto text = native::recognize_png_text(bytes);
    if (!text) return Error("Could not read text in this screenshot.");
    return text::valid_utf8(*text) ? *text : lossy_utf8(*text);
}

// Keeps the order of the rows. The path is left out of the answer; the other commands look a
// screenshot up again by its name.
OrderedJson recents_json(const std::vector<ScreenshotRow>& rows) {
    OrderedJson list = OrderedJson::array();
    for (const auto& row : rows) {
        ScreenshotRecent recent = screenshot_recent_from_row(row);
        OrderedJson item;
        item["name"] = recent.name;
        item["createdAt"] = recent.created_at;
        item["available"] = recent.available;
        list.push_back(std::move(item));
    }
    return list;
}

struct NameArgs {
    std::string name;
};
constexpr auto describe(json::Tag<NameArgs>) { return json::arguments<NameArgs>(json::field("name", &NameArgs::name)); }

struct DraftArgs {
    std::string name;
    std::string draft;
};
constexpr auto describe(json::Tag<DraftArgs>) {
    return json::arguments<DraftArgs>(json::field("name", &DraftArgs::name), json::field("draft", &DraftArgs::draft));
}

// Syncs the stored list before reading it, on the blocking pool. An empty list after a successful
// sync is a normal answer, an empty array.
CommandOutcome capture_recents(CommandContext& call) {
    KOVA_TRY(ensure_capture_allowed(call));
    App& app = call.app();
    auto rows = KOVA_TRY(on_blocking_pool<OrderedJson>(
        app,
        [&app]() -> Result<OrderedJson> {
            // A failed sync is held back while there are stored rows to show. It is reported only
            // when the list is empty, where it would otherwise look as if no screenshots existed.
            Status synced = sync_screenshot_recents(app);
            auto rows = KOVA_TRY(list_screenshot_rows(app));
            if (rows.empty() && !synced) return std::move(synced).error();
            return recents_json(rows);
        },
        "Could not load recent screenshots."));
    return rows;
}

// Answers from the cache or makes the thumbnail and stores it, in both cases as a data URL. The
// name is copied into the task, which therefore does not depend on the lifetime of `args`.
CommandOutcome capture_thumbnail(CommandContext& call, const NameArgs& args) {
    KOVA_TRY(ensure_capture_allowed(call));
    App& app = call.app();
    return on_blocking_pool<std::string>(
        app,
        [&app, name = args.name]() -> Result<std::string> {
            // Held from the cache lookup to the store. A second request for the same screenshot
            // waits and can then use the stored result, and only one full decode for a thumbnail
            // runs at a time.
            std::lock_guard held(service_of(app).thumbnail_lock);
            // A hit returns here, before the row is looked up and the file opened.
            if (auto cached = KOVA_TRY(cached_thumbnail(app, name))) return png_data_url(*cached);
            auto row = KOVA_TRY(screenshot_recent_by_name(app, name));
            auto file = KOVA_TRY(open_screenshot_file(row));
            auto png = KOVA_TRY(make_screenshot_thumbnail(std::move(file)));
            KOVA_TRY(store_thumbnail(app, name, png));
            return png_data_url(png);
        },
        "Thumbnail unavailable.");
}

// Returns stored text if there is some, otherwise reads the PNG through a saved capture,
// recognises its text and stores it. The lock lets one recognition run at a time and spans lookup
// and store, so a waiting request for the same name can find the text already there.
CommandOutcome capture_recognize_text(CommandContext& call, const NameArgs& args) {
    KOVA_TRY(ensure_capture_allowed(call));
    App& app = call.app();
    return on_blocking_pool<std::string>(
        app,
        [&app, name = args.name]() -> Result<std::string> {
            std::lock_guard held(service_of(app).recognition_lock);
            auto found = KOVA_TRY(screenshot_row_with_text(app, name));
            if (!found) return Error(std::string(kNotInRecents));
            // References into `found`, which therefore has to outlive each later use of the row.
            auto& [row, cached] = *found;
            auto file = KOVA_TRY(open_screenshot_file(row));
            // A cached text counts only while the file is still the one read.
            if (cached) return *cached;
            auto capture = KOVA_TRY(open_saved_capture(row.path, std::move(file), Mode::area));
            auto png = KOVA_TRY(read_editor_png(*capture));
            auto text = KOVA_TRY(recognize_screenshot_text(png));
            // Recognition takes time, and the file may be replaced meanwhile. The facts are read
            // afresh from the path and compared with the row before storing; without this, the
            // text of the old picture could be kept for a new file.
            auto facts = facts_of_path(row.path);
            if (!facts || !check_screenshot_identity(row, *facts)) return Error(std::string(kMovedOrChanged));
            // Zero means that no row took the text, for example because the entry went away during
            // recognition; the text is then not returned either.
            if (KOVA_TRY(store_recognized_text(app, row, text)) == 0) return Error(std::string(kNotInRecents));
            return text;
        },
        "Could not recognize screenshot text.");
}

// Opens the newest recorded screenshot in an editor, without naming an existing one to switch.
CommandOutcome capture_reopen(CommandContext& call) {
    KOVA_TRY(ensure_capture_allowed(call));
    App& app = call.app();
    KOVA_TRY(on_blocking_pool<std::monostate>(
        app,
        [&app]() -> Result<std::monostate> {
            Status synced = sync_screenshot_recents(app);
            auto name = KOVA_TRY(latest_screenshot_name(app));
            if (!name) {
                // The sync error matters only when there is no name to open: it then explains the
                // empty list better than the advice to take a screenshot.
                if (!synced) return std::move(synced).error();
                return Error("Take a screenshot to reopen it here.");
            }
            KOVA_TRY(open_screenshot_by_name(app, *name, std::nullopt));
            return std::monostate{};
        },
        "Could not reopen the last screenshot."));
    return Json(nullptr);
}

CommandOutcome capture_draft(CommandContext& call, const NameArgs& args) {
    KOVA_TRY(ensure_capture_allowed(call));
    auto draft = KOVA_TRY(screenshot_draft(call.app(), args.name));
    // A screenshot without a draft answers null, which is not an error.
    return draft ? Json(*draft) : Json(nullptr);
}

CommandOutcome capture_save_draft(CommandContext& call, const DraftArgs& args) {
    KOVA_TRY(ensure_capture_allowed(call));
    // Refused before the store is touched, so an earlier draft stays as it was. A draft of exactly
    // 33,554,432 bytes is still accepted.
    if (args.draft.size() > kMaxDraft)
        return Error("This draft is too large for Recents. Use Save to folder to keep an image of your edits.");
    if (KOVA_TRY(store_screenshot_draft(call.app(), args.name, args.draft)) == 0)
        return Error(std::string(kNotInRecents));
    return Json(nullptr);
}

CommandOptions recents_options(bool editor_allowed) {
    return {.editor_allowed = editor_allowed,
            .states = {needs<CaptureService>("CaptureService")}};
}

}  // namespace

// The file and the capture are opened before any editor is touched, so a failure there leaves the
// editor named by `label` with its present picture. The path is remembered as a recent item last,
// after the editor has accepted the capture.
Status open_screenshot_in_editor(App& app, const ScreenshotRow& row, const std::optional<std::string>& label) {
    auto file = KOVA_TRY(open_screenshot_file(row));
    auto capture = KOVA_TRY(open_saved_capture(row.path, std::move(file), Mode::area));
    if (label)
        KOVA_TRY(retarget_editor(app, *label, capture));
    else
        KOVA_TRY(open_capture_editor(app, capture, std::nullopt));
    recents::remember_recent_item(app, row.path, true);
    return {};
}

Status open_screenshot_by_name(App& app, const std::string& name, const std::optional<std::string>& label) {
    auto row = KOVA_TRY(screenshot_recent_by_name(app, name));
    return open_screenshot_in_editor(app, row, label);
}

// Finds the row by the file name alone, then requires the row's real path to equal the given one.
// If the row points to /b/shot.png, a request for /a/shot.png finds it by name but is refused as
// moved.
Status open_recent_screenshot(App& app, const std::string& path) {
    const Error moved{std::string(kMovedOrChanged)};
    std::string name = fs::path(path).filename().string();
    // A path that ends in a slash has an empty file name and stops here.
    if (name.empty() || !text::valid_utf8(name)) return moved;
    auto row = KOVA_TRY(screenshot_recent_by_name(app, name));
    std::error_code failed;
    // Resolves symbolic links and fails if the file is gone; the error_code form reports that
    // without throwing. Only the row's path is resolved, so a given path that runs through a link
    // does not match.
    fs::path canonical = fs::canonical(row.path, failed);
    if (failed || canonical.compare(fs::path(path)) != 0) return moved;
    return open_screenshot_in_editor(app, row, std::nullopt);
}

std::vector<CommandSpec> recents_command_specs() {
    return {
        command("capture_draft", Runs::task, &capture_draft, recents_options(true)),
        command("capture_recents", Runs::task, &capture_recents, recents_options(true)),
        command("capture_recognize_text", Runs::task, &capture_recognize_text, recents_options(false)),
        command("capture_reopen", Runs::task, &capture_reopen, recents_options(false)),
        command("capture_save_draft", Runs::task, &capture_save_draft, recents_options(true)),
        command("capture_thumbnail", Runs::task, &capture_thumbnail, recents_options(false)),
    };
}

}  // namespace kova_desktop::utility::capture
