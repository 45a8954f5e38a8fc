#pragma once
// The desktop's screen-capture tools: a screenshot of a selected area, of a
// clicked window or of the monitor under the pointer, and a screen
// recording, each run as a child process in its own process group that
// writes one file. Also what a capture needs around the tools: whether the
// session lets us read the screen, the user's pictures folder and putting a
// saved file on the clipboard as a file.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace kova_desktop::native {

enum class CaptureKind { area, window, screen, record };

// How a finished tool ended.
struct CaptureToolExit {
    // True when it exited with status 0.
    bool success = false;
    // Its standard error (bounded), as it wrote it.
    std::string error_text;
};

// A running tool. Dropping it kills its process group and reaps it.
class CaptureProcess {
public:
    virtual ~CaptureProcess() = default;
    // Never waits: true once the tool has ended.
    virtual Result<bool> has_exited() = 0;
    // Sleeps until the tool has ended or `limit` has passed; answers
    // has_exited(). An interrupt or a kill ends the tool and so the wait.
    virtual Result<bool> wait_for_exit(std::chrono::milliseconds limit) = 0;
    // SIGINT to the tool's group: a recorder finishes the file it writes.
    virtual void interrupt() = 0;
    // SIGKILL to the tool's group.
    virtual void kill() = 0;
    // After has_exited answered true: closes its standard input, reaps it
    // and collects what it wrote to standard error.
    virtual Result<CaptureToolExit> finish() = 0;
};

class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;
    // Whether this session lets a program read the screen: an X11 session
    // does, a Wayland session does not.
    virtual bool recording_allowed() = 0;
    // The user's pictures folder; none when it cannot be told.
    virtual std::optional<std::filesystem::path> pictures_folder() = 0;
    // Starts the tool for `kind`, writing `output` (a PNG for screenshots, a
    // QuickTime movie for a recording).
    virtual Result<std::unique_ptr<CaptureProcess>> start(CaptureKind kind, const std::filesystem::path& output) = 0;
    // On the main thread: offers the file at this file address on the
    // clipboard as a copied file.
    virtual Status copy_file_to_clipboard(const std::string& file_uri) = 0;
};

std::unique_ptr<ScreenCapture> make_linux_screen_capture();

}  // namespace kova_desktop::native
