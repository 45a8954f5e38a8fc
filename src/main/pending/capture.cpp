// Screen capture and annotation: commands whose bodies have not landed yet answer that plainly.

#include "main/command_bodies.hpp"
#include "main/pending/pending.hpp"

namespace kova_desktop::commands {

// Answers the capture commands with one shared error sentence and touches neither screen, files
// nor permissions. The context is unnamed, so whatever a caller passes is ignored and the answer
// is the same on each call. The commands keep no state between them, so no order of calls matters.
// A working body must take the place of its line, since two definitions with the same signature do
// not link.
CommandOutcome capture_destination(CommandContext&) { return pending("Screen capture is not available yet."); }
CommandOutcome capture_dismiss(CommandContext&) { return pending("Screen capture is not available yet."); }
CommandOutcome capture_draft(CommandContext&) { return pending("Screen capture is not available yet."); }
CommandOutcome capture_edit(CommandContext&) { return pending("Screen capture is not available yet."); }
CommandOutcome capture_finish(CommandContext&) { return pending("Screen capture is not available yet."); }
CommandOutcome capture_folder(CommandContext&) { return pending("Screen capture is not available yet."); }
CommandOutcome capture_image(CommandContext&) { return pending("Screen capture is not available yet."); }
CommandOutcome capture_open_folder(CommandContext&) { return pending("Screen capture is not available yet."); }
CommandOutcome capture_open_permissions(CommandContext&) { return pending("Screen capture is not available yet."); }
// Reports no permission state, granted or denied; a caller has to handle the error apart from
// both.
CommandOutcome capture_permission_status(CommandContext&) { return pending("Screen capture is not available yet."); }
CommandOutcome capture_recents(CommandContext&) { return pending("Screen capture is not available yet."); }
CommandOutcome capture_recognize_text(CommandContext&) { return pending("Screen capture is not available yet."); }
CommandOutcome capture_reopen(CommandContext&) { return pending("Screen capture is not available yet."); }
CommandOutcome capture_retry(CommandContext&) { return pending("Screen capture is not available yet."); }
CommandOutcome capture_reveal(CommandContext&) { return pending("Screen capture is not available yet."); }
CommandOutcome capture_save_draft(CommandContext&) { return pending("Screen capture is not available yet."); }
CommandOutcome capture_start(CommandContext&) { return pending("Screen capture is not available yet."); }
// Even this query fails instead of reporting an idle state, so a caller cannot read the answer as
// "no capture running".
CommandOutcome capture_status(CommandContext&) { return pending("Screen capture is not available yet."); }
CommandOutcome capture_stop(CommandContext&) { return pending("Screen capture is not available yet."); }
CommandOutcome capture_thumbnail(CommandContext&) { return pending("Screen capture is not available yet."); }

}  // namespace kova_desktop::commands
