#pragma once
// Screen capture without a screen: each start plays the next scripted run
// of the tool (the file it leaves, its exit and standard error, whether it
// waits to be stopped), and the test reads what was started, signalled and
// copied.

#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "native/screen_capture.hpp"

namespace kova_desktop::testing {

struct FakeToolRun {
    // Written as the output when the tool ends; empty: no file.
    std::string file_bytes = "png";
    bool success = true;
    std::string error_text;
    // Ends only when interrupted (SIGINT: the file is written, the exit is
    // not a success, as a recorder stopped by a signal) or killed (no file).
    bool runs_until_stopped = false;

    // A tool that saves `bytes` and succeeds.
    static FakeToolRun saving(std::string bytes) {
        FakeToolRun run;
        run.file_bytes = std::move(bytes);
        return run;
    }
    // A tool that fails with `error_text`, leaving `bytes` (none by default).
    static FakeToolRun failing(std::string error_text, std::string bytes = "") {
        FakeToolRun run;
        run.file_bytes = std::move(bytes);
        run.success = false;
        run.error_text = std::move(error_text);
        return run;
    }
    // A recorder that writes `bytes` once it is interrupted.
    static FakeToolRun recording(std::string bytes) {
        FakeToolRun run = saving(std::move(bytes));
        run.runs_until_stopped = true;
        return run;
    }
};

class FakeScreenCapture final : public native::ScreenCapture {
public:
    struct Log {
        std::vector<native::CaptureKind> started;
        std::vector<std::filesystem::path> outputs;
        int interrupts = 0;
        int kills = 0;
        std::vector<std::string> copied;
    };

    void script(FakeToolRun run) {
        std::lock_guard lock(mutex_);
        runs_.push_back(std::move(run));
    }
    Log log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }
    void set_allowed(bool allowed) {
        std::lock_guard lock(mutex_);
        allowed_ = allowed;
    }
    void set_pictures(std::optional<std::filesystem::path> folder) {
        std::lock_guard lock(mutex_);
        pictures_ = std::move(folder);
    }
    void set_start_error(std::optional<std::string> text) {
        std::lock_guard lock(mutex_);
        start_error_ = std::move(text);
    }
    void set_clipboard_refuses(bool refuses) {
        std::lock_guard lock(mutex_);
        clipboard_refuses_ = refuses;
    }

    bool recording_allowed() override {
        std::lock_guard lock(mutex_);
        return allowed_;
    }
    std::optional<std::filesystem::path> pictures_folder() override {
        std::lock_guard lock(mutex_);
        return pictures_;
    }
    Result<std::unique_ptr<native::CaptureProcess>> start(native::CaptureKind kind,
                                                          const std::filesystem::path& output) override {
        std::lock_guard lock(mutex_);
        if (start_error_) return Error(*start_error_);
        FakeToolRun run;
        if (!runs_.empty()) {
            run = std::move(runs_.front());
            runs_.pop_front();
        }
        log_.started.push_back(kind);
        log_.outputs.push_back(output);
        return std::unique_ptr<native::CaptureProcess>(std::make_unique<Process>(*this, std::move(run), output));
    }
    Status copy_file_to_clipboard(const std::string& file_uri) override {
        std::lock_guard lock(mutex_);
        if (clipboard_refuses_) return Error("refused");
        log_.copied.push_back(file_uri);
        return {};
    }

private:
    class Process final : public native::CaptureProcess {
    public:
        Process(FakeScreenCapture& owner, FakeToolRun run, std::filesystem::path output)
            : owner_(owner), run_(std::move(run)), output_(std::move(output)) {
            if (!run_.runs_until_stopped) end(true);
        }
        Result<bool> has_exited() override {
            std::lock_guard lock(mutex_);
            return ended_;
        }
        Result<bool> wait_for_exit(std::chrono::milliseconds limit) override {
            std::unique_lock lock(mutex_);
            ended_changed_.wait_for(lock, limit, [&] { return ended_; });
            return ended_;
        }
        void interrupt() override {
            {
                std::lock_guard lock(owner_.mutex_);
                ++owner_.log_.interrupts;
            }
            std::lock_guard lock(mutex_);
            if (!ended_) {
                run_.success = false;
                end(true);
            }
        }
        void kill() override {
            {
                std::lock_guard lock(owner_.mutex_);
                ++owner_.log_.kills;
            }
            std::lock_guard lock(mutex_);
            if (!ended_) {
                run_.success = false;
                end(false);
            }
        }
        Result<native::CaptureToolExit> finish() override {
            std::lock_guard lock(mutex_);
            return native::CaptureToolExit{run_.success, run_.error_text};
        }

    private:
        void end(bool write) {
            ended_ = true;
            ended_changed_.notify_all();
            if (write && !run_.file_bytes.empty()) std::ofstream(output_, std::ios::binary) << run_.file_bytes;
        }
        FakeScreenCapture& owner_;
        std::mutex mutex_;
        std::condition_variable ended_changed_;
        FakeToolRun run_;
        std::filesystem::path output_;
        bool ended_ = false;
    };

    mutable std::mutex mutex_;
    std::deque<FakeToolRun> runs_;
    Log log_;
    bool allowed_ = true;
    std::optional<std::filesystem::path> pictures_;
    std::optional<std::string> start_error_;
    bool clipboard_refuses_ = false;
};

}  // namespace kova_desktop::testing
