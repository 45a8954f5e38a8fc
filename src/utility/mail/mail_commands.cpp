// Mail in the launcher: the recent-mail summary and mailbox search, and the
// workspace's mailbox settings page.

#include "main/command.hpp"
#include "main/features.hpp"
#include "utility/mail/launcher_mail.hpp"
#include "utility/mail/mail_requests.hpp"
#include "utility/mail/mail_settings_command.hpp"

namespace kova_desktop {
namespace {

using namespace json::types;
using json::SchemaRef;
using json::Variant;
using utility::mail::MailOperation;
using utility::mail::MailOperationKind;

// Built on the first call and shared afterwards. Only search carries further fields, and both of
// them are text; their contents are checked later, before the request is sent.
SchemaRef mail_operation() {
    static const SchemaRef schema =
        tagged("Operation", "kind",
               {Variant{"cached", {}}, Variant{"warm", {}}, Variant{"recent", {}},
                Variant{"search", {{"accountId", text()}, {"query", text()}}}});
    return schema;
}

struct MailArgs {
    Json input;
};
constexpr auto describe(json::Tag<MailArgs>) {
    return json::arguments<MailArgs>(json::field("input", &MailArgs::input, &mail_operation));
}

// Relies on the input having matched mail_operation, since at throws on a missing key. "cached"
// has no branch of its own: it is the default of MailOperation, so a new kind added to the schema
// but not here would silently run as a cached read.
MailOperation operation_of(const Json& input) {
    const auto kind = input.at("kind").get<std::string>();
    MailOperation operation;
    if (kind == "warm") operation.kind = MailOperationKind::warm;
    if (kind == "recent") operation.kind = MailOperationKind::recent;
    if (kind == "search") {
        operation.kind = MailOperationKind::search;
        operation.account_id = input.at("accountId").get<std::string>();
        operation.query = input.at("query").get<std::string>();
    }
    return operation;
}

CommandOutcome launcher_mail(CommandContext& call, const MailArgs& args) {
    return utility::mail::run_launcher_mail(call, operation_of(args.input));
}

struct SettingsArgs {
    std::string workspaceId;
    // When absent, the address gets "settings" in place of a mailbox.
    std::optional<std::string> mailbox;
    bool linked = false;
};
constexpr auto describe(json::Tag<SettingsArgs>) {
    return json::arguments<SettingsArgs>(json::field("workspaceId", &SettingsArgs::workspaceId),
                                         json::field("mailbox", &SettingsArgs::mailbox),
                                         json::field("linked", &SettingsArgs::linked));
}

CommandOutcome launcher_mail_settings(CommandContext& call, const SettingsArgs& args) {
    // The braces fill MailboxSettingsRequest by position, so the order here must follow its
    // fields.
    return utility::mail::open_mailbox_settings(call, {args.workspaceId, args.mailbox, args.linked});
}

}  // namespace

// Only launcher_mail declares MailRequests, because its network operations queue there; opening
// the settings page does not wait for a turn.
std::vector<CommandSpec> features::mail() {
    return {
        command("launcher_mail", Runs::task, &launcher_mail,
                {.states = {needs<utility::mail::MailRequests>("Requests")}}),
        command("launcher_mail_settings", Runs::task, &launcher_mail_settings),
    };
}

}  // namespace kova_desktop
