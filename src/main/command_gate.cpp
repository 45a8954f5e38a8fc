#include "main/command_gate.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <mutex>
#include <optional>

#include "main/command_context.hpp"
#include "main/command_spec.hpp"

namespace kova_desktop {
namespace {

constexpr std::string_view kEditorPrefix = "screenshot-";
constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

constexpr std::array<std::string_view, 10> kEditorCommands = {
    "capture_edit",    "capture_image",   "capture_draft",   "capture_retry",      "capture_status",
    "capture_finish",  "capture_recents", "capture_dismiss", "capture_save_draft", "utility_settings",
};

std::string argument_text(std::string_view key, std::string_view command, std::string_view reason) {
    std::string out = "invalid args `";
    out.append(key).append("` for command `").append(command).append("`: ").append(reason);
    return out;
}

// Decodes one parameter; answers the call's error text on failure.
Status decode_param(App& app, const CommandSpec& spec, const ParamSpec& param, const CommandCall& call,
                    CommandContext& context) {
    switch (param.kind) {
        case ParamKind::app:
        case ParamKind::window:
            return {};
        case ParamKind::state: {
            if (!app.states().find_by_type(*param.state))
                return Error("state not managed for field `state` on command `" + std::string(spec.name) +
                             "`. You must call `.manage()` before using this command");
            return {};
        }
        case ParamKind::raw_request:
            return {};
        case ParamKind::json:
        case ParamKind::channel:
            break;
    }

    const auto* payload = std::get_if<json::Payload>(&call.payload);
    if (!payload) {
        return Error(argument_text(param.key, spec.name,
                                   "command " + std::string(spec.name) + " expected a value for key " +
                                       std::string(param.key) + " but the IPC call used a bytes payload"));
    }
    const Json* member = nullptr;
    if (payload->value.is_object()) {
        auto it = payload->value.find(param.key);
        if (it != payload->value.end()) member = &*it;
    }
    const bool optional = param.kind == ParamKind::json && param.type->is_optional();
    if (!member) {
        if (optional) return {};
        return Error(argument_text(param.key, spec.name,
                                   "command " + std::string(spec.name) + " missing required key " + std::string(param.key)));
    }
    if (auto dup = payload->duplicates.find(param.key); dup != payload->duplicates.end())
        return Error(argument_text(param.key, spec.name, "duplicate field `" + dup->second + "`"));

    if (param.kind == ParamKind::channel) {
        if (!member->is_string())
            return Error(argument_text(param.key, spec.name,
                                       "invalid type: " + json::describe_unexpected(*member) + ", expected a string"));
        const auto& text = member->get_ref<const std::string&>();
        std::uint64_t id = 0;
        bool valid = text.size() > kChannelPrefix.size() && text.compare(0, kChannelPrefix.size(), kChannelPrefix) == 0;
        if (valid) {
            const char* first = text.data() + kChannelPrefix.size();
            const char* last = text.data() + text.size();
            auto [end, ec] = std::from_chars(first, last, id);
            valid = ec == std::errc() && end == last;
        }
        if (!valid)
            return Error("invalid channel value `" + text + "`, expected a string in the `" + std::string(kChannelPrefix) +
                         "ID` format");
        context.bind_channel(Channel(&app.events(), call.window_label, id));
        return {};
    }

    if (auto checked = param.type->check(*member); !checked)
        return Error(argument_text(param.key, spec.name, checked.error().message));
    return {};
}

// Decodes in declaration order, runs the body and answers the call.
void run_command(App& app, const CommandSpec& spec, CommandCall& call) {
    CommandContext context(app, call.window_label, call.payload);
    for (const auto& param : spec.params) {
        if (auto decoded = decode_param(app, spec, param, call, context); !decoded) {
            call.respond(CommandError::sentence(std::move(decoded).error().message));
            return;
        }
    }
    CommandOutcome outcome;
    try {
        outcome = spec.body(context);
    } catch (const std::exception& e) {
        outcome = CommandError::sentence(e.what());
    }
    call.respond(std::move(outcome));
}

}  // namespace

bool is_editor_window(std::string_view label) {
    return label.size() >= kEditorPrefix.size() && label.substr(0, kEditorPrefix.size()) == kEditorPrefix;
}

bool editor_may_call(std::string_view command) {
    return std::find(kEditorCommands.begin(), kEditorCommands.end(), command) != kEditorCommands.end();
}

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }
std::string not_allowed_text(std::string_view name) { return "Command " + std::string(name) + " not allowed by ACL"; }

bool command_gate(App& app, CommandCall& call) {
    if (is_editor_window(call.window_label) && !editor_may_call(call.name)) {
        call.respond(CommandError::sentence(std::string(kEditorRefusal)));
        return true;
    }
    return command_dispatcher(app, call);
}

bool command_dispatcher(App& app, CommandCall& call) {
    const CommandSpec* spec = find_command(call.name);
    if (!spec) return false;
    if (spec->runs == Runs::main) {
        run_command(app, *spec, call);
        return true;
    }
    // Nearly every asynchronous body does blocking work (the store, the
    // network, the keyring, child processes), so the whole call runs on the
    // blocking pool; decoding failures arrive there too, after we return.
    auto owned = std::make_shared<CommandCall>(std::move(call));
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
    auto answer = std::make_shared<Answer>();
    auto& queue = app.runtime().main();
    call.respond = [answer, &queue, observer = std::move(call.respond)](CommandOutcome outcome) {
        if (observer) observer(outcome);
        {
            std::lock_guard lock(answer->mutex);
            answer->outcome = std::move(outcome);
        }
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
