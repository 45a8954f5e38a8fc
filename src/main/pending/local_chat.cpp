// Local model chat: commands whose bodies have not landed yet answer that plainly.

#include "main/command_bodies.hpp"
#include "main/pending/pending.hpp"

namespace kova_desktop::commands {

CommandOutcome utility_local_chat_get(CommandContext&) { return pending("Local model chat is not available yet."); }
CommandOutcome utility_local_chat_list(CommandContext&) { return pending("Local model chat is not available yet."); }
CommandOutcome utility_local_chat_stream(CommandContext&) { return pending("Local model chat is not available yet."); }
CommandOutcome utility_local_models(CommandContext&) { return pending("Local model chat is not available yet."); }
CommandOutcome utility_local_servers(CommandContext&) { return pending("Local model chat is not available yet."); }

}  // namespace kova_desktop::commands
