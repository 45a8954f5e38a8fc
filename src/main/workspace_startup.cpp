#include "main/workspace_startup.hpp"

namespace kova_desktop {

void StartupAnswer::send(bool value) {
    {
        std::lock_guard lock(mutex_);
        if (closed_ || value_) return;
        value_ = value;
    }
    ready_.notify_all();
}

void StartupAnswer::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    ready_.notify_all();
}

std::optional<bool> StartupAnswer::wait_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, limit, [&] { return value_.has_value() || closed_; });
    return value_;
}

StartupPhase WorkspaceStartup::phase() const {
    std::lock_guard lock(mutex_);
    return phase_;
}

void WorkspaceStartup::settle() {
    std::lock_guard lock(mutex_);
    if (phase_ == StartupPhase::waiting && sender_) sender_->close();
    sender_.reset();
    phase_ = StartupPhase::idle;
}

bool WorkspaceStartup::finish(bool kept) {
    std::lock_guard lock(mutex_);
    if (phase_ != StartupPhase::waiting && phase_ != StartupPhase::answered) return false;
    if (phase_ == StartupPhase::waiting && sender_) sender_->close();
    sender_.reset();
    phase_ = kept ? StartupPhase::idle : StartupPhase::dismissed;
    return true;
}

bool WorkspaceStartup::take(bool needs_sign_in) {
    std::lock_guard lock(mutex_);
    switch (phase_) {
        case StartupPhase::waiting:
            if (sender_) sender_->send(needs_sign_in);
            sender_.reset();
            phase_ = StartupPhase::answered;
            return true;
        case StartupPhase::answered:
        case StartupPhase::dismissed:
            return true;
        case StartupPhase::idle:
            return false;
    }
    return false;
}

std::shared_ptr<StartupAnswer> WorkspaceStartup::begin() {
    std::lock_guard lock(mutex_);
    if (phase_ == StartupPhase::waiting && sender_) sender_->close();
    sender_ = std::make_shared<StartupAnswer>();
    phase_ = StartupPhase::waiting;
    return sender_;
}

}  // namespace kova_desktop
