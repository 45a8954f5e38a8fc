/*
 * Keeps the state of one capture job at a time behind a single mutex, with the optional stage as
 * the claim: begin_capture, begin_finish and begin_retry set it only when it is empty, and end
 * clears it. In between, the job starts the tool, waits for it and takes it, while an interrupt
 * reaches it through the same lock. Saved captures are shared pointers, so the latest capture, an
 * editor session and a delivery can hold the same one. The free functions at the end change the
 * service first and announce it afterwards.
 */
#include "utility/capture/capture_service.hpp"

#include <sys/stat.h>

#include "main/app.hpp"
#include "utility/capture/capture_menu.hpp"
#include "utility/text/unicode_text.hpp"

namespace kova_desktop::utility::capture {

// There is no default case, so a compiler can warn when a new stage lacks a name; the empty text
// is reached only by a value outside the enumeration.
std::string_view stage_name(Stage stage) {
    switch (stage) {
        case Stage::preparing: return "preparing";
        case Stage::capturing: return "capturing";
        case Stage::recording: return "recording";
        case Stage::finishing: return "finishing";
        case Stage::uploading: return "uploading";
    }
    return "";
}

namespace {

native::CaptureKind kind_of(Mode mode) {
    switch (mode) {
        case Mode::area: return native::CaptureKind::area;
        case Mode::window: return native::CaptureKind::window;
        case Mode::screen: return native::CaptureKind::screen;
        case Mode::record: return native::CaptureKind::record;
    }
    return native::CaptureKind::area;
}

}  // namespace

std::string SavedCapture::file_name() const {
    std::string name = path.filename().string();
    return text::valid_utf8(name) ? name : std::string();
}

std::string SavedCapture::mime_type() const { return mode == Mode::record ? "video/quicktime" : "image/png"; }

Status SavedCapture::check() const {
    struct stat facts {};
    // Asks the held descriptor, not the path, so renaming the file changes nothing here, while
    // writing to it does.
    if (::fstat(descriptor.get(), &facts) != 0) return Error("Could not open the saved capture.");
    // The nanoseconds tell apart two writes within one second that leave the size equal, such as
    // 10 s + 5 ns and 10 s + 9 ns.
    if (facts.st_size != size || facts.st_mtim.tv_sec != modified_sec || facts.st_mtim.tv_nsec != modified_nsec)
        return Error("The local capture changed. Take a new capture to continue.");
    return {};
}

Status CaptureService::begin_capture() {
    std::lock_guard lock(mutex_);
    if (stage_) return Error(std::string(kBusy));
    stage_ = Stage::preparing;
    interrupted_ = false;
    // A new signal is needed for each job: one already triggered for an earlier capture would end
    // wait_for_interrupt at once.
    interrupt_signal_ = runtime::StopSignal();
    notice_.clear();
    error_.clear();
    return {};
}

Result<bool> CaptureService::start_tool(Mode mode, const std::filesystem::path& output) {
    std::lock_guard lock(mutex_);
    if (interrupted_) return false;
    auto started = tools_->start(kind_of(mode), output);
    // A failed start leaves the stage at "preparing", so the job must still call end before
    // another capture can begin.
    if (!started) return Error("Could not start macOS screen capture.");
    child_ = std::move(started).value();
    // interrupt_locked chooses how to stop the tool by this stage, so it has to change in the same
    // hold of the lock that stores the child.
    stage_ = mode == Mode::record ? Stage::recording : Stage::capturing;
    return true;
}

Result<bool> CaptureService::tool_exited() {
    std::lock_guard lock(mutex_);
    if (!child_) return Error("Capture process unavailable.");
    auto exited = child_->has_exited();
    if (!exited) return Error("Could not check capture status.");
    return *exited;
}

Result<bool> CaptureService::wait_for_tool(std::chrono::milliseconds limit) {
    native::CaptureProcess* child = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!child_) return Error("Capture process unavailable.");
        // The pointer is only borrowed. end or take_capture_child could lead to the process being
        // destroyed during the wait, so they must come after it returns.
        child = child_.get();
    }
    // Outside the lock, so that an interrupt can reach the tool meanwhile;
    // the tool stays stored until this job takes it.
    auto exited = child->wait_for_exit(limit);
    if (!exited) return Error("Could not check capture status.");
    return *exited;
}

