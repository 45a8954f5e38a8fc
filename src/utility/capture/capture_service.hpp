#pragma once
// The one managed state of screen capture: what a capture is doing now (the
// stage), the running tool, an exit that waits for the capture, the latest
// saved capture, the sentences the screenshot page shows, the editor
// sessions, and the flags the job and the menus consult. Every operation
// holds the lock only for its own few reads and writes, never across a wait,
// a window call or an event.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "core/unique_fd.hpp"
#include "json/typed.hpp"
#include "native/screen_capture.hpp"
#include "native/window_focus.hpp"
#include "runtime/named_lock.hpp"
#include "runtime/stop_signal.hpp"
#include "utility/capture/destination.hpp"
#include "utility/capture/workspace_upload.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility::capture {

enum class Mode { area, window, screen, record };
inline constexpr std::string_view kModeNames[] = {"area", "window", "screen", "record"};
constexpr auto describe(json::Tag<Mode>) { return json::words<Mode>("Mode", kModeNames); }

enum class Stage { preparing, capturing, recording, finishing, uploading };
std::string_view stage_name(Stage stage);

// A saved file in the capture folder, held open so that it stays the same
// file while the job, the service and an editor use it.
struct SavedCapture {
    std::filesystem::path path;
    UniqueFd descriptor;
    std::int64_t size = 0;
    std::int64_t modified_ms = 0;
    // The modification time to the nanosecond, for telling a changed file.
    std::int64_t modified_sec = 0;
    std::int64_t modified_nsec = 0;
    Mode mode = Mode::area;

    // One delivery of this capture at a time (the capture job, a retry, an
    // editor's finish); it guards `workspace_upload`.
    std::mutex upload_lock;
    WorkspaceUpload workspace_upload;

    // The last path component; empty when it is not UTF-8 text.
    std::string file_name() const;
    // "video/quicktime" for a recording, "image/png" otherwise.
    std::string mime_type() const;
    // The open file must still have the recorded size and modification time.
    Status check() const;
};

// Where focus goes when an editor closes: another application's window, one
// of our own windows by its label, or nowhere.
struct RestoreFocus {
    enum class Kind { none, app, window };
    Kind kind = Kind::none;
    native::FocusTarget target;  // app
    std::string label;           // window
};

inline constexpr std::string_view kBusy = "Finish the current capture or upload first.";

// What the status menu shows.
struct CaptureMenuState {
    bool idle = false;         // the launcher is enabled and no stage is set
    bool recording = false;    // a recording's tool runs
    bool interrupted = false;  // the running capture was asked to stop
};

// The service's fields as capture_status reports them.
struct CaptureSnapshot {
    std::optional<Stage> stage;
    std::optional<std::string> latest;
    bool latest_is_recording = false;
    bool editing = false;
    std::optional<std::string> editing_name;
    bool retry_edit = false;
    bool ready = false;
    std::optional<std::string> location;
    std::string notice;
    std::string error;
};

class CaptureService {
public:
    explicit CaptureService(std::shared_ptr<native::ScreenCapture> tools) : tools_(std::move(tools)) {}

    native::ScreenCapture& tools() { return *tools_; }

    // Sets the stage "preparing" unless a stage is set; empties the notice,
    // the error and the interrupt flag.
    Status begin_capture();
    // Starts the tool unless the capture was interrupted meanwhile (false),
    // stores it and sets "recording" or "capturing", all in one hold of the
    // lock: an interrupt either is seen here or finds the stored tool.
    Result<bool> start_tool(Mode mode, const std::filesystem::path& output);
    // Whether the stored tool has ended ("Capture process unavailable." when
    // none is stored, "Could not check capture status." when asking fails).
    Result<bool> tool_exited();
    // Sleeps until the stored tool has ended or `limit` has passed; answers
    // tool_exited(). Only for the capture job, which alone takes the tool.
    Result<bool> wait_for_tool(std::chrono::milliseconds limit);
    std::unique_ptr<native::CaptureProcess> take_capture_child();

    // Interrupts the running capture once: SIGINT to a recording, SIGKILL
    // to a screenshot tool; a capture in its delay sees the flag.
    void interrupt_capture();
    // Only while the stage is "recording".
    void interrupt_recording();
    bool interrupt_requested() const;
    // Sleeps until the capture is interrupted or `limit` has passed;
    // answers whether it was interrupted.
    bool wait_for_interrupt(std::chrono::milliseconds limit) const;

