// Screen capture on an X11 session: maim (with slop's selection) for
// screenshots, ffmpeg's x11grab for recordings, each spawned by absolute path
// into a process group of its own; Xlib and RandR for the monitor geometry;
// the GTK clipboard for a copied file.

#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/unique_fd.hpp"
#include "native/screen_capture.hpp"
#include "native/linux/main_context_check.hpp"
#include "runtime/child_exit.hpp"

// Last: Xlib defines Status as a macro, which our own Status must not meet.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#undef Status

// Runs captures as child processes and offers a finished file on the clipboard. A start turns the
// capture kind into an argument list, looking up a monitor where one is needed, then spawns the
// tool and hands its pid and pipe ends to a SpawnedTool. The caller polls or waits, may signal the
// tool, and calls finish for the outcome. The child is collected once, and its saved status is
// shared by the later calls. Clipboard data lives apart, owned by GTK until its clear callback
// runs.
extern char** environ;

namespace kova_desktop::native {
namespace {

// posix_spawn does no PATH search, so these must stay full paths; they also serve as the first
// argument.
constexpr const char* kMaim = "/usr/bin/maim";
constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";
// More standard error than any diagnosis needs; the rest is dropped.
constexpr std::size_t kErrorTextLimit = 64 * 1024;

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// An unset variable reads as empty, because a std::string must not be built from a null pointer.
std::string env_text(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The monitor under the pointer (screen) or the primary monitor (record);
// none when the X server cannot tell, and the caller takes the whole screen.
std::optional<Rect> monitor_geometry(bool under_pointer) {
    // A connection of its own, opened and closed within each call, so nothing here depends on
    // GTK's display.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return std::nullopt;
    std::optional<Rect> found;
    Window root = DefaultRootWindow(display);
    int px = 0, py = 0;
    bool pointer = false;
    if (under_pointer) {
        Window root_return = 0, child = 0;
        int wx = 0, wy = 0;
        unsigned int mask = 0;
        // False means the pointer is on another X screen; no monitor is then picked and the result
        // stays empty.
        pointer = XQueryPointer(display, root, &root_return, &child, &px, &py, &wx, &wy, &mask) != False;
    }
    int count = 0;
    int event_base = 0, error_base = 0;
    // Without RandR the list is null and the loop is skipped; only the primary-monitor case then
    // falls back to the whole screen.
    XRRMonitorInfo* monitors =
        XRRQueryExtension(display, &event_base, &error_base) ? XRRGetMonitors(display, root, True, &count) : nullptr;
    for (int i = 0; monitors && i < count; ++i) {
        const auto& m = monitors[i];
        Rect rect{m.x, m.y, m.width, m.height};
        // Right and bottom edges are exclusive: with two 1920-wide monitors side by side, a
        // pointer at x = 1920 belongs to the second. In the other mode the first monitor is kept
        // provisionally, and the loop goes on in case a later one is primary.
        bool pick = under_pointer ? (pointer && px >= m.x && py >= m.y && px < m.x + m.width && py < m.y + m.height)
                                  : (m.primary != 0 || (!found && i == 0));
        if (pick) {
            found = rect;
            if (under_pointer || m.primary) break;
        }
    }
    if (monitors) XRRFreeMonitors(monitors);
    if (!under_pointer && !found)
        found = Rect{0, 0, DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display))};
    XCloseDisplay(display);
    return found;
}

// Owns one child until waitpid has collected it. After that the system may give the pid to another
// process, so signals are sent only while reaped_ is false.
class SpawnedTool final : public CaptureProcess {
public:
    SpawnedTool(pid_t pid, UniqueFd input, UniqueFd errors)
        : pid_(pid), input_(std::move(input)), errors_(std::move(errors)) {}
    // Dropping an unfinished capture kills its whole process group and then waits, so that no
    // zombie is left behind.
    ~SpawnedTool() override {
        if (reaped_) return;
        ::kill(-pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }

    // Standard error is emptied on each poll to keep the tool from filling the pipe. The status is
    // stored because a child can be collected only once; false means it is still running.
    Result<bool> has_exited() override {
        drain_errors();
        if (reaped_) return true;
        int status = 0;
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done < 0) return Error(std::strerror(errno));
        if (done == 0) return false;
        reaped_ = true;
        status_ = status;
        return true;
    }

    Result<bool> wait_for_exit(std::chrono::milliseconds limit) override {
        // The outcome of the wait is ignored: has_exited looks again and collects the child
        // itself.
        if (!reaped_) (void)runtime::wait_for_child(pid_, std::chrono::steady_clock::now() + limit, nullptr);
        return has_exited();
    }