bool CaptureService::wait_for_interrupt(std::chrono::milliseconds limit) const {
    runtime::StopSignal signal;
    {
        std::lock_guard lock(mutex_);
        // Waits on a copy so that the lock is free during the sleep; interrupt_locked runs under
        // that lock when it triggers the signal.
        signal = interrupt_signal_;
    }
    return signal.wait_for(limit);
}

std::unique_ptr<native::CaptureProcess> CaptureService::take_capture_child() {
    std::lock_guard lock(mutex_);
    // Leaves child_ null, so a later interrupt still sets the flag but finds no process to signal,
    // and end has nothing to drop.
    return std::move(child_);
}

// The caller must already hold mutex_, which is not recursive; taking it again here would
// deadlock.
void CaptureService::interrupt_locked() {
    if (interrupted_) return;
    interrupted_ = true;
    // Flag and signal are raised before the child is looked at, so a job without a tool stops too:
    // its delay wakes up and start_tool answers false.
    interrupt_signal_.trigger();
    if (!child_) return;
    auto exited = child_->has_exited();
    // A tool that has ended, or whose state cannot be read, gets no signal.
    if (!exited || *exited) return;
    // A recording is asked to stop so that it can still complete its file; a screenshot tool is
    // simply ended.
    if (stage_ == Stage::recording)
        child_->interrupt();
    else
        child_->kill();
}

void CaptureService::interrupt_capture() {
    std::lock_guard lock(mutex_);
    interrupt_locked();
}

void CaptureService::interrupt_recording() {
    std::lock_guard lock(mutex_);
    // Check and interrupt share one hold of the lock, so the stage cannot move on between them and
    // a screenshot is not hit by mistake.
    if (stage_ == Stage::recording) interrupt_locked();
}

bool CaptureService::interrupt_requested() const {
    std::lock_guard lock(mutex_);
    return interrupted_;
}

void CaptureService::end(const std::optional<std::string>& failure) {
    std::unique_ptr<native::CaptureProcess> dropped;
    {
        std::lock_guard lock(mutex_);
        stage_.reset();
        dropped = std::move(child_);
        // Without a failure the stored error stays as it is; the next begin function empties it.
        if (failure) error_ = *failure;
    }
    // A tool still stored is killed and reaped here, outside the lock.
}

bool CaptureService::store_exit_request(int code) {
    std::lock_guard lock(mutex_);
    // An empty stage differs from both values, so an idle service answers false, as do preparing,
    // finishing and uploading. When a code is accepted, it replaces an earlier one.
    if (stage_ != Stage::capturing && stage_ != Stage::recording) return false;
    exit_request_ = code;
    return true;
}

std::optional<int> CaptureService::take_exit_request() {
    std::lock_guard lock(mutex_);
    // Reads and clears in one step, so a stored code is handed out once.
    return std::exchange(exit_request_, std::nullopt);
}

bool CaptureService::exit_requested() const {
    std::lock_guard lock(mutex_);
    return exit_request_.has_value();
}

CaptureMenuState CaptureService::menu_state(bool launcher_enabled) const {
    std::lock_guard lock(mutex_);
    // The child is tested as well because the stage remains "recording" after the job has taken
    // the tool, when there is nothing left to stop.
    return {launcher_enabled && !stage_, stage_ == Stage::recording && child_ != nullptr, interrupted_};
}

bool CaptureService::stage_is(Stage stage) const {
    std::lock_guard lock(mutex_);
    return stage_ == stage;
}

void CaptureService::note_capture_cancelled() {
    std::lock_guard lock(mutex_);
    notice_ = "Capture cancelled.";
}

void CaptureService::record_new_capture(std::shared_ptr<SavedCapture> capture, bool copied) {
    std::lock_guard lock(mutex_);
    // Must be read before the pointer is moved into latest_ below, which leaves `capture` null.
    bool recording = capture->mode == Mode::record;
    retry_edit_name_.reset();
    latest_ = std::move(capture);
    // The remembered location belongs to the previous capture and must not be reported for this
    // one.
    delivery_.reset();
    // A recording can be exported at once; a screenshot has to pass through
    // record_finished_capture first, and begin_retry refuses it until then.
    ready_ = recording;
    notice_ = !recording ? "Saved locally. Annotate the screenshot or finish to export it."
              : copied   ? "Saved and copied to clipboard."
                         : "Saved locally. The capture could not be copied.";
}

