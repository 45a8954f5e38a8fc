#pragma once
// The system message that opens every local model conversation: what the
// chat windows can show inline (diagrams, charts, illustrations, widgets,
// forms, app calls and PDF page links) and how to ask for each.

#include <string>

namespace kova_desktop::utility::local_chat {

// The content of the system message: the visuals text, a blank line, the
// interactive replies text.
const std::string& local_system_prompt();

}  // namespace kova_desktop::utility::local_chat
