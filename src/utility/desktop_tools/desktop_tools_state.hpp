#pragma once
// The managed state of the desktop tools: where the helper program lives,
// the table of actions waiting for approval, and the one session that the
// window chooser lists windows in, made on first use and kept until the
// process ends.

#include <filesystem>
#include <memory>
#include <mutex>

#include "core/result.hpp"
#include "utility/desktop_tools/desktop_approvals.hpp"
#include "utility/desktop_tools/desktop_session.hpp"

namespace kova_desktop::utility::desktop_tools {

class DesktopTools {
public:
    DesktopTools(std::filesystem::path running_program, std::filesystem::path reminders_program)
        : running_program(std::move(running_program)), reminders_program(std::move(reminders_program)) {}

    // Fixed at start-up (tests point them at their own programs before use).
    std::filesystem::path running_program;
    std::filesystem::path reminders_program;
    const std::shared_ptr<DesktopApprovals> approvals = std::make_shared<DesktopApprovals>();

    // The chooser's session; two first calls may both prepare one, and the
    // later is discarded (its folder removed).
    Result<std::shared_ptr<const DesktopSession>> inventory_session() {
        {
            std::lock_guard lock(mutex_);
            if (inventory_) return inventory_;
        }
        auto prepared = KOVA_TRY(prepare_desktop_session(running_program));
        std::lock_guard lock(mutex_);
        if (!inventory_) inventory_ = std::move(prepared);
        return inventory_;
    }

private:
    std::mutex mutex_;
    std::shared_ptr<const DesktopSession> inventory_;
};

}  // namespace kova_desktop::utility::desktop_tools
