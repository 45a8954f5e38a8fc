/*
 * Builds parameter specs by hand, and command specs whose body answers a fixed error. The specs
 * carry the same fields as those made by the command() templates, so the declared parameters are
 * there to be checked before the error is given.
 */
#include "main/command.hpp"

namespace kova_desktop {

ParamSpec argument(std::string_view key, json::SchemaRef type) { return {ParamKind::json, key, std::move(type)}; }
// The key is fixed here, whereas param_for takes it from the field of the argument struct.
ParamSpec channel_argument() { return {ParamKind::channel, "onEvent", nullptr}; }
// Has no key and no schema, matching what param_for builds for a RawRequest field.
ParamSpec raw_request_argument() { return {ParamKind::raw_request, {}, nullptr}; }

CommandSpec not_available(std::string_view name, Runs runs, std::vector<ParamSpec> params, std::string_view sentence,
                          CommandOptions options) {
    // The lambda owns a std::string copy, because the view passed in may point at text that is
    // gone by the time the command is called.
    return CommandSpec{name, runs, options.editor_allowed, std::move(options.states), std::move(params),
                       [text = std::string(sentence)](CommandContext&, const CommandPayload&) -> CommandOutcome {
                           return CommandError::sentence(text);
                       }};
}

CommandSpec not_available_object(std::string_view name, Runs runs, std::vector<ParamSpec> params, Json error,
                                 CommandOptions options) {
    return CommandSpec{name, runs, options.editor_allowed, std::move(options.states), std::move(params),
                       [error = std::move(error)](CommandContext&, const CommandPayload&) -> CommandOutcome {
                           // The captured value is const inside the lambda, so it stays intact and
                           // each call answers the same object.
                           return CommandError::object(error);
                       }};
}

}  // namespace kova_desktop
