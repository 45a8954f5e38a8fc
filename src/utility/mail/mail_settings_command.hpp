#pragma once
// `launcher_mail_settings`: the workspace's mailbox settings page, opened in
// the browser (Google Chrome where installed).

#include <optional>
#include <string>

#include "core/result.hpp"
#include "main/command_context.hpp"

namespace kova_desktop::utility::mail {

struct MailboxSettingsRequest {
    std::string workspace_id;
    std::optional<std::string> mailbox;
    bool linked = false;
};

// The settings address: the service origin, "/app", then workspace, screen
// and mailbox as form-encoded query pairs, in that order.
Result<std::string> mailbox_settings_address(const std::string& service_base, const MailboxSettingsRequest& request);

Status open_mailbox_settings(CommandContext& call, const MailboxSettingsRequest& request);

}  // namespace kova_desktop::utility::mail
