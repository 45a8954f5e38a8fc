#pragma once
// The argument records and words that commands take, with their members'
// types. A record arrives as an object (or as the list of its members'
// values, in order); a tagged record names its variant in a tag member.

#include "json/schema.hpp"

namespace kova_desktop::records {

using json::SchemaRef;

SchemaRef id_input();
SchemaRef empty_input();
SchemaRef open_app();
SchemaRef open_url();
SchemaRef copy_text();
SchemaRef show_chat();
SchemaRef save_link();
SchemaRef clipboard_filter();
SchemaRef clipboard_action();
SchemaRef shortcut_recording();
SchemaRef update_settings();
SchemaRef sample();
SchemaRef window_input();
SchemaRef selected_skill();
SchemaRef desktop_target();
SchemaRef chat_input();
SchemaRef local_input();
SchemaRef cancel_input();
SchemaRef image_input();
SchemaRef widget_policy();
SchemaRef grant();
SchemaRef fetch_input();
SchemaRef keys();
SchemaRef destination();
SchemaRef crop();
SchemaRef quit_request();
SchemaRef open_command();
SchemaRef undo_learning();
SchemaRef change_input();
SchemaRef folder_input();
SchemaRef recent_input();
SchemaRef calendar_window();
SchemaRef caffeinate_request();
SchemaRef chat_queue_action();
SchemaRef arena_queue_action();
SchemaRef arena_action();
SchemaRef rubric_action();
SchemaRef mail_operation();

// Words.
SchemaRef capture_mode();
SchemaRef travel_mode();
SchemaRef snippet_action();

}  // namespace kova_desktop::records
