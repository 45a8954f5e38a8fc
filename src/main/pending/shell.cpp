// Application shell: commands whose bodies have not landed yet answer that plainly.

#include "main/command_bodies.hpp"
#include "main/pending/pending.hpp"

namespace kova_desktop::commands {

// Answers the update and download commands with one shared error sentence, ignoring the context.
// No check, install or file lookup is started, and update_status and list_downloads fail too
// instead of reporting an idle state or an empty list.
CommandOutcome check_for_updates(CommandContext&) { return pending("This action is not available yet."); }
CommandOutcome install_update(CommandContext&) { return pending("This action is not available yet."); }
CommandOutcome list_downloads(CommandContext&) { return pending("This action is not available yet."); }
CommandOutcome reveal_download(CommandContext&) { return pending("This action is not available yet."); }
CommandOutcome show_updates(CommandContext&) { return pending("This action is not available yet."); }
CommandOutcome update_status(CommandContext&) { return pending("This action is not available yet."); }

}  // namespace kova_desktop::commands
