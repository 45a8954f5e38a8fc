#pragma once
// Declaring a command in its feature's folder: one `command(...)` row names
// the command, where its body runs and the body; the body's argument struct
// says which keys it reads and their types. The dispatcher checks and decodes
// the arguments once, from an object or from the array form of a record, so
// a body only ever sees typed values.
//
//   struct CopyTextArgs { CopyText input; };
//   constexpr auto describe(json::Tag<CopyTextArgs>) {
//       return json::arguments<CopyTextArgs>(json::field("input", &CopyTextArgs::input));
//   }
//   CommandOutcome copy_text(CommandContext& call, const CopyTextArgs& args) { … }
//
//   command("utility_copy_text", Runs::task, &copy_text)

#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/typed.hpp"
#include "main/command_context.hpp"
#include "main/command_spec.hpp"

namespace kova_desktop {

struct CommandOptions {
    bool editor_allowed = false;  // annotation-editor windows may call it
    std::vector<StateNeed> states{};
};

template <class State>
StateNeed needs(std::string_view name) {
    return {&typeid(State), name};
}

namespace json {
// The top-level arguments of a command: one field per key.
template <class Args, class... Fields>
constexpr RecordDescription<Args, Fields...> arguments(Fields... fields) {
    return {"", std::tuple<Fields...>(fields...)};
}
}  // namespace json

namespace command_detail {

template <class F>
ParamSpec param_for(const F& field) {
    using M = typename F::Type;
    if constexpr (std::is_same_v<M, Channel>)
        return {ParamKind::channel, field.key, nullptr};
    else if constexpr (std::is_same_v<M, RawRequest>)
        return {ParamKind::raw_request, {}, nullptr};
    else
        return {ParamKind::json, field.key, field.schema()};
}

template <class Args>
std::vector<ParamSpec> params_of() {
    std::vector<ParamSpec> out;
    std::apply([&](const auto&... f) { (out.push_back(param_for(f)), ...); }, describe(json::Tag<Args>{}).fields);
    return out;
}

template <class Args, class F>
void assign_argument(Args& args, const F& field, CommandContext& call, const CommandPayload& payload) {
    using M = typename F::Type;
    if constexpr (std::is_same_v<M, Channel>) {
        args.*(field.member) = call.channel();
    } else if constexpr (std::is_same_v<M, RawRequest>) {
        if (const auto* raw = std::get_if<RawRequest>(&payload))
            args.*(field.member) = *raw;
        else
            args.*(field.member) = RawRequest{{}, call.request_headers(), true};
    } else {
        const auto& value = std::get<json::Payload>(payload).value;
        if (!value.is_object()) return;
        if (auto it = value.find(field.key); it != value.end()) args.*(field.member) = json::convert<M>(*it);
    }
}

// Arguments already passed the checks of `params_of<Args>()`.
template <class Args>
Args arguments_of(CommandContext& call, const CommandPayload& payload) {
    Args args{};
    std::apply([&](const auto&... f) { (assign_argument(args, f, call, payload), ...); }, describe(json::Tag<Args>{}).fields);
    return args;
}

}  // namespace command_detail

template <class Args>
CommandSpec command(std::string_view name, Runs runs, CommandOutcome (*body)(CommandContext&, const Args&),
                    CommandOptions options = {}) {
    return CommandSpec{name, runs, options.editor_allowed, std::move(options.states), command_detail::params_of<Args>(),
                       [body](CommandContext& call, const CommandPayload& payload) {
                           return body(call, command_detail::arguments_of<Args>(call, payload));
                       }};
}

inline CommandSpec command(std::string_view name, Runs runs, CommandOutcome (*body)(CommandContext&),
                           CommandOptions options = {}) {
    return CommandSpec{name, runs, options.editor_allowed, std::move(options.states), {},
                       [body](CommandContext& call, const CommandPayload&) { return body(call); }};
}

// Parameters of a command whose feature has not landed: their checks run, and
// the body answers that the feature is not available yet.
ParamSpec argument(std::string_view key, json::SchemaRef type);
ParamSpec channel_argument();
ParamSpec raw_request_argument();

CommandSpec not_available(std::string_view name, Runs runs, std::vector<ParamSpec> params, std::string_view sentence,
                          CommandOptions options = {});
// For the commands whose errors are objects {…, message}.
CommandSpec not_available_object(std::string_view name, Runs runs, std::vector<ParamSpec> params, Json error,
                                 CommandOptions options = {});

}  // namespace kova_desktop