std::shared_ptr<SavedCapture> CaptureService::latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

void CaptureService::add_editor_session(const std::string& label, std::shared_ptr<SavedCapture> capture) {
    std::lock_guard lock(mutex_);
    editor_sessions_[label] = std::move(capture);
}

bool CaptureService::remove_editor_session(const std::string& label) {
    std::lock_guard lock(mutex_);
    return editor_sessions_.erase(label) != 0;
}

std::vector<std::string> CaptureService::editor_window_labels() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> labels;
    for (const auto& [label, _] : editor_sessions_) labels.push_back(label);
    return labels;
}

std::vector<std::string> CaptureService::editor_file_names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& [_, capture] : editor_sessions_) names.push_back(capture->file_name());
    return names;
}

bool CaptureService::has_editor_sessions() const {
    std::lock_guard lock(mutex_);
    return !editor_sessions_.empty();
}

std::optional<std::string> CaptureService::editor_for_capture(const std::string& name,
                                                              const std::string& except) const {
    std::lock_guard lock(mutex_);
    for (const auto& [label, capture] : editor_sessions_)
        if (label != except && capture->file_name() == name) return label;
    return std::nullopt;
}

bool CaptureService::replace_editor_capture(const std::string& label, std::shared_ptr<SavedCapture> capture) {
    std::lock_guard lock(mutex_);
    auto it = editor_sessions_.find(label);
    // Looks the label up instead of indexing the map, so a session that was already removed is not
    // created again.
    if (it == editor_sessions_.end()) return false;
    it->second = std::move(capture);
    return true;
}

namespace {

// Takes no lock itself: its callers hold mutex_, which lets begin_finish check the session and
// claim the stage in one hold.
Result<std::shared_ptr<SavedCapture>> session_capture(
    const std::map<std::string, std::shared_ptr<SavedCapture>>& sessions, const std::string& label,
    const std::string& name) {
    auto it = sessions.find(label);
    if (it == sessions.end()) return Error("Reopen the screenshot in Draw before finishing.");
    // The name is compared because replace_editor_capture may have put another file under the same
    // label since the caller last looked.
    if (it->second->file_name() != name || it->second->mode == Mode::record)
        return Error("The open screenshot changed.");
    return it->second;
}

}  // namespace

Result<std::shared_ptr<SavedCapture>> CaptureService::editor_session_capture(const std::string& label,
                                                                             const std::string& name) const {
    std::lock_guard lock(mutex_);
    return session_capture(editor_sessions_, label, name);
}

bool CaptureService::is_preparing() const {
    std::lock_guard lock(mutex_);
    return stage_ == Stage::preparing || stage_ == Stage::capturing;
}

Result<std::shared_ptr<SavedCapture>> CaptureService::begin_finish(const std::string& label,
                                                                  const std::string& name) {
    std::lock_guard lock(mutex_);
    if (stage_) return Error(std::string(kBusy));
    // Returns early on an error, before the stage is set, so a refused finish leaves the service
    // unclaimed.
    auto capture = KOVA_TRY(session_capture(editor_sessions_, label, name));
    stage_ = Stage::finishing;
    interrupted_ = false;
    interrupt_signal_ = runtime::StopSignal();
    notice_.clear();
    error_.clear();
    return capture;
}

void CaptureService::record_finished_capture(std::shared_ptr<SavedCapture> capture, const std::string& name,
                                             bool new_file) {
    std::lock_guard lock(mutex_);
    // Compared before latest_ is overwritten. The delivery survives only when the same file name
    // is finished again without a new file; otherwise its location would describe another capture.
    bool same_file = latest_ && latest_->file_name() == capture->file_name();
    if (new_file || !same_file) delivery_.reset();
    latest_ = std::move(capture);
    retry_edit_name_ = name;
    ready_ = true;
    notice_ = "Screenshot saved locally.";
}

