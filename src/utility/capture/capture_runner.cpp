/*
 * Runs the screen tool into a temporary folder and turns its outcome into a saved capture, a
 * cancel or an error sentence. That folder sits inside the capture folder, so the finished file
 * can be moved into place without copying its bytes, and it is removed on each way out. The
 * interrupt is kept in the service and looked at during the delay and again after the tool's exit.
 * Only a file judged worth keeping is opened, moved and described.
 */
#include "utility/capture/capture_runner.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <limits>
#include <random>

#include "main/app.hpp"
#include "utility/capture/capture_folder.hpp"

namespace kova_desktop::utility::capture {
namespace {

// A moment for the launcher to get out of the picture before the tool looks.
constexpr auto kLauncherGone = std::chrono::milliseconds(300);
// How long one wait for the tool lasts before its state is read again.
constexpr auto kToolWaitSlice = std::chrono::seconds(60);
constexpr std::string_view kDenied = "macOS denied Screen Recording access for this capture.";

// The run's own folder inside the capture folder, removed with whatever is
// left in it when the run ends.
class TemporaryFolder {
public:
    explicit TemporaryFolder(std::filesystem::path path) : path_(std::move(path)) {}
    ~TemporaryFolder() {
        // With an error_code a failed removal does not throw, which in a destructor would end the
        // program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::string trim(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::string ascii_lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Standard error as text, invalid UTF-8 sequences replaced.
std::string as_text(std::string_view bytes) {
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto c = static_cast<unsigned char>(bytes[i]);
        // The first byte gives the length; 0xC0, 0xC1 and bytes above 0xF4 cannot start a sequence
        // and give 0.
        std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 && c >= 0xC2 ? 2 : (c & 0xF0) == 0xE0 ? 3
                           : (c & 0xF8) == 0xF0 && c <= 0xF4              ? 4
                                                                          : 0;
        bool ok = length > 0 && i + length <= bytes.size();
        for (std::size_t k = 1; ok && k < length; ++k)
            ok = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
        if (ok) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            // Only one byte is skipped, so a good character right after a bad byte is kept. A text
            // ending in 0xE2 0x82 gets two replacement characters.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

std::uint64_t random_u64() {
    std::random_device device;
    // The shift leaves the low 32 bits zero, and the second draw fills them.
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

}  // namespace

std::string final_capture_name(Mode mode, std::int64_t seconds_since_epoch, std::uint64_t random) {
    std::time_t when = static_cast<std::time_t>(seconds_since_epoch);
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[64] = {};
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H.%M.%S", &local);
    char suffix[20] = {};
    // Zero-padded to 16 hex digits: 255 becomes 00000000000000ff. The suffix keeps two captures of
    // the same second apart.
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random));
    bool recording = mode == Mode::record;
    return std::string("Kova ") + (recording ? "Recording" : "Screenshot") + " " + stamp + "-" + suffix +
           (recording ? ".mov" : ".png");
}

std::string describe_tool_failure(std::string_view error_text, const std::filesystem::path& folder) {
    std::string trimmed = trim(error_text);
    std::string lower = ascii_lower(trimmed);
    if (lower.find("no space left on device") != std::string::npos ||
        lower.find("disk quota exceeded") != std::string::npos)
        return std::string(kOutOfSpace);
    std::string sentence = "macOS did not save the capture.";
    if (!trimmed.empty()) sentence += " " + trimmed;
    struct statvfs facts {};
    if (::statvfs(folder.c_str(), &facts) != 0) return sentence;
    if (facts.f_bavail == 0) return std::string(kOutOfSpace);
    if (facts.f_frsize == 0) return sentence;
    std::uint64_t free_bytes = std::numeric_limits<std::uint64_t>::max();
    // The division tests whether the product fits in 64 bits; if not, free_bytes stays at its
    // maximum instead of wrapping to a small number.
    if (facts.f_bavail <= free_bytes / facts.f_frsize) free_bytes = facts.f_bavail * facts.f_frsize;
    constexpr std::uint64_t mib = 1024 * 1024;
    // Rounded up, so a little free space does not show as 0: 1572864 bytes are 1 MiB and a
    // remainder, giving 2.
    std::uint64_t free_mib = free_bytes / mib + (free_bytes % mib != 0 ? 1 : 0);
    return sentence + " (" + std::to_string(free_mib) + " MiB available in the capture folder.)";
}

int move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int error = errno;
    // File systems without the flag: a hard link also refuses an existing name.
    if (error != EINVAL && error != ENOSYS) return error;
    // link fails with EEXIST when the name is taken, where a plain rename would replace that file.
    // The file has both names until the unlink; should that fail, the old name goes with
    // run_screencapture's temporary folder.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

Result<std::optional<Captured>> run_screencapture(App& app, Mode mode, int delay_seconds,
                                                  const std::filesystem::path& folder, bool may_create) {
    auto& service = *app.state<CaptureService>();
    if (!service.tools().recording_allowed()) return Error(std::string(kDenied));
    KOVA_TRY(ensure_capture_folder(folder, may_create));

    std::string pattern = (folder / ".kova-capture-XXXXXX").string();
    // mkdtemp writes the real name over the X characters in pattern and opens the folder to the
    // user alone.
    if (!::mkdtemp(pattern.data())) return Error(capture_folder_error("Could not write to the capture folder", errno));
    TemporaryFolder temporary(pattern);
    const std::filesystem::path output = temporary.path() / (mode == Mode::record ? "capture.mov" : "capture.png");

    // The delay, plus a moment for the launcher to get out of the picture;
    // an interrupt ends it at once.
    if (service.wait_for_interrupt(std::chrono::seconds(delay_seconds) + kLauncherGone)) return std::optional<Captured>();
    if (!KOVA_TRY(service.start_tool(mode, output))) return std::optional<Captured>();
    emit_capture_changed(app);

    // The tool ends by itself, or when an interrupt stops or kills it.
    while (!KOVA_TRY(service.wait_for_tool(kToolWaitSlice))) {
    }
    auto child = service.take_capture_child();
    if (!child) return Error("Capture process unavailable.");
    auto exit = child->finish();
    child.reset();
    if (!exit) return Error("Could not finish capture.");

    bool empty = false;
    struct stat facts {};
    if (::lstat(output.c_str(), &facts) != 0) {
        if (errno != ENOENT) return Error("Could not read the capture. " + std::string(std::strerror(errno)));
        empty = true;
    } else {
        empty = facts.st_size == 0;
    }
    const bool interrupted = service.interrupt_requested();
    // A stopped recording is kept even when the tool reports no success, since a stop is a normal
    // way to end one. A screenshot needs a successful exit, interrupted or not.
    const bool keep = !empty && (exit->success || (interrupted && mode == Mode::record));

    if (!keep) {
        std::string error_text = as_text(exit->error_text);
        std::string trimmed = trim(error_text);
        // An interrupt with no file is a cancel, except for a recording whose tool printed
        // something: that goes on to be reported as an error.
        if (empty && interrupted && (mode != Mode::record || trimmed.empty())) return std::optional<Captured>();
        // Asked again, because access may have changed since the check before the run.
        if (!service.tools().recording_allowed()) return Error(std::string(kDenied));
        // Backing out of an area or window selection can end the tool with no file and no text.
        // Mode::screen has no selection to leave, so the same outcome there is an error.
        if ((mode == Mode::area || mode == Mode::window) && empty &&
            (trimmed.empty() || ascii_lower(trimmed).find("cancel") != std::string::npos))
            return std::optional<Captured>();
        return Error(describe_tool_failure(error_text, folder));
    }

    // Opened before the move, so the descriptor stays on this very file whatever happens to its
    // name. O_NOFOLLOW refuses a symbolic link in its place.
    UniqueFd descriptor(::open(output.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!descriptor) return Error("Could not open completed capture.");
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    const std::filesystem::path final_path = folder / final_capture_name(mode, now, random_u64());
    if (int error = move_without_replacing(output, final_path); error != 0)
        return Error(capture_folder_error("Could not save the capture to the selected folder", error));

    // A failed copy does not fail the capture; it shows only in copied.
    bool copied = mode == Mode::record && copy_captured_file(app, final_path).ok();

    struct stat saved {};
    // Read through the descriptor, so size and times belong to the opened file even if the path
    // has come to name another.
    if (::fstat(descriptor.get(), &saved) != 0) return Error("Could not open completed capture.");
    auto capture = std::make_shared<SavedCapture>();
    capture->path = final_path;
    capture->descriptor = std::move(descriptor);
    capture->size = saved.st_size;
    // With tv_sec 5 and tv_nsec 250000000 this gives 5000 + 250 = 5250.
    capture->modified_ms = static_cast<std::int64_t>(saved.st_mtim.tv_sec) * 1000 + saved.st_mtim.tv_nsec / 1000000;
    capture->modified_sec = saved.st_mtim.tv_sec;
    capture->modified_nsec = saved.st_mtim.tv_nsec;
    capture->mode = mode;
    return std::optional<Captured>(Captured{std::move(capture), copied});
}

}  // namespace kova_desktop::utility::capture
