// Workspace session and sign-in: commands whose bodies have not landed yet answer that plainly.

#include "main/command_bodies.hpp"
#include "main/pending/pending.hpp"

namespace kova_desktop::commands {

CommandOutcome begin_login(CommandContext&) { return pending("Signing in is not available yet."); }
CommandOutcome cancel_login(CommandContext&) { return pending("Signing in is not available yet."); }
CommandOutcome open_login(CommandContext&) { return pending("Signing in is not available yet."); }
CommandOutcome poll_login(CommandContext&) { return pending("Signing in is not available yet."); }

}  // namespace kova_desktop::commands
