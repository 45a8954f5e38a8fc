/*
 * Declares the command bodies in one namespace, so that code building the command table can take
 * their addresses without including a header per feature. All share the form
 * CommandOutcome(CommandContext&), which fits the command() overload without an argument struct:
 * that overload gives the spec an empty parameter list and drops the payload before calling the
 * body. What such a body learns about its call therefore comes through the CommandContext.
 * Declaring a body here registers nothing; a command exists for callers through a CommandSpec that
 * pairs a name with a body.
 */
#pragma once
// One body per application command, named as the command. Each lives in its
// feature's folder; grep for the name to find it.

#include "main/command_spec.hpp"

namespace kova_desktop::commands {

// Application shell
CommandOutcome check_for_updates(CommandContext& call);
// The parameter list here and at the definition must agree. C++ treats a definition with an extra
// argument struct as a different overload, so the build would still compile, and a use of the form
// declared here would then fail at link time. A body that takes typed arguments goes through the
// command() template with Args instead, which derives the parameter specs from describe() and
// fills the struct before the call.
CommandOutcome connect_account(CommandContext& call);
CommandOutcome install_update(CommandContext& call);
CommandOutcome list_downloads(CommandContext& call);
CommandOutcome open_desktop_settings(CommandContext& call);
CommandOutcome open_source(CommandContext& call);
CommandOutcome open_workspace(CommandContext& call);
CommandOutcome open_workspace_search(CommandContext& call);
CommandOutcome reveal_download(CommandContext& call);
CommandOutcome show_updates(CommandContext& call);
CommandOutcome update_status(CommandContext& call);
CommandOutcome utility_window_action(CommandContext& call);
CommandOutcome utility_window_state(CommandContext& call);
CommandOutcome welcome_tour_step(CommandContext& call);

// Launcher core and local store
CommandOutcome launcher_apps(CommandContext& call);
// Names are in alphabetical order within each group, which keeps a duplicate or a missing entry
// easy to spot. The prefix does not tell the group: launcher_ and utility_ names each occur in
// several of them, so go by the group heading when placing a new body.
CommandOutcome launcher_commands(CommandContext& call);
CommandOutcome launcher_open(CommandContext& call);
CommandOutcome launcher_open_system_setting(CommandContext& call);
CommandOutcome launcher_system_settings(CommandContext& call);
CommandOutcome utility_clipboard_action(CommandContext& call);
CommandOutcome utility_clipboard_clear(CommandContext& call);
CommandOutcome utility_clipboard_get(CommandContext& call);
CommandOutcome utility_clipboard_list(CommandContext& call);
CommandOutcome utility_clipboard_widget_items(CommandContext& call);
CommandOutcome utility_copy_text(CommandContext& call);
CommandOutcome utility_hide(CommandContext& call);
CommandOutcome utility_hide_chat(CommandContext& call);
CommandOutcome utility_link_delete(CommandContext& call);
CommandOutcome utility_link_open(CommandContext& call);
CommandOutcome utility_link_save(CommandContext& call);
CommandOutcome utility_links_list(CommandContext& call);
CommandOutcome utility_native_performance(CommandContext& call);
CommandOutcome utility_open_url(CommandContext& call);
CommandOutcome utility_request_paste_access(CommandContext& call);
CommandOutcome utility_reveal_clipboard_storage(CommandContext& call);
CommandOutcome utility_settings(CommandContext& call);
CommandOutcome utility_shortcut_recording(CommandContext& call);
CommandOutcome utility_show_chat(CommandContext& call);
CommandOutcome utility_show_launcher(CommandContext& call);
CommandOutcome utility_show_workspace(CommandContext& call);
CommandOutcome utility_take_launcher_page(CommandContext& call);
CommandOutcome utility_update_settings(CommandContext& call);

// Workspace session and sign-in
CommandOutcome begin_login(CommandContext& call);
// A spec made by not_available() or not_available_object() carries its own lambda and does not
// refer to a function declared here. A declaration with no definition therefore links as long as
// nothing calls it or takes its address.
CommandOutcome cancel_login(CommandContext& call);
CommandOutcome open_login(CommandContext& call);
CommandOutcome poll_login(CommandContext& call);
CommandOutcome utility_restore_session(CommandContext& call);
CommandOutcome utility_session_status(CommandContext& call);
CommandOutcome utility_sign_out(CommandContext& call);
CommandOutcome utility_unlock_session(CommandContext& call);

// Workspace AI chat
CommandOutcome utility_accounts(CommandContext& call);
CommandOutcome utility_arena_action(CommandContext& call);
CommandOutcome utility_arena_queue(CommandContext& call);
CommandOutcome utility_arena_rubric(CommandContext& call);
CommandOutcome utility_arena_stream(CommandContext& call);
CommandOutcome utility_chat_attach_image(CommandContext& call);
CommandOutcome utility_chat_cancel(CommandContext& call);
CommandOutcome utility_chat_get(CommandContext& call);
CommandOutcome utility_chat_image(CommandContext& call);
CommandOutcome utility_chat_list(CommandContext& call);
CommandOutcome utility_chat_queue(CommandContext& call);
CommandOutcome utility_chat_skill(CommandContext& call);
CommandOutcome utility_chat_skill_project(CommandContext& call);
CommandOutcome utility_chat_skills(CommandContext& call);
CommandOutcome utility_chat_stream(CommandContext& call);
CommandOutcome utility_copy_image(CommandContext& call);
CommandOutcome utility_widget_page(CommandContext& call);
CommandOutcome utility_workspace_chat_image(CommandContext& call);
CommandOutcome welcome_session_status(CommandContext& call);

// Assistant tools
CommandOutcome utility_desktop_approval(CommandContext& call);
// The outcome is returned by value and covers failure as well: a CommandError converts to
// CommandOutcome, as the lambdas in not_available() show, so a body can report an error with a
// plain return.
CommandOutcome utility_desktop_windows(CommandContext& call);
CommandOutcome utility_mcp_auth_finish(CommandContext& call);
CommandOutcome utility_mcp_auth_listen(CommandContext& call);
CommandOutcome utility_mcp_authorize(CommandContext& call);
CommandOutcome utility_mcp_fetch(CommandContext& call);
CommandOutcome utility_mcp_secret(CommandContext& call);

// Local model chat
CommandOutcome utility_local_chat_get(CommandContext& call);
CommandOutcome utility_local_chat_list(CommandContext& call);
CommandOutcome utility_local_chat_stream(CommandContext& call);
CommandOutcome utility_local_models(CommandContext& call);
CommandOutcome utility_local_servers(CommandContext& call);

// Screen capture and annotation
CommandOutcome capture_destination(CommandContext& call);
CommandOutcome capture_dismiss(CommandContext& call);
CommandOutcome capture_draft(CommandContext& call);
CommandOutcome capture_edit(CommandContext& call);
CommandOutcome capture_finish(CommandContext& call);
CommandOutcome capture_folder(CommandContext& call);
CommandOutcome capture_image(CommandContext& call);
CommandOutcome capture_open_folder(CommandContext& call);
CommandOutcome capture_open_permissions(CommandContext& call);
CommandOutcome capture_permission_status(CommandContext& call);
CommandOutcome capture_recents(CommandContext& call);
CommandOutcome capture_recognize_text(CommandContext& call);
CommandOutcome capture_reopen(CommandContext& call);
CommandOutcome capture_retry(CommandContext& call);
CommandOutcome capture_reveal(CommandContext& call);
CommandOutcome capture_save_draft(CommandContext& call);
CommandOutcome capture_start(CommandContext& call);
CommandOutcome capture_status(CommandContext& call);
CommandOutcome capture_stop(CommandContext& call);
CommandOutcome capture_thumbnail(CommandContext& call);

// Launcher sources
CommandOutcome launcher_caffeinate(CommandContext& call);
CommandOutcome launcher_change_learning(CommandContext& call);
CommandOutcome launcher_learning(CommandContext& call);
CommandOutcome launcher_open_slack_channel(CommandContext& call);
CommandOutcome launcher_processes(CommandContext& call);
CommandOutcome launcher_quit_process(CommandContext& call);
CommandOutcome launcher_record_command(CommandContext& call);
CommandOutcome launcher_slack_channels(CommandContext& call);
CommandOutcome launcher_undo_learning(CommandContext& call);
CommandOutcome utility_folder_suggestion_action(CommandContext& call);
CommandOutcome utility_folder_suggestions(CommandContext& call);
CommandOutcome utility_folder_suggestions_set_enabled(CommandContext& call);
CommandOutcome utility_recent_action(CommandContext& call);
CommandOutcome utility_recent_items(CommandContext& call);
CommandOutcome utility_save_snippet(CommandContext& call);
CommandOutcome utility_snippet_action(CommandContext& call);
CommandOutcome utility_snippets(CommandContext& call);

// Calendar and mail
CommandOutcome launcher_calendar(CommandContext& call);
// The context is passed by reference and belongs to the caller. Work that a body leaves running
// after it returns must not keep that reference unless the context is known to live as long.
CommandOutcome launcher_calendar_connect(CommandContext& call);
CommandOutcome launcher_calendar_details(CommandContext& call);
CommandOutcome launcher_calendar_disconnect(CommandContext& call);
CommandOutcome launcher_calendar_editing(CommandContext& call);
CommandOutcome launcher_calendar_manage_accounts(CommandContext& call);
CommandOutcome launcher_calendar_mutate(CommandContext& call);
CommandOutcome launcher_calendar_travel(CommandContext& call);
CommandOutcome launcher_calendar_visibility(CommandContext& call);
CommandOutcome launcher_mac_calendar(CommandContext& call);
CommandOutcome launcher_mac_calendar_editing(CommandContext& call);
CommandOutcome launcher_mac_calendar_settings(CommandContext& call);
CommandOutcome launcher_mail(CommandContext& call);
CommandOutcome launcher_mail_settings(CommandContext& call);

}  // namespace kova_desktop::commands
