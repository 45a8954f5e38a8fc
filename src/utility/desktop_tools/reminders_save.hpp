#pragma once
// Saving a reminder whose title is already typed into the Reminders title
// editor: Return is pressed once, only while the focused editor holds
// exactly the expected title and no saved row carries it, and the save
// counts only when exactly one saved row with the title appears.

#include <filesystem>
#include <string>

#include "core/result.hpp"
#include "utility/desktop_tools/ax_snapshot.hpp"

namespace kova_desktop::utility::desktop_tools {

// Whether process `pid` runs the system Reminders application: its program,
// links resolved, is `reminders_program` (never when that is empty).
bool is_system_reminders(std::uint32_t pid, const std::filesystem::path& reminders_program);

Status check_reminder_draft(const DesktopSession& session, const DesktopWindow& window, const std::string& reference,
                            const std::string& title, const Interruption& interruption);

Result<RenderedSnapshot> save_reminder(const DesktopSession& session, const DesktopWindow& window,
                                       const std::string& reference, const std::string& title,
                                       Clock::time_point action_deadline, const Interruption& interruption);

}  // namespace kova_desktop::utility::desktop_tools
