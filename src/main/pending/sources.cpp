// Launcher sources: commands whose bodies have not landed yet answer that plainly.

#include "main/command_bodies.hpp"
#include "main/pending/pending.hpp"

namespace kova_desktop::commands {

// Answers the commands for launcher sources (processes, channels, learning, folders, recent items,
// snippets) with one shared error sentence. The context is ignored, so nothing is looked up,
// recorded or changed, and commands that seem to belong together, such as a change and its undo,
// share no state. A real body replaces its line here, because a duplicate definition with the same
// signature stops the link.
CommandOutcome launcher_caffeinate(CommandContext&) { return pending("This launcher source is not available yet."); }
CommandOutcome launcher_change_learning(CommandContext&) { return pending("This launcher source is not available yet."); }
CommandOutcome launcher_learning(CommandContext&) { return pending("This launcher source is not available yet."); }
CommandOutcome launcher_open_slack_channel(CommandContext&) { return pending("This launcher source is not available yet."); }
CommandOutcome launcher_processes(CommandContext&) { return pending("This launcher source is not available yet."); }
// No process is signalled, whatever the context names.
CommandOutcome launcher_quit_process(CommandContext&) { return pending("This launcher source is not available yet."); }
CommandOutcome launcher_record_command(CommandContext&) { return pending("This launcher source is not available yet."); }
CommandOutcome launcher_slack_channels(CommandContext&) { return pending("This launcher source is not available yet."); }
CommandOutcome launcher_undo_learning(CommandContext&) { return pending("This launcher source is not available yet."); }
CommandOutcome utility_folder_suggestion_action(CommandContext&) { return pending("This launcher source is not available yet."); }
CommandOutcome utility_folder_suggestions(CommandContext&) { return pending("This launcher source is not available yet."); }
// The requested setting is not stored, so a caller must not show the switch as changed after this
// error.
CommandOutcome utility_folder_suggestions_set_enabled(CommandContext&) { return pending("This launcher source is not available yet."); }
CommandOutcome utility_recent_action(CommandContext&) { return pending("This launcher source is not available yet."); }
CommandOutcome utility_recent_items(CommandContext&) { return pending("This launcher source is not available yet."); }
CommandOutcome utility_save_snippet(CommandContext&) { return pending("This launcher source is not available yet."); }
CommandOutcome utility_snippet_action(CommandContext&) { return pending("This launcher source is not available yet."); }
// An error and not an empty list, so a caller can tell it from a user who has no snippets.
CommandOutcome utility_snippets(CommandContext&) { return pending("This launcher source is not available yet."); }

}  // namespace kova_desktop::commands
