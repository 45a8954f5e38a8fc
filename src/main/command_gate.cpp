/*
 * Carries a call from arrival to its answer. `handle_command` asks the gate, the gate asks the
 * dispatcher, and a false coming back means that nobody has answered yet, so the not-found text
 * goes out there. `run_command` does the rest on whichever thread the dispatcher chose: states,
 * then arguments, then the body, with the first failure becoming the answer. `call_and_wait` wraps
 * the same road for a caller that needs the outcome as a return value.
 */
#include "main/command_gate.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#include "main/command_context.hpp"
#include "main/command_spec.hpp"

namespace kova_desktop {
namespace {

constexpr std::string_view kEditorPrefix = "screenshot-";
constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

std::string argument_text(std::string_view key, std::string_view command, std::string_view reason) {
    std::string out = "invalid args `";
    out.append(key).append("` for command `").append(command).append("`: ").append(reason);
    return out;
}

// Must pass before the body runs, because `CommandContext::state` dereferences its lookup without
// a test.
Status check_states(App& app, const CommandSpec& spec) {
    for (const auto& need : spec.states) {
        if (!app.states().find_by_type(*need.type))
            return Error("state not managed for field `state` on command `" + std::string(spec.name) +
                         "`. You must call `.manage()` before using this command");
    }
    return {};
}

// Checks one parameter; answers the call's error text on failure.
Status decode_param(App& app, const CommandSpec& spec, const ParamSpec& param, const CommandCall& call,
                    CommandContext& context) {
    if (param.kind == ParamKind::raw_request) return {};
    const auto* payload = std::get_if<json::Payload>(&call.payload);
    if (!payload) {
        return Error(argument_text(param.key, spec.name,
                                   "command " + std::string(spec.name) + " expected a value for key " +
                                       std::string(param.key) + " but the IPC call used a bytes payload"));
    }
    const Json* member = nullptr;
    // A payload that is not an object counts as one without members: optional parameters pass and
    // required ones report a missing key.
    if (payload->value.is_object()) {
        auto it = payload->value.find(param.key);
        if (it != payload->value.end()) member = &*it;
    }
    // The kind is tested first so that `type` is read for json parameters only; a channel is
    // therefore always required.
    const bool optional = param.kind == ParamKind::json && param.type->is_optional();
    if (!member) {
        if (optional) return {};
        return Error(argument_text(param.key, spec.name,
                                   "command " + std::string(spec.name) + " missing required key " + std::string(param.key)));
    }
    // Looked up per declared parameter, so a repeated key that the command does not declare raises
    // no error here.
    if (auto dup = payload->duplicates.find(param.key); dup != payload->duplicates.end())
        return Error(argument_text(param.key, spec.name, "duplicate field `" + dup->second + "`"));

    if (param.kind == ParamKind::channel) {
        if (!member->is_string())
            return Error(argument_text(param.key, spec.name,
                                       "invalid type: " + json::describe_unexpected(*member) + ", expected a string"));
        const auto& text = member->get_ref<const std::string&>();
        std::uint64_t id = 0;
        // The strict size test demands something after the 12-byte prefix: "__CHANNEL__:7" goes on
        // to the number, the bare prefix is refused.
        bool valid = text.size() > kChannelPrefix.size() && text.compare(0, kChannelPrefix.size(), kChannelPrefix) == 0;
        if (valid) {
            const char* first = text.data() + kChannelPrefix.size();
            const char* last = text.data() + text.size();
            auto [end, ec] = std::from_chars(first, last, id);
            // `from_chars` stops at the first non-digit, so "7x" parses 7 but leaves `end` short
            // of `last` and fails; an id beyond 64 bits fails through `ec`.
            valid = ec == std::errc() && end == last;
        }
        if (!valid)
            return Error("invalid channel value `" + text + "`, expected a string in the `" + std::string(kChannelPrefix) +
                         "ID` format");
        // The channel takes the calling window's label, so its messages go back to the page that
        // made the call. A context holds one channel; binding again replaces it.
        context.bind_channel(Channel(&app.events(), call.window_label, id));
        return {};
    }

    if (auto checked = param.type->check(*member); !checked)
        return Error(argument_text(param.key, spec.name, checked.error().message));
    return {};
}

// Checks in declaration order, runs the body and answers the call. A body
// that throws is a fault of ours: the caller hears one plain sentence and the
// detail goes to the log, never into the answer.
}  // namespace

void run_command(App& app, const CommandSpec& spec, CommandCall& call) {
    CommandContext context(app, call.window_label);
    context.set_request_headers(call.headers);
    // A missing state is reported even when the arguments are wrong too.
    if (auto states = check_states(app, spec); !states) {
        call.respond(CommandError::sentence(std::move(states).error().message));
        return;
    }
    for (const auto& param : spec.params) {
        if (auto decoded = decode_param(app, spec, param, call, context); !decoded) {
            call.respond(CommandError::sentence(std::move(decoded).error().message));
            return;
        }
    }
    CommandOutcome outcome;
    // Only the body is inside the try. The answer is sent after it, so a throwing responder cannot
    // lead to a second answer.
    try {
        outcome = spec.run(context, call.payload);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kova: command %.*s failed: %s\n", static_cast<int>(spec.name.size()), spec.name.data(),
                     e.what());
        outcome = CommandError::sentence(failed_text(spec.name));
    }
    call.respond(std::move(outcome));
}


