#include "main/command_spec.hpp"

#include <algorithm>

#include "login/login_state.hpp"
#include "main/argument_records.hpp"
#include "main/command_bodies.hpp"
#include "utility/mcp/auth_listeners.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using namespace json::types;

ParamSpec app() { return {ParamKind::app, {}, nullptr, nullptr, {}}; }
ParamSpec window() { return {ParamKind::window, {}, nullptr, nullptr, {}}; }
ParamSpec arg(std::string_view key, json::SchemaRef type) { return {ParamKind::json, key, std::move(type), nullptr, {}}; }
ParamSpec channel() { return {ParamKind::channel, "onEvent", nullptr, nullptr, {}}; }
ParamSpec raw_request() { return {ParamKind::raw_request, {}, nullptr, nullptr, {}}; }
template <class State>
ParamSpec state(std::string_view name) { return {ParamKind::state, {}, nullptr, &typeid(State), name}; }

constexpr Runs main = Runs::main;
constexpr Runs task = Runs::task;

std::vector<CommandSpec> build_table() {
    std::vector<CommandSpec> rows = {
        // Application shell
        {"check_for_updates", Owner::shell, main, {app()}, &commands::check_for_updates},
        {"connect_account", Owner::shell, main, {app()}, &commands::connect_account},
        {"install_update", Owner::shell, task, {app(), arg("version", text())}, &commands::install_update},
        {"list_downloads", Owner::shell, main, {app()}, &commands::list_downloads},
        {"open_desktop_settings", Owner::shell, main, {app()}, &commands::open_desktop_settings},
        {"open_source", Owner::shell, main, {app()}, &commands::open_source},
        {"open_workspace", Owner::shell, main, {app()}, &commands::open_workspace},
        {"open_workspace_search", Owner::shell, main, {app(), arg("query", text())}, &commands::open_workspace_search},
        {"reveal_download", Owner::shell, main, {app(), arg("id", text())}, &commands::reveal_download},
        {"show_updates", Owner::shell, main, {app()}, &commands::show_updates},
        {"update_status", Owner::shell, main, {app()}, &commands::update_status},
        {"utility_window_action", Owner::shell, main, {window(), arg("input", records::window_input())}, &commands::utility_window_action},
        {"utility_window_state", Owner::shell, main, {window()}, &commands::utility_window_state},
        {"welcome_tour_step", Owner::shell, main, {app(), arg("step", optional(small_count()))}, &commands::welcome_tour_step},
        // Launcher core and local store
        {"launcher_apps", Owner::launcher, main, {app()}, &commands::launcher_apps},
        {"launcher_commands", Owner::launcher, main, {app()}, &commands::launcher_commands},
        {"launcher_open", Owner::launcher, task, {app(), arg("input", records::open_app())}, &commands::launcher_open},
        {"launcher_open_system_setting", Owner::launcher, main, {app(), arg("id", text())}, &commands::launcher_open_system_setting},
        {"launcher_system_settings", Owner::launcher, task, {}, &commands::launcher_system_settings},
        {"utility_clipboard_action", Owner::launcher, task, {app(), arg("input", records::clipboard_action())}, &commands::utility_clipboard_action},
        {"utility_clipboard_clear", Owner::launcher, main, {app(), arg("input", records::empty_input())}, &commands::utility_clipboard_clear},
        {"utility_clipboard_get", Owner::launcher, task, {app(), arg("input", records::id_input())}, &commands::utility_clipboard_get},
        {"utility_clipboard_list", Owner::launcher, task, {app(), arg("input", records::clipboard_filter())}, &commands::utility_clipboard_list},
        {"utility_clipboard_widget_items", Owner::launcher, task, {app()}, &commands::utility_clipboard_widget_items},
        {"utility_copy_text", Owner::launcher, task, {app(), arg("input", records::copy_text())}, &commands::utility_copy_text},
        {"utility_hide", Owner::launcher, main, {app()}, &commands::utility_hide},
        {"utility_hide_chat", Owner::launcher, main, {app()}, &commands::utility_hide_chat},
        {"utility_link_delete", Owner::launcher, main, {app(), arg("input", records::id_input())}, &commands::utility_link_delete},
        {"utility_link_open", Owner::launcher, task, {app(), arg("input", records::id_input())}, &commands::utility_link_open},
        {"utility_link_save", Owner::launcher, main, {app(), arg("input", records::save_link())}, &commands::utility_link_save},
        {"utility_links_list", Owner::launcher, main, {app()}, &commands::utility_links_list},
        {"utility_native_performance", Owner::launcher, task, {window(), arg("sample", records::sample())}, &commands::utility_native_performance},
        {"utility_open_url", Owner::launcher, task, {arg("input", records::open_url())}, &commands::utility_open_url},
        {"utility_request_paste_access", Owner::launcher, main, {app()}, &commands::utility_request_paste_access},
        {"utility_reveal_clipboard_storage", Owner::launcher, main, {app()}, &commands::utility_reveal_clipboard_storage},
        {"utility_settings", Owner::launcher, main, {app()}, &commands::utility_settings},
        {"utility_shortcut_recording", Owner::launcher, main, {app(), arg("input", records::shortcut_recording())}, &commands::utility_shortcut_recording},
        {"utility_show_chat", Owner::launcher, main, {app(), arg("input", records::show_chat())}, &commands::utility_show_chat},
        {"utility_show_launcher", Owner::launcher, main, {app()}, &commands::utility_show_launcher},
        {"utility_show_workspace", Owner::launcher, main, {app(), arg("alias", optional(text()))}, &commands::utility_show_workspace},
        {"utility_take_launcher_page", Owner::launcher, main, {window()}, &commands::utility_take_launcher_page},
        {"utility_update_settings", Owner::launcher, main, {app(), arg("input", records::update_settings())}, &commands::utility_update_settings},
        // Workspace session and sign-in
        {"begin_login", Owner::session, task, {state<login::LoginState>("LoginState")}, &commands::begin_login},
        {"cancel_login", Owner::session, main, {state<login::LoginState>("LoginState")}, &commands::cancel_login},
        {"open_login", Owner::session, main, {app(), state<login::LoginState>("LoginState"), arg("code", text()), arg("copyCode", boolean()), arg("useCode", boolean())}, &commands::open_login},
        {"poll_login", Owner::session, task, {app(), state<login::LoginState>("LoginState")}, &commands::poll_login},
        {"utility_restore_session", Owner::session, task, {app()}, &commands::utility_restore_session},
        {"utility_session_status", Owner::session, main, {app()}, &commands::utility_session_status},
        {"utility_sign_out", Owner::session, task, {app()}, &commands::utility_sign_out},
        {"utility_unlock_session", Owner::session, task, {app()}, &commands::utility_unlock_session},
        // Workspace AI chat
        {"utility_accounts", Owner::chat, task, {app()}, &commands::utility_accounts},
        {"utility_arena_action", Owner::chat, task, {app(), window(), arg("id", text()), arg("input", records::arena_action())}, &commands::utility_arena_action},
        {"utility_arena_queue", Owner::chat, task, {app(), window(), arg("id", text()), arg("input", records::arena_queue_action())}, &commands::utility_arena_queue},
        {"utility_arena_rubric", Owner::chat, task, {app(), window(), arg("accountId", text()), arg("input", records::rubric_action())}, &commands::utility_arena_rubric},
        {"utility_arena_stream", Owner::chat, task, {app(), window(), arg("input", records::chat_input()), channel()}, &commands::utility_arena_stream},
        {"utility_chat_attach_image", Owner::chat, task, {app(), arg("input", records::image_input())}, &commands::utility_chat_attach_image},
        {"utility_chat_cancel", Owner::chat, task, {app(), arg("input", records::cancel_input())}, &commands::utility_chat_cancel},
        {"utility_chat_get", Owner::chat, task, {app(), arg("input", records::id_input())}, &commands::utility_chat_get},
        {"utility_chat_image", Owner::chat, task, {app(), window(), arg("url", text())}, &commands::utility_chat_image},
        {"utility_chat_list", Owner::chat, task, {app()}, &commands::utility_chat_list},
        {"utility_chat_queue", Owner::chat, task, {app(), window(), arg("requestId", text()), arg("input", records::chat_queue_action())}, &commands::utility_chat_queue},
        {"utility_chat_skill", Owner::chat, task, {app(), window(), arg("id", text()), arg("name", text())}, &commands::utility_chat_skill},
        {"utility_chat_skill_project", Owner::chat, task, {app(), window(), arg("clear", boolean())}, &commands::utility_chat_skill_project},
        {"utility_chat_skills", Owner::chat, task, {app(), window()}, &commands::utility_chat_skills},
        {"utility_chat_stream", Owner::chat, task, {app(), window(), arg("input", records::chat_input()), channel()}, &commands::utility_chat_stream},
        {"utility_copy_image", Owner::chat, task, {app(), window(), arg("input", records::image_input())}, &commands::utility_copy_image},
        {"utility_widget_page", Owner::chat, task, {app(), window(), arg("html", text()), arg("policyOptions", optional(records::widget_policy()))}, &commands::utility_widget_page},
        {"utility_workspace_chat_image", Owner::chat, task, {app(), window(), arg("conversationId", text()), arg("turnId", text()), arg("index", small_count())}, &commands::utility_workspace_chat_image},
        {"welcome_session_status", Owner::chat, task, {app()}, &commands::welcome_session_status},
        // Assistant tools
        {"utility_desktop_approval", Owner::tools, main, {app(), window(), arg("requestId", text()), arg("callId", text()), arg("allow", boolean())}, &commands::utility_desktop_approval},
        {"utility_desktop_windows", Owner::tools, task, {app(), window()}, &commands::utility_desktop_windows},
        {"utility_mcp_auth_finish", Owner::tools, task, {app(), window(), state<utility::mcp::AuthListeners>("AuthListeners"), arg("id", text()), arg("expected", text())}, &commands::utility_mcp_auth_finish},
        {"utility_mcp_auth_listen", Owner::tools, main, {app(), window(), state<utility::mcp::AuthListeners>("AuthListeners")}, &commands::utility_mcp_auth_listen},
        {"utility_mcp_authorize", Owner::tools, task, {app(), window(), arg("grant", records::grant()), arg("url", text())}, &commands::utility_mcp_authorize},
        {"utility_mcp_fetch", Owner::tools, task, {app(), window(), arg("input", records::fetch_input())}, &commands::utility_mcp_fetch},
        {"utility_mcp_secret", Owner::tools, task, {app(), window(), arg("server", text()), arg("value", optional(text()))}, &commands::utility_mcp_secret},
        // Local model chat
        {"utility_local_chat_get", Owner::local_chat, main, {app(), arg("input", records::id_input())}, &commands::utility_local_chat_get},
        {"utility_local_chat_list", Owner::local_chat, main, {app()}, &commands::utility_local_chat_list},
        {"utility_local_chat_stream", Owner::local_chat, task, {app(), window(), arg("input", records::local_input()), channel()}, &commands::utility_local_chat_stream},
        {"utility_local_models", Owner::local_chat, task, {app(), arg("port", port())}, &commands::utility_local_models},
        {"utility_local_servers", Owner::local_chat, task, {app()}, &commands::utility_local_servers},
        // Screen capture and annotation
        {"capture_destination", Owner::capture, task, {app(), window(), arg("destination", records::destination()), arg("keys", optional(records::keys()))}, &commands::capture_destination},
        {"capture_dismiss", Owner::capture, task, {app(), window(), arg("name", text()), arg("keepOpen", optional(boolean()))}, &commands::capture_dismiss},
        {"capture_draft", Owner::capture, task, {app(), window(), arg("name", text())}, &commands::capture_draft},
        {"capture_edit", Owner::capture, task, {app(), window(), arg("name", text())}, &commands::capture_edit},
        {"capture_finish", Owner::capture, task, {app(), window(), raw_request()}, &commands::capture_finish},
        {"capture_folder", Owner::capture, task, {app(), window()}, &commands::capture_folder},
        {"capture_image", Owner::capture, task, {app(), window(), arg("name", text())}, &commands::capture_image},
        {"capture_open_folder", Owner::capture, main, {app(), window()}, &commands::capture_open_folder},
        {"capture_open_permissions", Owner::capture, task, {app(), window()}, &commands::capture_open_permissions},
        {"capture_permission_status", Owner::capture, main, {window()}, &commands::capture_permission_status},
        {"capture_recents", Owner::capture, task, {app(), window()}, &commands::capture_recents},
        {"capture_recognize_text", Owner::capture, task, {app(), window(), arg("name", text())}, &commands::capture_recognize_text},
        {"capture_reopen", Owner::capture, task, {app(), window()}, &commands::capture_reopen},
        {"capture_retry", Owner::capture, task, {app(), window(), arg("name", text())}, &commands::capture_retry},
        {"capture_reveal", Owner::capture, main, {app(), window()}, &commands::capture_reveal},
        {"capture_save_draft", Owner::capture, task, {app(), window(), arg("name", text()), arg("draft", text())}, &commands::capture_save_draft},
        {"capture_start", Owner::capture, main, {app(), window(), arg("mode", records::capture_mode()), arg("delay", small_count())}, &commands::capture_start},
        {"capture_status", Owner::capture, main, {app(), window()}, &commands::capture_status},
        {"capture_stop", Owner::capture, main, {app(), window()}, &commands::capture_stop},
        {"capture_thumbnail", Owner::capture, task, {app(), window(), arg("name", text())}, &commands::capture_thumbnail},
        // Launcher sources
        {"launcher_caffeinate", Owner::sources, main, {window(), state<utility::UtilityState>("UtilityState"), arg("input", records::caffeinate_request())}, &commands::launcher_caffeinate},
        {"launcher_change_learning", Owner::sources, main, {app(), arg("input", records::change_input())}, &commands::launcher_change_learning},
        {"launcher_learning", Owner::sources, main, {app()}, &commands::launcher_learning},
        {"launcher_open_slack_channel", Owner::sources, task, {window(), arg("teamId", text()), arg("id", text())}, &commands::launcher_open_slack_channel},
        {"launcher_processes", Owner::sources, task, {window(), arg("port", optional(nonzero_port()))}, &commands::launcher_processes},
        {"launcher_quit_process", Owner::sources, task, {window(), arg("input", records::quit_request())}, &commands::launcher_quit_process},
        {"launcher_record_command", Owner::sources, main, {app(), arg("input", records::open_command())}, &commands::launcher_record_command},
        {"launcher_slack_channels", Owner::sources, task, {window()}, &commands::launcher_slack_channels},
        {"launcher_undo_learning", Owner::sources, main, {app(), arg("input", records::undo_learning())}, &commands::launcher_undo_learning},
        {"utility_folder_suggestion_action", Owner::sources, task, {app(), window(), arg("input", records::folder_input())}, &commands::utility_folder_suggestion_action},
        {"utility_folder_suggestions", Owner::sources, task, {app(), window()}, &commands::utility_folder_suggestions},
        {"utility_folder_suggestions_set_enabled", Owner::sources, main, {app(), window(), arg("enabled", boolean())}, &commands::utility_folder_suggestions_set_enabled},
        {"utility_recent_action", Owner::sources, task, {app(), window(), arg("input", records::recent_input())}, &commands::utility_recent_action},
        {"utility_recent_items", Owner::sources, task, {app(), window()}, &commands::utility_recent_items},
        {"utility_save_snippet", Owner::sources, main, {window(), arg("id", text()), arg("name", text())}, &commands::utility_save_snippet},
        {"utility_snippet_action", Owner::sources, task, {window(), arg("id", text()), arg("action", records::snippet_action())}, &commands::utility_snippet_action},
        {"utility_snippets", Owner::sources, main, {window()}, &commands::utility_snippets},
        // Calendar and mail
        {"launcher_calendar", Owner::calendar_mail, task, {app(), window(), arg("org", text()), arg("range", records::calendar_window())}, &commands::launcher_calendar},
        {"launcher_calendar_connect", Owner::calendar_mail, task, {app(), window(), arg("org", text()), arg("account", optional(text())), arg("all", optional(boolean())), arg("contacts", optional(boolean()))}, &commands::launcher_calendar_connect},
        {"launcher_calendar_details", Owner::calendar_mail, task, {app(), window(), arg("org", optional(text())), arg("target", any()), arg("choices", optional(map()))}, &commands::launcher_calendar_details},
        {"launcher_calendar_disconnect", Owner::calendar_mail, task, {app(), window(), arg("org", text()), arg("account", optional(text()))}, &commands::launcher_calendar_disconnect},
        {"launcher_calendar_editing", Owner::calendar_mail, task, {app(), window(), arg("org", text()), arg("account", text()), arg("enabled", boolean())}, &commands::launcher_calendar_editing},
        {"launcher_calendar_manage_accounts", Owner::calendar_mail, task, {app(), window()}, &commands::launcher_calendar_manage_accounts},
        {"launcher_calendar_mutate", Owner::calendar_mail, task, {app(), window(), arg("org", optional(text())), arg("input", any())}, &commands::launcher_calendar_mutate},
        {"launcher_calendar_travel", Owner::calendar_mail, task, {app(), window(), arg("origin", text()), arg("destination", text()), arg("arriveBy", time()), arg("mode", records::travel_mode())}, &commands::launcher_calendar_travel},
        {"launcher_calendar_visibility", Owner::calendar_mail, task, {app(), window(), arg("org", text()), arg("update", any())}, &commands::launcher_calendar_visibility},
        {"launcher_mac_calendar", Owner::calendar_mail, task, {app(), window(), arg("requestAccess", boolean()), arg("choices", map())}, &commands::launcher_mac_calendar},
        {"launcher_mac_calendar_editing", Owner::calendar_mail, main, {app(), window(), arg("enabled", optional(boolean()))}, &commands::launcher_mac_calendar_editing},
        {"launcher_mac_calendar_settings", Owner::calendar_mail, main, {app(), window()}, &commands::launcher_mac_calendar_settings},
        {"launcher_mail", Owner::calendar_mail, task, {app(), window(), arg("input", records::mail_operation())}, &commands::launcher_mail},
        {"launcher_mail_settings", Owner::calendar_mail, task, {app(), window(), arg("workspaceId", text()), arg("mailbox", optional(text())), arg("linked", boolean())}, &commands::launcher_mail_settings},
    };
    std::sort(rows.begin(), rows.end(), [](const CommandSpec& a, const CommandSpec& b) { return a.name < b.name; });
    return rows;
}

}  // namespace

std::span<const CommandSpec> command_table() {
    static const std::vector<CommandSpec> table = build_table();
    return table;
}

const CommandSpec* find_command(std::string_view name) {
    auto table = command_table();
    auto it = std::lower_bound(table.begin(), table.end(), name,
                               [](const CommandSpec& row, std::string_view key) { return row.name < key; });
    return it != table.end() && it->name == name ? &*it : nullptr;
}

}  // namespace kova_desktop
