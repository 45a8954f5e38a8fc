/*
 * Connects a waiting desktop action with the user's answer through a locked table of one-shot
 * senders. Registering stores the sender and returns the receiver to the caller; resolving or
 * forgetting takes the entry out, so one registration is answered at most once.
 */
#include "utility/desktop_tools/desktop_approvals.hpp"

namespace kova_desktop::utility::desktop_tools {

Result<ApprovalReceiver> register_desktop_approval(DesktopApprovals& approvals, const ApprovalKey& key) {
    auto [sender, receiver] = runtime::OneShot<bool>::make();
    auto locked = KOVA_TRY(approvals.pending().lock());
    if (locked->count(key)) return Error("This desktop action is already waiting.");
    locked->emplace(key, std::move(sender));
    return std::move(receiver);
}

void forget_desktop_approval(DesktopApprovals& approvals, const ApprovalKey& key) {
    ApprovalSender dropped;  // closed after the lock is released
    auto locked = approvals.pending().lock();
    if (!locked) return;
    auto found = (*locked)->find(key);
    if (found == (*locked)->end()) return;
    dropped = std::move(found->second);
    (*locked)->erase(found);
}

Status resolve_desktop_approval(DesktopApprovals& approvals, const std::string& request_id, const std::string& call_id,
                                bool allow) {
    // Declared outside the locked block so that the answer is sent after the lock is released.
    ApprovalSender sender;
    {
        auto locked = KOVA_TRY(approvals.pending().lock());
        auto found = locked->find(ApprovalKey{request_id, call_id});
        if (found == locked->end()) return Error("This approval is no longer pending.");
        sender = std::move(found->second);
        locked->erase(found);
    }
    // A failed send reads the same to the user as a missing entry, which is already erased by now.
    if (!sender.send(allow)) return Error("This approval is no longer pending.");
    return {};
}

}  // namespace kova_desktop::utility::desktop_tools
