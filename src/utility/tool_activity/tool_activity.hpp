#pragma once
// The stored progress of desktop tool calls and their window pictures
// (appshots). The latest report of each call is a row of chat_tool_activity;
// its JPEG lies in the `appshots` folder beside utilities.sqlite, named after
// the call, and stays on this machine: rows and events name the file, never
// carry its bytes.

#include <filesystem>
#include <string>
#include <unordered_set>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"
#include "main/app.hpp"
#include "utility/store/sqlite.hpp"

namespace kova_desktop::utility::tool_activity {

using Json = nlohmann::json;

// Lowercase hex SHA-256 of conversation, NUL, request, NUL, call, then ".jpg".
std::string appshot_file_name(const std::string& conversation, const std::string& request, const std::string& call);

// 64 hexadecimal digits (either case) and ".jpg".
bool is_appshot_name(const std::string& name);

// Stores the event's activity (and its appshot, given as a JPEG data URL) and
// answers the event to show: the activity's "image" becomes the stored
// file's absolute path, or is absent.
Result<Json> record_tool_activity(App& app, const std::string& conversation, const std::string& request,
                                  const Json& event);

// Adds "activities" to the assistant messages of a conversation. The caller
// holds the store lock; `running` are the request ids registered now.
Result<Json> attach_tool_activity(store::Connection& db, const std::filesystem::path& appshots, Json conversation,
                                  const std::unordered_set<std::string>& running);

// Keeps at most the 600 newest appshots, none older than 30 days.
Status prune_appshots(store::Connection& db, const std::filesystem::path& appshots);

// At start-up: prunes, then removes appshot files that no row names.
Status sweep_appshots(store::Connection& db, const std::filesystem::path& appshots);

}  // namespace kova_desktop::utility::tool_activity