    // The negative pid addresses the whole group. ffmpeg answers SIGINT by ending the recording
    // and completing its file.
    void interrupt() override {
        if (!reaped_) ::kill(-pid_, SIGINT);
    }
    // This only sends the signal; has_exited, finish or the destructor still has to collect the
    // child.
    void kill() override {
        if (!reaped_) ::kill(-pid_, SIGKILL);
    }

    // Blocks without a time limit until the tool ends, so a recording has to be interrupted first.
    // The error text is moved out, so a second call would not return it again.
    Result<CaptureToolExit> finish() override {
        // Closing the write end gives a tool that reads standard input its end of file.
        input_.reset();
        while (!reaped_) {
            int status = 0;
            pid_t done = ::waitpid(pid_, &status, 0);
            if (done < 0 && errno == EINTR) continue;
            if (done < 0) return Error(std::strerror(errno));
            reaped_ = true;
            status_ = status;
        }
        drain_errors();
        // Whatever is still in the pipe now that the tool has gone.
        CaptureToolExit exit;
        // A tool ended by a signal counts as failed; its exit code has meaning only after a normal
        // exit.
        exit.success = WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
        exit.error_text = std::move(error_text_);
        errors_.reset();
        return exit;
    }

private:
    // The pipe is non-blocking: a tool that writes much to standard error
    // must never stall on a full pipe while we poll it.
    void drain_errors() {
        if (!errors_) return;
        std::array<char, 4096> buffer{};
        for (;;) {
            ssize_t n = ::read(errors_.get(), buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            // Zero is the end of the pipe; a negative result includes the ordinary case that
            // nothing is waiting now.
            if (n <= 0) return;
            // Past the limit the loop still reads but keeps nothing: with 65000 bytes stored, a
            // read of 4096 adds 536 and later ones add none.
            std::size_t room = kErrorTextLimit - std::min(kErrorTextLimit, error_text_.size());
            error_text_.append(buffer.data(), std::min<std::size_t>(room, static_cast<std::size_t>(n)));
        }
    }

    // Also the id of the process group, as spawn_tool makes the child its group's leader.
    pid_t pid_;
    UniqueFd input_;
    UniqueFd errors_;
    std::string error_text_;
    bool reaped_ = false;
    // The raw wait status, meaningful only once reaped_ is true.
    int status_ = 0;
};

// Expects at least the program path in argv. The child's pipe ends close here on return, so that
// end of file on standard error depends on the tool's side alone.
Result<std::unique_ptr<CaptureProcess>> spawn_tool(const std::vector<std::string>& argv) {
    int in_pipe[2], err_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0) return Error(std::strerror(errno));
    // Each pair is wrapped at once, so a later failure closes what is already open. The
    // close-on-exec flag keeps these ends out of other children, while the dup2 copies at 0 and 2
    // survive the exec.
    UniqueFd in_read(in_pipe[0]), in_write(in_pipe[1]);
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) return Error(std::strerror(errno));
    UniqueFd err_read(err_pipe[0]), err_write(err_pipe[1]);
    ::fcntl(err_read.get(), F_SETFL, ::fcntl(err_read.get(), F_GETFL) | O_NONBLOCK);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_read.get(), 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err_write.get(), 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    // A blocked signal stays blocked across exec, so the child starts with an empty mask.
    sigemptyset(&none);
    // The tool must react to SIGINT even when this process ignores it.
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Group 0 means a new group numbered like the child, which the negative pids in SpawnedTool
    // rely on.
    posix_spawnattr_setpgroup(&attr, 0);
    // Without these flags the mask, defaults and group set above would be ignored.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    // The pointers refer into argv, which must stay unchanged until the spawn returns.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, argv.front().c_str(), &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns its error number and does not report it through errno.
    if (rc != 0) return Error(std::strerror(rc));
    return std::unique_ptr<CaptureProcess>(std::make_unique<SpawnedTool>(pid, std::move(in_write), std::move(err_read)));
}

