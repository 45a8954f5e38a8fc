// Workspace AI chat: commands whose bodies have not landed yet answer that plainly.

#include "main/command_bodies.hpp"
#include "main/pending/pending.hpp"

namespace kova_desktop::commands {

// Answers the arena, chat, skill and image commands with one shared error sentence. The context
// goes unused, so no message, image or skill name in a call is looked at or kept. To bring a
// command to life, replace its line, as a second definition with the same signature would fail to
// link.
CommandOutcome utility_arena_action(CommandContext&) { return pending("Workspace AI chat is not available yet."); }
CommandOutcome utility_arena_queue(CommandContext&) { return pending("Workspace AI chat is not available yet."); }
CommandOutcome utility_arena_rubric(CommandContext&) { return pending("Workspace AI chat is not available yet."); }
// No stream is started: the error is the whole answer, and no events follow it from here.
CommandOutcome utility_arena_stream(CommandContext&) { return pending("Workspace AI chat is not available yet."); }
CommandOutcome utility_chat_attach_image(CommandContext&) { return pending("Workspace AI chat is not available yet."); }
CommandOutcome utility_chat_image(CommandContext&) { return pending("Workspace AI chat is not available yet."); }
CommandOutcome utility_chat_skill(CommandContext&) { return pending("Workspace AI chat is not available yet."); }
CommandOutcome utility_chat_skill_project(CommandContext&) { return pending("Workspace AI chat is not available yet."); }
CommandOutcome utility_chat_skills(CommandContext&) { return pending("Workspace AI chat is not available yet."); }
CommandOutcome utility_copy_image(CommandContext&) { return pending("Workspace AI chat is not available yet."); }
CommandOutcome utility_widget_page(CommandContext&) { return pending("Workspace AI chat is not available yet."); }
CommandOutcome utility_workspace_chat_image(CommandContext&) { return pending("Workspace AI chat is not available yet."); }

}  // namespace kova_desktop::commands
