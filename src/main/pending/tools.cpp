// Assistant tools: commands whose bodies have not landed yet answer that plainly.

#include "main/command_bodies.hpp"
#include "main/pending/pending.hpp"

namespace kova_desktop::commands {

// Answers the assistant tool commands with one shared error sentence and ignores the context. No
// approval is recorded, no listener opened, no request sent and no secret read or stored, so a
// sign-in started through these commands ends at its first call with nothing to clean up.
CommandOutcome utility_desktop_approval(CommandContext&) { return pending("Assistant tools are not available yet."); }
CommandOutcome utility_desktop_windows(CommandContext&) { return pending("Assistant tools are not available yet."); }
CommandOutcome utility_mcp_auth_finish(CommandContext&) { return pending("Assistant tools are not available yet."); }
CommandOutcome utility_mcp_auth_listen(CommandContext&) { return pending("Assistant tools are not available yet."); }
CommandOutcome utility_mcp_authorize(CommandContext&) { return pending("Assistant tools are not available yet."); }
CommandOutcome utility_mcp_fetch(CommandContext&) { return pending("Assistant tools are not available yet."); }
CommandOutcome utility_mcp_secret(CommandContext&) { return pending("Assistant tools are not available yet."); }

}  // namespace kova_desktop::commands
