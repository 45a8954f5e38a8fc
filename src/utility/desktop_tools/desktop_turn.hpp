#pragma once
// The desktop state of one chat message: its helper session, the windows
// the user chose for it, the calls seen, the references of each window's
// latest snapshot and the writes-stopped flag. Calls of one message run one
// after another, so the turn is never used by two calls at once.

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "runtime/stop_signal.hpp"
#include "utility/desktop_tools/desktop_approvals.hpp"
#include "utility/desktop_tools/desktop_windows.hpp"
#include "utility/desktop_tools/reminder_rows.hpp"

namespace kova_desktop::utility::desktop_tools {

struct DesktopTurn {
    std::shared_ptr<const DesktopSession> session;
    std::string request_id;
    std::shared_ptr<DesktopApprovals> approvals;
    std::map<std::string, DesktopWindow> windows;  // by target id
    std::set<std::string> used_call_ids;
    std::map<std::string, std::map<std::string, std::string>> refs;  // target id -> ref -> label
    std::map<std::string, ReminderRows> reminder_data;               // target id -> rows
    bool writes_stopped = false;
    // The program of the system Reminders application on this machine (""
    // when there is none): the Reminders save works only on its windows.
    std::filesystem::path reminders_program;
    // Fires when the chat turn stops: every wait of a call ends at once.
    runtime::StopSignal stop;
};

}  // namespace kova_desktop::utility::desktop_tools