bool is_editor_window(std::string_view label) {
    return label.size() >= kEditorPrefix.size() && label.substr(0, kEditorPrefix.size()) == kEditorPrefix;
}

bool editor_may_call(std::string_view command) {
    // An unknown name counts as not allowed, so an editor window asking for one hears the refusal
    // and not the not-found text.
    const CommandSpec* spec = find_command(command);
    return spec && spec->editor_allowed;
}

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }
std::string not_allowed_text(std::string_view name) { return "Command " + std::string(name) + " not allowed by ACL"; }
std::string failed_text(std::string_view name) { return "Command " + std::string(name) + " failed unexpectedly"; }

bool command_gate(App& app, CommandCall& call) {
    if (is_editor_window(call.window_label) && !editor_may_call(call.name)) {
        call.respond(CommandError::sentence(std::string(kEditorRefusal)));
        // True because the call has its answer; false would make `handle_command` answer it again.
        return true;
    }
    return command_dispatcher(app, call);
}

bool command_dispatcher(App& app, CommandCall& call) {
    const CommandSpec* spec = find_command(call.name);
    // The call is left untouched here, since `handle_command` still needs its name and responder.
    if (!spec) return false;
    if (spec->runs == Runs::main) {
        run_command(app, *spec, call);
        return true;
    }
    // Nearly every asynchronous body does blocking work (the store, the
    // network, the keyring, child processes), so the whole call runs on the
    // blocking pool; decoding failures arrive there too, after we return.
    auto owned = std::make_shared<CommandCall>(std::move(call));
    // `spec` points into the static command table and stays valid after this returns; `app` is
    // held by reference and must outlive the task.
    app.runtime().blocking().spawn([&app, spec, owned] { run_command(app, *spec, *owned); });
    return true;
}

void handle_command(App& app, CommandCall call) {
    if (!command_gate(app, call)) call.respond(CommandError::sentence(not_found_text(call.name)));
}

CommandOutcome call_and_wait(App& app, CommandCall call) {
    struct Answer {
        std::mutex mutex;
        std::optional<CommandOutcome> outcome;
    };
    // Shared with the responder, which may still be unlocking or waking the queue on a pool thread
    // when this function has already returned.
    auto answer = std::make_shared<Answer>();
    auto& queue = app.runtime().main();
    call.respond = [answer, &queue, observer = std::move(call.respond)](CommandOutcome outcome) {
        // The observer runs before the outcome is moved away and before the waiter can see it, so
        // it has finished by the time the caller gets its result.
        if (observer) observer(outcome);
        {
            std::lock_guard lock(answer->mutex);
            answer->outcome = std::move(outcome);
        }
        // Wakes only after the outcome is stored and the lock released, so a waiter that looks
        // again finds the answer.
        queue.wake();
    };
    handle_command(app, std::move(call));
    queue.run_until([&] {
        std::lock_guard lock(answer->mutex);
        return answer->outcome.has_value();
    });
    std::lock_guard lock(answer->mutex);
    return std::move(*answer->outcome);
}

}  // namespace kova_desktop
