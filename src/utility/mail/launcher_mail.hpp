#pragma once
// `launcher_mail`: the cached summary of recent mail, a fresh one from the
// workspace service (kept sealed for the next opening), or a search of one
// mailbox. Every failure is a MailError.

#include <string>

#include "main/command_context.hpp"
#include "main/command_outcome.hpp"

namespace kova_desktop::utility::mail {

enum class MailOperationKind { cached, warm, recent, search };

struct MailOperation {
    MailOperationKind kind = MailOperationKind::cached;
    std::string account_id;
    std::string query;
};

CommandOutcome run_launcher_mail(CommandContext& call, const MailOperation& operation);

}  // namespace kova_desktop::utility::mail