std::vector<std::string> tool_arguments(CaptureKind kind, const std::filesystem::path& output) {
    switch (kind) {
        case CaptureKind::area:
            return {kMaim, "--select", "--hidecursor", "--format", "png", output.string()};
        case CaptureKind::window:
            // A drag shorter than the tolerance is a click, and a click
            // selects the window under the pointer.
            return {kMaim, "--select", "--tolerance", "1000000", "--hidecursor", "--format", "png", output.string()};
        case CaptureKind::screen: {
            std::vector<std::string> args{kMaim, "--hidecursor", "--format", "png"};
            if (auto m = monitor_geometry(true)) {
                args.push_back("--geometry");
                // A 1920x1080 monitor to the right of another such one gives 1920x1080+1920+0.
                args.push_back(std::to_string(m->width) + "x" + std::to_string(m->height) + "+" + std::to_string(m->x) +
                               "+" + std::to_string(m->y));
            }
            args.push_back(output.string());
            return args;
        }
        case CaptureKind::record: {
            Rect m = monitor_geometry(false).value_or(Rect{0, 0, 0, 0});
            // The encoder's 4:2:0 pictures need even sides.
            int width = m.width & ~1, height = m.height & ~1;
            // Clearing the lowest bit turns 1367x769 into 1366x768. The input joins display and
            // offset, such as :0+1920,0. The container is named outright, so the output's
            // extension does not decide it.
            return {kFfmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "x11grab", "-framerate", "30",
                    "-video_size", std::to_string(width) + "x" + std::to_string(height), "-i",
                    env_text("DISPLAY") + "+" + std::to_string(m.x) + "," + std::to_string(m.y), "-c:v", "libx264",
                    "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-movflags", "+faststart", "-f", "mov",
                    output.string()};
        }
    }
    return {};
}

// The copied file as file managers offer it.
struct CopiedFile {
    std::string uri;
};

// Both names are passed on through data() as C strings, so they must remain whole, null-terminated
// literals.
constexpr std::string_view kUriList = "text/uri-list";
constexpr std::string_view kGnomeCopiedFiles = "x-special/gnome-copied-files";

// Runs whenever an application asks for the contents. Info 0 gets the URI with a line ending, info
// 1 the word copy, a newline and the URI. GTK copies the bytes, so a local string is enough.
void on_clipboard_get(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
    const auto& file = *static_cast<CopiedFile*>(data);
    std::string text = info == 0 ? file.uri + "\r\n" : "copy\n" + file.uri;
    gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                           reinterpret_cast<const guchar*>(text.data()), static_cast<gint>(text.size()));
}

// GTK calls this when the contents are replaced or cleared, which ends the ownership taken over in
// copy_file_to_clipboard.
void on_clipboard_clear(GtkClipboard*, gpointer data) { delete static_cast<CopiedFile*>(data); }

class X11ScreenCapture final : public ScreenCapture {
public:
    bool recording_allowed() override {
        // A Wayland session often has DISPLAY set too, for XWayland, so the variable alone does
        // not prove an X11 session.
        return env_text("XDG_SESSION_TYPE") != "wayland" && !env_text("DISPLAY").empty();
    }

    std::optional<std::filesystem::path> pictures_folder() override {
        std::string home = env_text("HOME");
        // A pictures entry equal to the home folder is how a disabled one is written, so it is
        // passed over in favour of Pictures below home.
        if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES); dir && *dir && home != dir)
            return std::filesystem::path(dir);
        if (home.empty() || home.front() != '/') return std::nullopt;
        return std::filesystem::path(home) / "Pictures";
    }

    Result<std::unique_ptr<CaptureProcess>> start(CaptureKind kind, const std::filesystem::path& output) override {
        return spawn_tool(tool_arguments(kind, output));
    }

    Status copy_file_to_clipboard(const std::string& file_uri) override {
        linux_main::expect_main_context("Copying a capture to the clipboard");
        GdkDisplay* display = gdk_display_get_default();
        if (!display) return Error("There is no display to copy to.");
        GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
        // The last number of each entry is the info value that on_clipboard_get receives.
        GtkTargetEntry targets[] = {{const_cast<gchar*>(kUriList.data()), 0, 0},
                                    {const_cast<gchar*>(kGnomeCopiedFiles.data()), 0, 1}};
        auto* file = new CopiedFile{file_uri};
        // On success GTK owns the object; on failure it ignores the callbacks, so the object is
        // deleted here.
        if (!gtk_clipboard_set_with_data(clipboard, targets, 2, on_clipboard_get, on_clipboard_clear, file)) {
            delete file;
            return Error("The clipboard refused the file.");
        }
        // Lets a clipboard manager keep the contents after this process ends.
        gtk_clipboard_set_can_store(clipboard, targets, 2);
        return {};
    }
};

}  // namespace

std::unique_ptr<ScreenCapture> make_linux_screen_capture() { return std::make_unique<X11ScreenCapture>(); }

}  // namespace kova_desktop::native
