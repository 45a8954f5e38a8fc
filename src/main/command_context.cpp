/*
 * Reads single members out of a call's JSON arguments. The getters all rest on `arg`, which treats
 * a missing member, a null one and a payload that is no JSON object alike; the optional forms
 * report that as nullopt, while the plain ones fold it into an empty, false or zero value.
 */
#include "main/command_context.hpp"

namespace kova_desktop {
namespace {
// `json` answers by reference, so its null needs an object that outlives the call.
const Json kNull = nullptr;
}

const Json* CommandContext::arg(std::string_view key) const {
    const auto* payload = std::get_if<json::Payload>(&payload_);
    if (!payload || !payload->value.is_object()) return nullptr;
    auto it = payload->value.find(key);
    if (it == payload->value.end() || it->is_null()) return nullptr;
    return &*it;
}

std::string CommandContext::text(std::string_view key) const {
    const Json* v = arg(key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

std::optional<std::string> CommandContext::optional_text(std::string_view key) const {
    const Json* v = arg(key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

bool CommandContext::boolean(std::string_view key) const {
    const Json* v = arg(key);
    return v && v->is_boolean() && v->get<bool>();
}

std::optional<bool> CommandContext::optional_boolean(std::string_view key) const {
    const Json* v = arg(key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

std::int64_t CommandContext::integer(std::string_view key) const { return optional_integer(key).value_or(0); }

std::optional<std::int64_t> CommandContext::optional_integer(std::string_view key) const {
    const Json* v = arg(key);
    // No rounding: 3 is accepted, while 3.0 is stored as a float and gives nullopt.
    if (!v || !v->is_number_integer()) return std::nullopt;
    return v->get<std::int64_t>();
}

const Json& CommandContext::json(std::string_view key) const {
    const Json* v = arg(key);
    return v ? *v : kNull;
}

}  // namespace kova_desktop
