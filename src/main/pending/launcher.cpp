// Launcher core and local store: commands whose bodies have not landed yet answer that plainly.

#include "main/command_bodies.hpp"
#include "main/pending/pending.hpp"

namespace kova_desktop::commands {

// Answers the launcher commands with one shared error sentence, without opening, showing, saving
// or deleting anything. The context is unnamed, so arguments such as a link or a page are not
// examined, and a wrong one is not told apart from a right one. Give a command its real body by
// replacing its line; keeping both definitions with the same signature breaks the link.
CommandOutcome launcher_apps(CommandContext&) { return pending("This launcher feature is not available yet."); }
CommandOutcome launcher_commands(CommandContext&) { return pending("This launcher feature is not available yet."); }
CommandOutcome launcher_open(CommandContext&) { return pending("This launcher feature is not available yet."); }
CommandOutcome launcher_open_system_setting(CommandContext&) { return pending("This launcher feature is not available yet."); }
CommandOutcome launcher_system_settings(CommandContext&) { return pending("This launcher feature is not available yet."); }
// No window is hidden here. A caller that goes on only after success stops at this error with the
// launcher as it was.
CommandOutcome utility_hide(CommandContext&) { return pending("This launcher feature is not available yet."); }
CommandOutcome utility_hide_chat(CommandContext&) { return pending("This launcher feature is not available yet."); }
CommandOutcome utility_link_delete(CommandContext&) { return pending("This launcher feature is not available yet."); }
CommandOutcome utility_link_open(CommandContext&) { return pending("This launcher feature is not available yet."); }
CommandOutcome utility_link_save(CommandContext&) { return pending("This launcher feature is not available yet."); }
// Fails instead of returning an empty list, so "no links saved" and "not available" stay distinct
// for the caller.
CommandOutcome utility_links_list(CommandContext&) { return pending("This launcher feature is not available yet."); }
CommandOutcome utility_open_url(CommandContext&) { return pending("This launcher feature is not available yet."); }
CommandOutcome utility_request_paste_access(CommandContext&) { return pending("This launcher feature is not available yet."); }
CommandOutcome utility_reveal_clipboard_storage(CommandContext&) { return pending("This launcher feature is not available yet."); }
CommandOutcome utility_shortcut_recording(CommandContext&) { return pending("This launcher feature is not available yet."); }
CommandOutcome utility_show_chat(CommandContext&) { return pending("This launcher feature is not available yet."); }
CommandOutcome utility_show_launcher(CommandContext&) { return pending("This launcher feature is not available yet."); }
CommandOutcome utility_show_workspace(CommandContext&) { return pending("This launcher feature is not available yet."); }
// Nothing is taken or cleared by the call, so repeating it gives the same error.
CommandOutcome utility_take_launcher_page(CommandContext&) { return pending("This launcher feature is not available yet."); }

}  // namespace kova_desktop::commands
