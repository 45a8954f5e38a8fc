// Calendar and mail: commands whose bodies have not landed yet answer that plainly.

#include "main/command_bodies.hpp"
#include "main/pending/pending.hpp"

namespace kova_desktop::commands {

// Answers the calendar and mail commands with an error and does no work. The context parameter is
// unnamed, so arguments are neither read nor checked, and a malformed call gets the same answer as
// a good one. A working body has to replace its line here: a second definition with the same
// signature in another source file would clash at link time.
CommandOutcome launcher_calendar(CommandContext&) { return pending("Calendar and mail are not available yet."); }
CommandOutcome launcher_calendar_connect(CommandContext&) { return pending("Calendar and mail are not available yet."); }
CommandOutcome launcher_calendar_details(CommandContext&) { return pending("Calendar and mail are not available yet."); }
CommandOutcome launcher_calendar_disconnect(CommandContext&) { return pending("Calendar and mail are not available yet."); }
CommandOutcome launcher_calendar_editing(CommandContext&) { return pending("Calendar and mail are not available yet."); }
CommandOutcome launcher_calendar_manage_accounts(CommandContext&) { return pending("Calendar and mail are not available yet."); }
CommandOutcome launcher_calendar_mutate(CommandContext&) { return pending("Calendar and mail are not available yet."); }
CommandOutcome launcher_calendar_travel(CommandContext&) { return pending("Calendar and mail are not available yet."); }
CommandOutcome launcher_calendar_visibility(CommandContext&) { return pending("Calendar and mail are not available yet."); }
CommandOutcome launcher_mac_calendar(CommandContext&) { return pending("Calendar and mail are not available yet."); }
CommandOutcome launcher_mac_calendar_editing(CommandContext&) { return pending("Calendar and mail are not available yet."); }
CommandOutcome launcher_mac_calendar_settings(CommandContext&) { return pending("Calendar and mail are not available yet."); }
// Fails with an object instead of a bare sentence: {"kind": "unavailable", "message": "Calendar
// and mail are not available yet."}. A caller can branch on kind without comparing the text.
CommandOutcome launcher_mail(CommandContext&) { return pending_object_error("Calendar and mail are not available yet.", "kind", "unavailable"); }
CommandOutcome launcher_mail_settings(CommandContext&) { return pending("Calendar and mail are not available yet."); }

}  // namespace kova_desktop::commands
