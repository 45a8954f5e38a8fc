#pragma once
// The road of an application command: the gate refuses what annotation
// editors may not call, the dispatcher finds the command, decodes its
// arguments in order, runs the body on the main thread or as a task, and
// answers.

#include <string_view>

#include "main/app.hpp"
#include "main/command_call.hpp"

namespace kova_desktop {

inline constexpr std::string_view kEditorRefusal = "Unavailable in the screenshot editor.";

// True for annotation-editor windows: labels of at least 11 bytes that begin
// with "screenshot-".
bool is_editor_window(std::string_view label);
bool editor_may_call(std::string_view command);

// Answers the call itself (refusal) or hands it to the dispatcher; returns
// whether the call was handled.
bool command_gate(App& app, CommandCall& call);

// False only for an unknown name; then the call is not answered.
bool command_dispatcher(App& app, CommandCall& call);

// The shell's answer to an unhandled name.
std::string not_found_text(std::string_view name);
std::string not_allowed_text(std::string_view name);
// What a caller hears when a body fails in a way it did not foresee.
std::string failed_text(std::string_view name);

// Checks the call's arguments against `spec`, runs its body and answers; the
// dispatcher's last step, also for tests of a single row.
struct CommandSpec;
void run_command(App& app, const CommandSpec& spec, CommandCall& call);

// The gate, plus the not-found answer: what the shell runs for every call
// from the application's own pages.
void handle_command(App& app, CommandCall call);

// Hands the call to `handle_command` and runs main-thread work until it is
// answered; for callers that own the main thread without a window system
// (the headless runner, tests, benchmarks). A responder already set on the
// call hears the answer too.
CommandOutcome call_and_wait(App& app, CommandCall call);

}  // namespace kova_desktop
