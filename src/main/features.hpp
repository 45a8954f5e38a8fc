#pragma once
// The commands of each feature, declared in the feature's own folder. The
// command table is their collection.

#include <vector>

#include "main/command_spec.hpp"

namespace kova_desktop::features {

// Application shell
std::vector<CommandSpec> shell();          // src/main/shell_commands.cpp
std::vector<CommandSpec> updates();        // src/updates/
std::vector<CommandSpec> downloads();      // src/downloads/
std::vector<CommandSpec> welcome();        // src/utility/welcome/

// Launcher core and local store
std::vector<CommandSpec> apps();           // src/utility/apps/
std::vector<CommandSpec> quicklinks();     // src/utility/quicklinks/
std::vector<CommandSpec> shortcuts();      // src/utility/shortcuts/
std::vector<CommandSpec> system_settings();  // src/utility/system_settings/
std::vector<CommandSpec> launcher_window();  // src/utility/launcher_window/
std::vector<CommandSpec> clipboard();      // src/utility/clipboard/
std::vector<CommandSpec> settings();       // src/utility/settings/
std::vector<CommandSpec> performance();    // src/utility/native_performance/

// Workspace session and sign-in
std::vector<CommandSpec> login();          // src/login/login_commands.cpp
std::vector<CommandSpec> session();        // src/login/session_commands.cpp

// Workspace AI chat
std::vector<CommandSpec> chat();           // src/utility/chat/
std::vector<CommandSpec> chat_queue();     // src/utility/chat_queue/
std::vector<CommandSpec> arena();          // src/utility/arena/
std::vector<CommandSpec> image_input();    // src/utility/image_input/
std::vector<CommandSpec> skills();         // src/utility/skills/
std::vector<CommandSpec> widgets();        // src/utility/widget/

// Assistant tools
std::vector<CommandSpec> desktop_tools();  // src/utility/desktop_tools/
std::vector<CommandSpec> mcp();            // src/utility/mcp/

// Local model chat
std::vector<CommandSpec> local_chat();     // src/utility/local_chat/

// Screen capture and annotation
std::vector<CommandSpec> capture();        // src/utility/capture/

// Launcher sources
std::vector<CommandSpec> caffeinate();     // src/utility/caffeinate/
std::vector<CommandSpec> learning();       // src/utility/learning/
std::vector<CommandSpec> slack();          // src/utility/slack/
std::vector<CommandSpec> processes();      // src/utility/processes/
std::vector<CommandSpec> folders();        // src/utility/folders/
std::vector<CommandSpec> recents();        // src/utility/recents/
std::vector<CommandSpec> snippets();       // src/utility/snippets/

// Calendar and mail
std::vector<CommandSpec> calendar();       // src/utility/calendar/
std::vector<CommandSpec> mail();           // src/utility/mail/

}  // namespace kova_desktop::features