    // Clears the stage, drops a tool still stored, and stores `failure` as
    // the error when given.
    void end(const std::optional<std::string>& failure);

    // Stores the exit code when a capture or recording runs; answers
    // whether it did.
    bool store_exit_request(int code);
    std::optional<int> take_exit_request();
    bool exit_requested() const;

    CaptureMenuState menu_state(bool launcher_enabled) const;
    bool stage_is(Stage stage) const;

    void note_capture_cancelled();
    void record_new_capture(std::shared_ptr<SavedCapture> capture, bool copied);
    std::shared_ptr<SavedCapture> latest() const;

    void add_editor_session(const std::string& label, std::shared_ptr<SavedCapture> capture);
    bool remove_editor_session(const std::string& label);
    std::vector<std::string> editor_window_labels() const;
    // The screenshots open in editors, by file name (kept in Recents).
    std::vector<std::string> editor_file_names() const;
    bool has_editor_sessions() const;
    // An editor whose screenshot has this file name (another than `except`).
    std::optional<std::string> editor_for_capture(const std::string& name, const std::string& except = {}) const;
    // False when the label has no session.
    bool replace_editor_capture(const std::string& label, std::shared_ptr<SavedCapture> capture);
    // The screenshot that the editor with this label edits, when it is `name`.
    Result<std::shared_ptr<SavedCapture>> editor_session_capture(const std::string& label,
                                                                 const std::string& name) const;
    // True while a capture is being prepared or its area chosen.
    bool is_preparing() const;

    // Finishing an edit: claims the stage "finishing" for the editor's
    // screenshot, then records the finished file as the latest capture.
    Result<std::shared_ptr<SavedCapture>> begin_finish(const std::string& label, const std::string& name);
    void record_finished_capture(std::shared_ptr<SavedCapture> capture, const std::string& name, bool new_file);
    void note_edits_not_kept();
    void clear_retry_edit();

    // The capture folder Recents last scanned in this run.
    runtime::NamedLock<std::optional<std::filesystem::path>> recents_folder{"Screenshot history unavailable."};
    // Where focus returns when an editor closes, by its window label.
    runtime::NamedLock<std::map<std::string, RestoreFocus>> editor_focus{"Screenshot window unavailable."};
    // One Recents thumbnail and one text recognition are made at a time.
    std::mutex thumbnail_lock;
    std::mutex recognition_lock;
    // Numbers the editor windows; never reused within a run.
    std::atomic<std::uint64_t> editor_counter{0};

    CaptureSnapshot snapshot(const std::string& caller_label) const;

    // Delivery. The stage "uploading" while a cloud delivery runs.
    void set_uploading();
    void set_notice(std::string notice);
    // The remembered location when this capture, still the latest, was
    // delivered to an equal destination.
    std::optional<std::string> delivered_location(const SavedCapture& capture, const Destination& destination) const;
    // Remembers where the capture went, unless another capture has become
    // the latest meanwhile (its record must not name this upload).
    void record_delivery(const SavedCapture& capture, std::string location, Destination destination);
    // Claims the stage "finishing" for delivering the latest capture again
    // and answers it, or the sentence why not.
    Result<std::shared_ptr<SavedCapture>> begin_retry(const std::string& name);
    std::optional<std::string> take_retry_edit_name();

private:
    void interrupt_locked();

    struct Delivery {
        std::string location;
        Destination destination;
    };

    std::shared_ptr<native::ScreenCapture> tools_;
    mutable std::mutex mutex_;
    std::optional<Stage> stage_;
    std::unique_ptr<native::CaptureProcess> child_;
    std::optional<int> exit_request_;
    std::shared_ptr<SavedCapture> latest_;
    std::string notice_;
    std::string error_;
    std::optional<std::string> retry_edit_name_;
    std::optional<Delivery> delivery_;
    std::map<std::string, std::shared_ptr<SavedCapture>> editor_sessions_;
    bool interrupted_ = false;
    // Fires with the interrupt of the capture that `begin_capture` started.
    runtime::StopSignal interrupt_signal_;
    bool ready_ = false;
};

// Refreshes the status menu, then sends capture-changed to every editor
// window and the launcher. Never call it while holding the service's lock.
void emit_capture_changed(App& app);
// The Stop and Save Recording action and the screenshot page's stop.
void stop_recording(App& app);
// Interrupts whatever runs (quitting, disabling the launcher).
void cancel_capture(App& app);
void end_capture(App& app, const std::optional<std::string>& failure);

}  // namespace kova_desktop::utility::capture
