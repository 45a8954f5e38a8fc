// Finishing an edit: the editor sends the exported picture; it is written
// as a new file beside the screenshot (never over it), becomes the latest
// capture, and is either kept there ("save") or delivered ("deliver").

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "json/strict_json.hpp"
#include "main/command.hpp"
#include "utility/capture/blocking_task.hpp"
#include "utility/capture/capture_access.hpp"
#include "utility/capture/capture_features.hpp"
#include "utility/capture/capture_folder.hpp"
#include "utility/capture/capture_runner.hpp"
#include "utility/capture/delivery.hpp"
#include "utility/capture/editor_windows.hpp"
#include "utility/capture/finish.hpp"
#include "utility/capture/png_checks.hpp"
#include "utility/capture/screenshot_recents.hpp"
#include "utility/text/unicode_text.hpp"

namespace kova_desktop::utility::capture {
namespace {

namespace fs = std::filesystem;

// base_screenshot_name in the editor commands searches for this same text; change both together.
constexpr std::string_view kAnnotated = " annotated-";

struct FinishArgs {
    // The body holds the exported PNG, and the name, crop and action travel as headers.
    RawRequest request;
};
constexpr auto describe(json::Tag<FinishArgs>) {
    return json::arguments<FinishArgs>(json::field("request", &FinishArgs::request));
}

std::optional<std::string> header(const RawRequest& request, const std::string& name) {
    auto it = request.headers.find(name);
    if (it == request.headers.end()) return std::nullopt;
    return it->second;
}

// Accepts tab and printable ASCII, codes 32 to 126. An empty text passes.
bool receipt_text(std::string_view text) {
    for (unsigned char c : text)
        if (c != '\t' && (c < 32 || c > 126)) return false;
    return true;
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::uint64_t random_u64() {
    std::random_device device;
    // One 32-bit draw fills the upper half and the other the lower half.
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

Status check_png_size(const PngCheck& check) {
    if (check.verdict == PngVerdict::unreadable) return Error(std::string(kUnreadablePng));
    if (check.verdict == PngVerdict::too_large) return Error(std::string(kTooLargeForDraw));
    return {};
}

// The name must end in a four-byte extension, which save_annotated_copy checks first. An earlier
// marker is cut off so that repeated edits do not pile up: "Shot annotated-0123456789abcdef.png"
// gives "Shot annotated-" with 16 new digits.
std::string annotated_name(const std::string& name) {
    std::string stem = name.substr(0, name.size() - 4);
    if (auto cut = stem.find(kAnnotated); cut != std::string::npos) stem.resize(cut);
    // Sixteen digits and the closing zero byte.
    char digits[17] = {};
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random_u64()));
    return stem + std::string(kAnnotated) + digits + ".png";
}

CommandOutcome capture_finish(CommandContext& call, const FinishArgs& args) {
    KOVA_TRY(ensure_capture_allowed(call));
    App& app = call.app();
    const RawRequest& request = args.request;
    auto name = header(request, "x-kova-capture");
    if (!name || !receipt_text(*name)) return Error("Missing capture receipt.");
    if (request.arrived_as_json) return Error("Send the exported PNG as binary data.");
    if (request.body.size() > kMaxScreenshotBytes) return Error(std::string(kTooLargeForDraw));
    std::optional<Crop> crop;
    if (auto text = header(request, "x-kova-crop")) crop = KOVA_TRY(parse_crop(*text));
    // An empty body means the screenshot was not changed, so a crop without a picture contradicts
    // itself.
    if (crop && request.body.empty()) return Error("The cropped screenshot is missing.");
    bool deliver = true;
    if (auto action = header(request, "x-kova-finish")) {
        if (*action == "save")
            deliver = false;
        else if (*action != "deliver")
            return Error("Unknown screenshot action.");
    }
    std::optional<Preferences> preferences;
    // Loaded before begin_finish, so unreadable settings refuse the request while no state has
    // changed. Saving alone does not need them.
    if (deliver) preferences = KOVA_TRY(load_capture_settings(app));
    auto& service = call.state<CaptureService>();
    const std::string label = call.window_label();
    // From here on the service holds a finish in progress, so each path below has to reach
    // end_capture.
    auto source = KOVA_TRY(service.begin_finish(label, *name));
    emit_capture_changed(app);

    // The lambda catches the early returns of KOVA_TRY, so end_capture runs after a failure as
    // well. Its result is a Status, which tests true on success.
    auto failure = [&]() -> Status {
        std::shared_ptr<SavedCapture> finished = source;
        if (!request.body.empty()) {
            std::string png(request.body.begin(), request.body.end());
            // The closure holds its own share of the source and its own copy of the picture, so
            // neither depends on the request while the pool works.
            finished = KOVA_TRY(on_blocking_pool<std::shared_ptr<SavedCapture>>(
                app, [source, png = std::move(png), crop] { return save_annotated_copy(*source, png, crop); },
                "Saving the edited screenshot was interrupted."));
        } else {
            // Nothing new is written for an unchanged screenshot; the original itself becomes the
            // finished capture once its file passes the check.
            KOVA_TRY(source->check());
        }
        // Recorded before delivery, so a failed upload still leaves the edited copy as the latest
        // capture, ready to be delivered again.
        service.record_finished_capture(finished, *name, !request.body.empty());
        // Saving can take a while, so access is checked again before anything is sent.
        KOVA_TRY(ensure_capture_allowed(call));
        if (deliver) KOVA_TRY(upload_capture(app, finished, preferences->destination));
        // The presence of the header counts, not its value.
        if (header(request, "x-kova-draft-unsaved")) service.note_edits_not_kept();
        service.clear_retry_edit();
        // The editor closes only after everything above succeeded; on a failure it stays open with
        // the user's work.
        return dismiss_editor(app, label, false);
    }();
    std::optional<std::string> sentence;
    if (!failure) sentence = failure.error().message;
    end_capture(app, sentence);
    if (sentence) return Error(*sentence);
    return Json(nullptr);
}

}  // namespace

Result<Crop> parse_crop(std::string_view text) {
    const Error invalid("Invalid screenshot crop.");
    auto parsed = json::parse_strict(text);
    // Broken JSON and a wrong shape give the same sentence.
    if (!parsed) return invalid;
    auto crop = json::decode<Crop>(*parsed);
    if (!crop) return invalid;
    return *crop;
}

Result<std::pair<std::uint32_t, std::uint32_t>> check_crop(const Crop& crop, std::uint32_t width,
                                                          std::uint32_t height) {
    // Added in 64 bits so that the sum cannot wrap: x 4294967295 with width 2 gives 4294967297,
    // where 32 bits would give 1 and pass as inside. In a picture 100 wide, x 40 with width 60
    // ends at 100 and is allowed; width 61 is not.
    const std::uint64_t right = static_cast<std::uint64_t>(crop.x) + crop.width;
    const std::uint64_t bottom = static_cast<std::uint64_t>(crop.y) + crop.height;
    if (crop.width < 1 || crop.height < 1 || right > 0xffffffffULL || bottom > 0xffffffffULL || right > width ||
        bottom > height)
        return Error("The crop must be inside the original screenshot.");
    return std::pair(crop.width, crop.height);
}

// Checks everything in memory before the folder is touched, then writes a temporary file and gives
// it its final name last, so a half-written picture never stands under that name.
Result<std::shared_ptr<SavedCapture>> save_annotated_copy(const SavedCapture& source, const std::string& png,
                                                          const std::optional<Crop>& crop) {
    KOVA_TRY(source.check());
    if (png.size() > kMaxScreenshotBytes || source.mode == Mode::record) return Error(std::string(kTooLargeForDraw));
    // The source's header, from the descriptor it was recorded with.
    PngCheck original = png_file_header(source.descriptor.get(), kHeaderMemoryLimit);
    KOVA_TRY(check_png_size(original));
    std::pair<std::uint32_t, std::uint32_t> expected{original.width, original.height};
    if (crop) expected = KOVA_TRY(check_crop(*crop, original.width, original.height));
    PngCheck sent = png_header(bytes_of(png), kHeaderMemoryLimit);
    KOVA_TRY(check_png_size(sent));
    if (sent.width != expected.first || sent.height != expected.second)
        return Error("The exported image must match the selected screenshot dimensions.");
    // A good header says nothing about the pixel data, so the whole picture is decoded too, after
    // the size checks have already turned away pictures that do not fit.
    if (png_decodes(bytes_of(png), kDecodeMemoryLimit).verdict != PngVerdict::ok)
        return Error(std::string(kUnreadablePng));

    fs::path folder = source.path.parent_path();
    if (folder.empty()) return Error("Missing capture folder.");
    std::string name = source.path.filename().string();
    // Compares bytes, so ".PNG" is refused. This also guarantees the four characters that
    // annotated_name cuts off.
    if (!text::valid_utf8(name) || name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0)
        return Error(std::string(kUnreadablePng));
    const fs::path target = folder / annotated_name(name);

    // The temporary file lies in the target's own folder, so the final move stays within one file
    // system. mkostemp writes the real name into pattern, which is why the path is taken from it
    // only afterwards.
    std::string pattern = (folder / ".tmpXXXXXX").string();
    UniqueFd file(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!file) return Error(capture_folder_error("Could not write to the capture folder", errno));
    const fs::path temporary = pattern;
    // Takes the error number as an argument because unlink may overwrite errno before the message
    // is built.
    auto discard = [&](int error) {
        ::unlink(temporary.c_str());
        return Error(capture_folder_error("Could not save the edited screenshot", error));
    };
    // An edited copy may be read by whoever may read its screenshot.
    struct stat original_file {};
    // mkostemp creates a file that only its owner can use, so the screenshot's permission bits are
    // copied over; the mask leaves out set-id and sticky bits.
    if (::fstat(source.descriptor.get(), &original_file) != 0 || ::fchmod(file.get(), original_file.st_mode & 0777) != 0)
        return discard(errno);
    std::size_t done = 0;
    while (done < png.size()) {
        ssize_t wrote = ::write(file.get(), png.data() + done, png.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        // A write of zero bytes sets no errno, so EIO is reported for it.
        if (wrote <= 0) return discard(wrote < 0 ? errno : EIO);
        done += static_cast<std::size_t>(wrote);
    }
    // The data is flushed before the final name appears, so that a crash does not leave that name
    // on an incomplete file.
    if (::fsync(file.get()) != 0) return discard(errno);
    if (int error = move_without_replacing(temporary, target); error != 0) return discard(error);
    // Hands over the descriptor the picture was written through, so the new capture starts from
    // that very file and not from a fresh look-up of its path.
    return open_saved_capture(target, std::move(file), source.mode);
}

std::vector<CommandSpec> finish_command_specs() {
    return {command("capture_finish", Runs::task, &capture_finish,
                    {.editor_allowed = true, .states = {needs<CaptureService>("CaptureService")}})};
}

}  // namespace kova_desktop::utility::capture