void CaptureService::note_edits_not_kept() {
    std::lock_guard lock(mutex_);
    // Appends to the sentence set by record_finished_capture, so it must be called after it, or
    // the addition is overwritten.
    notice_ += " The latest edits could not be kept editable in Recents.";
}

void CaptureService::clear_retry_edit() {
    std::lock_guard lock(mutex_);
    retry_edit_name_.reset();
}

CaptureSnapshot CaptureService::snapshot(const std::string& caller_label) const {
    // One hold covers all fields, so they describe the same moment. Calling latest() or another
    // locking method in here would deadlock.
    std::lock_guard lock(mutex_);
    CaptureSnapshot s;
    s.stage = stage_;
    if (latest_) {
        s.latest = latest_->file_name();
        s.latest_is_recording = latest_->mode == Mode::record;
    }
    s.editing = !editor_sessions_.empty();
    // A caller without a session gets no editing_name, though `editing` may still be true because
    // of another window.
    if (auto it = editor_sessions_.find(caller_label); it != editor_sessions_.end()) {
        s.editing_name = it->second->file_name();
        s.retry_edit = retry_edit_name_ && *retry_edit_name_ == *s.editing_name;
    }
    s.ready = ready_;
    if (delivery_) s.location = delivery_->location;
    s.notice = notice_;
    s.error = error_;
    return s;
}

void CaptureService::set_uploading() {
    std::lock_guard lock(mutex_);
    // Replaces the stage without checking it, so the calling job must already have claimed one.
    stage_ = Stage::uploading;
}

void CaptureService::set_notice(std::string notice) {
    std::lock_guard lock(mutex_);
    notice_ = std::move(notice);
}

std::optional<std::string> CaptureService::delivered_location(const SavedCapture& capture,
                                                              const Destination& destination) const {
    std::lock_guard lock(mutex_);
    // Compares the object, not the file name: the same file opened as another SavedCapture does
    // not match.
    if (latest_.get() != &capture || !delivery_ || delivery_->destination != destination) return std::nullopt;
    return delivery_->location;
}

void CaptureService::record_delivery(const SavedCapture& capture, std::string location, Destination destination) {
    std::lock_guard lock(mutex_);
    if (latest_.get() != &capture) return;
    delivery_ = Delivery{std::move(location), std::move(destination)};
}

Result<std::shared_ptr<SavedCapture>> CaptureService::begin_retry(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (stage_) return Error(std::string(kBusy));
    // All three checks precede the claim, so a refused retry also keeps the previous notice and
    // error.
    if (!latest_ || latest_->file_name() != name) return Error("Capture changed. Reopen the latest capture.");
    if (!ready_) return Error("Finish the screenshot in Draw before exporting it.");
    stage_ = Stage::finishing;
    interrupted_ = false;
    interrupt_signal_ = runtime::StopSignal();
    notice_.clear();
    error_.clear();
    return latest_;
}

std::optional<std::string> CaptureService::take_retry_edit_name() {
    std::lock_guard lock(mutex_);
    return std::exchange(retry_edit_name_, std::nullopt);
}

void emit_capture_changed(App& app) {
    refresh_capture_menu(app);
    std::vector<std::string> labels;
    // The labels are copied under the lock, which is released again before the event is sent.
    // Without a service only the launcher is told.
    if (auto* service = app.state<CaptureService>()) labels = service->editor_window_labels();
    labels.emplace_back("launcher");
    app.events().emit_to(labels, "capture-changed", nullptr);
}

void stop_recording(App& app) {
    if (auto* service = app.state<CaptureService>()) service->interrupt_recording();
    emit_capture_changed(app);
}

void cancel_capture(App& app) {
    if (auto* service = app.state<CaptureService>()) service->interrupt_capture();
    emit_capture_changed(app);
}

void end_capture(App& app, const std::optional<std::string>& failure) {
    // Ends the job before announcing it, so a window that asks for the state on the event no
    // longer finds the old stage.
    if (auto* service = app.state<CaptureService>()) service->end(failure);
    emit_capture_changed(app);
}

}  // namespace kova_desktop::utility::capture
