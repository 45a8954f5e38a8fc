#pragma once
// The desktop actions that wait for the user's decision, application-wide:
// keyed by (request id, call id), each with the sending end of a one-shot
// channel that carries the answer (true = allow) to the waiting call.

#include <map>
#include <string>
#include <utility>

#include "core/result.hpp"
#include "runtime/named_lock.hpp"
#include "runtime/one_shot.hpp"

namespace kova_desktop::utility::desktop_tools {

using ApprovalKey = std::pair<std::string, std::string>;  // request id, call id
using ApprovalSender = runtime::OneShot<bool>::Sender;
using ApprovalReceiver = runtime::OneShot<bool>::Receiver;

class DesktopApprovals {
public:
    runtime::NamedLock<std::map<ApprovalKey, ApprovalSender>>& pending() { return pending_; }

private:
    runtime::NamedLock<std::map<ApprovalKey, ApprovalSender>> pending_{"Desktop approval lock failed."};
};

// Registers a waiting action; fails when the same key already waits.
Result<ApprovalReceiver> register_desktop_approval(DesktopApprovals& approvals, const ApprovalKey& key);
// Removes a waiting action (a no-op when it is gone or the lock is poisoned).
void forget_desktop_approval(DesktopApprovals& approvals, const ApprovalKey& key);
// Hands the user's answer to the waiting action.
Status resolve_desktop_approval(DesktopApprovals& approvals, const std::string& request_id, const std::string& call_id,
                                bool allow);

}  // namespace kova_desktop::utility::desktop_tools
