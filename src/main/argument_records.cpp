/*
 * Builds the schemas that command arguments are checked against, one function per record, tagged
 * record or word set. Each function keeps its schema in a local static that is built on the first
 * call, so a function can call another from its own initialiser whatever the order of use:
 * chat_input() pulls in selected_skill() and desktop_target(), and each of those is built before
 * the schema that holds it. The language makes that first build happen once even when threads race
 * for it. Later calls hand back a copy of the same SchemaRef, so a schema must be treated as
 * shared and fixed.
 */
#include "main/argument_records.hpp"

namespace kova_desktop::records {
namespace {
using namespace json::types;
using json::Member;
using json::Variant;

// Builds a schema once and hands out the same one afterwards.
#define KOVA_RECORD(fn, ...)          \
    SchemaRef fn() {                  \
        static const SchemaRef s = __VA_ARGS__; \
        return s;                     \
    }
}  // namespace

// Member order is part of the contract, since a record may also arrive as a list: for crop, [10,
// 20, 300, 200] reads as x 10, y 20, width 300, height 200, so moving a member changes what such
// callers mean. Tagged schemas pick the variant by the named member, as in {"action": "start",
// "seconds": 60} for caffeinate_request, while mail_operation and destination use "kind". A member
// typed text() admits strings outside the expected words, so the body must check it, as with
// "side" and "vote" in arena_action. The travel words stand both in travel_mode and inside
// update_settings; change them together.
KOVA_RECORD(id_input, record("IdInput", {{"id", text()}}))
KOVA_RECORD(empty_input, record("EmptyInput", {}))
KOVA_RECORD(open_app, record("OpenApp", {{"path", text()}, {"alias", optional(text())}}))
KOVA_RECORD(open_url, record("OpenUrl", {{"url", text()}}))
KOVA_RECORD(copy_text, record("CopyText", {{"text", text()}}))
KOVA_RECORD(show_chat, record("ShowChat", {{"conversationId", optional(text())}}))
KOVA_RECORD(save_link, record("SaveLink", {{"name", text()}, {"target", text()}, {"id", optional(text())}}))
KOVA_RECORD(clipboard_filter, record("ClipboardFilter", {{"query", text()}, {"kind", text()}, {"limit", u64()}}))
// The action is checked by the body, which answers "Unknown clipboard action".
KOVA_RECORD(clipboard_action,
            record("ClipboardAction", {{"id", text()}, {"action", text()}, {"pinned", optional(boolean())}}))
KOVA_RECORD(shortcut_recording, record("ShortcutRecording", {{"id", optional(text())}, {"active", boolean()}}))
// Members in the order of the array form.
KOVA_RECORD(update_settings,
            record("UpdateSettings",
                   {{"calendarTravelMode", optional(word("TravelMode", {"walking", "transit", "driving"}))},
                    {"caffeinateIconStyle", optional(word("IconStyle", {"monochrome", "goldenChick", "fullColor"}))},
                    {"launcherEnabled", optional(boolean())},
                    {"appSort", optional(text())},
                    {"shortcuts", optional(map())},
                    {"capturePaused", optional(boolean())},
                    {"clipboardSetupPrompted", optional(boolean())},
                    {"launchAtLogin", optional(boolean())}}))
KOVA_RECORD(sample,
            record("Sample",
                   {{"flow", word("Flow", {"clipboard", "quicklinks", "launcher_root"})},
                    {"warm", boolean()},
                    {"outcome", word("Outcome", {"empty", "ready", "error", "abandoned"})},
                    {"elapsed_ms", u32()},
                    {"usable_ms", optional(u32())},
                    {"shell_ms", optional(u32())},
                    {"states", list(record("Transition", {{"state", word("ViewState", {"shell", "loading", "empty",
                                                                                       "ready", "error"})},
                                                          {"t_ms", u32()}}))},
                    {"shifts", list(record("Shift", {{"t_ms", u32()}, {"distance", u32()}}))},
                    {"requests",
                     list(record("Request", {{"operation", word("Operation", {"clipboard_list", "quicklinks_list",
                                                                              "folder_suggestions", "launcher_settings",
                                                                              "launcher_apps", "launcher_commands"})},
                                             {"start_ms", u32()},
                                             {"end_ms", optional(u32())},
                                             {"blocking", boolean()},
                                             {"repeat", boolean()}}))}}))
KOVA_RECORD(window_input,
            record("WindowInput", {{"action", word("WindowAction", {"toggle_fullscreen", "toggle_maximize"})}}))
KOVA_RECORD(selected_skill, record("SelectedSkill", {{"name", text()}, {"instructions", text()}}))
KOVA_RECORD(desktop_target, record("DesktopTarget", {{"id", text()}, {"app", text()}, {"title", text()}}))
KOVA_RECORD(chat_input, record("ChatInput", {{"requestId", text()},
                                             {"conversationId", optional(text())},
                                             {"accountId", text()},
                                             {"model", optional(text())},
                                             {"prompt", text()},
                                             {"skill", optional(selected_skill())},
                                             {"appContext", optional(text())},
                                             {"imageIds", optional(list(text()))},
                                             {"desktopTools", optional(list(desktop_target()))}}))
KOVA_RECORD(local_input, record("LocalInput", {{"requestId", text()},
                                               {"conversationId", optional(text())},
                                               {"prompt", text()},
                                               {"skill", optional(selected_skill())},
                                               {"desktopTools", optional(list(desktop_target()))},
                                               {"imageIds", optional(list(text()))},
                                               {"appContext", optional(any())},
                                               {"port", optional(port())},
                                               {"model", optional(text())}}))
KOVA_RECORD(cancel_input, record("CancelInput", {{"requestId", text()}}))
KOVA_RECORD(image_input, record("ImageInput", {{"data", text()}}))
KOVA_RECORD(widget_policy, record("WidgetPolicy", {{"embed", optional(any())},
                                                   {"resources", optional(any())},
                                                   {"connections", optional(any())}}))
KOVA_RECORD(grant, record("Grant", {{"server", text()}, {"authOrigins", optional(list(text()))}}))
KOVA_RECORD(fetch_input, record("FetchInput", {{"grant", grant()},
                                               {"url", text()},
                                               {"method", optional(text())},
                                               {"headers", optional(any())},
                                               {"body", optional(text())}}))
KOVA_RECORD(keys, record("Keys", {{"accessKey", text()}, {"secretKey", text()}}))
KOVA_RECORD(destination,
            tagged("Destination", "kind",
                   {Variant{"workspace", {{"id", text()}, {"name", text()}}},
                    Variant{"local", {}},
                    Variant{"s3", {{"bucket", text()}, {"region", text()}, {"endpoint", optional(text())}}}}))
KOVA_RECORD(crop, record("Crop", {{"x", number()}, {"y", number()}, {"width", number()}, {"height", number()}}))
KOVA_RECORD(quit_request, record("QuitRequest", {{"pid", u32()},
                                                 {"version", optional(any())},
                                                 {"force", optional(boolean())},
                                                 {"port", optional(nonzero_port())}}))
KOVA_RECORD(open_command, record("OpenCommand", {{"id", text()}, {"alias", optional(text())}}))
KOVA_RECORD(undo_learning, record("UndoLearning", {{"token", text()}}))
KOVA_RECORD(change_input, record("ChangeInput", {{"query", text()},
                                                 {"action", word("ChangeAction", {"forget", "allow"})},
                                                 {"revision", optional(u64())}}))
KOVA_RECORD(folder_input,
            record("FolderInput", {{"path", text()}, {"action", word("FolderAction", {"open", "pin", "hide"})}}))
KOVA_RECORD(recent_input,
            record("RecentInput", {{"path", text()}, {"action", word("RecentAction", {"open", "reveal", "pin"})}}))
KOVA_RECORD(calendar_window, record("CalendarWindow", {{"start", any()}, {"end", any()}, {"timeZone", optional(text())}}))
KOVA_RECORD(caffeinate_request,
            tagged("Request", "action",
                   {Variant{"status", {}}, Variant{"start", {{"seconds", u64()}}}, Variant{"stop", {}}}))
KOVA_RECORD(chat_queue_action,
            tagged("QueueAction", "action",
                   {Variant{"get", {}},
                    Variant{"add", {{"question", record("Question", {{"id", text()},
                                                                     {"text", text()},
                                                                     {"pdfContext", optional(text())}})}}},
                    Variant{"remove", {{"id", text()}}},
                    Variant{"steer", {{"id", text()}}}}))
KOVA_RECORD(arena_queue_action,
            tagged("QueueAction", "action", {Variant{"get", {}}, Variant{"add", {{"text", text()}}}, Variant{"remove", {}}}))
KOVA_RECORD(arena_action, tagged("ArenaAction", "action",
                                 {Variant{"get", {}},
                                  Variant{"cancel", {}},
                                  Variant{"recover", {}},
                                  Variant{"judgment", {}},
                                  Variant{"rejudge", {{"revision", u64()}}},
                                  Variant{"choose", {{"side", text()}}},
                                  Variant{"vote", {{"vote", text()}}}}))
KOVA_RECORD(rubric_action,
            tagged("RubricAction", "action",
                   {Variant{"get", {}},
                    Variant{"save", {{"revision", u64()}, {"criticism", text()}, {"arenaId", optional(text())}}}}))
KOVA_RECORD(mail_operation, tagged("Operation", "kind",
                                   {Variant{"cached", {}},
                                    Variant{"recent", {}},
                                    Variant{"warm", {}},
                                    Variant{"search", {{"accountId", optional(text())}, {"query", text()}}}}))

KOVA_RECORD(capture_mode, word("Mode", {"area", "window", "screen", "record"}))
KOVA_RECORD(travel_mode, word("TravelMode", {"walking", "transit", "driving"}))
KOVA_RECORD(snippet_action, word("SnippetAction", {"copy", "paste", "delete"}))

}  // namespace kova_desktop::records
