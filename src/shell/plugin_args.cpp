/*
 * Checks a call's JSON arguments against the parameters a service declares and keeps the ones that
 * pass. The read walks the declarations in order and stops at the first failure, so a caller gets
 * either a full set of checked values or one error. Values go into one map and parsed channel ids
 * into a second, both keyed by parameter name. The getters look only at those maps and fall back
 * to an empty value, so a service body may read an optional parameter without testing for it
 * first. Payload keys that no parameter declares are not looked at.
 */
#include "shell/plugin_args.hpp"

#include <charconv>

namespace kova_desktop::shell {
namespace {

constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

Error argument_error(std::string_view key, std::string_view command, std::string_view reason) {
    std::string out = "invalid args `";
    out.append(key).append("` for command `").append(command).append("`: ").append(reason);
    return Error(std::move(out));
}

// The text after the prefix must be a whole decimal number that fits 64 bits: "__CHANNEL__:7"
// gives 7, while "__CHANNEL__:", "__CHANNEL__:7x" and "__CHANNEL__:-1" give nothing.
std::optional<std::uint64_t> channel_id(const std::string& text) {
    if (text.size() <= kChannelPrefix.size() || text.compare(0, kChannelPrefix.size(), kChannelPrefix) != 0)
        return std::nullopt;
    std::uint64_t id = 0;
    const char* first = text.data() + kChannelPrefix.size();
    const char* last = text.data() + text.size();
    auto [end, ec] = std::from_chars(first, last, id);
    // from_chars stops at the first non-digit without an error, so comparing the end is what
    // rejects "7x"; overflow arrives through ec.
    if (ec != std::errc() || end != last) return std::nullopt;
    return id;
}

// value() hands out a reference, so a missing key needs a null that outlives the call.
const json::Json& null_value() {
    static const json::Json null;
    return null;
}

}  // namespace

Result<PluginArgs> PluginArgs::read(std::string_view command, const std::vector<PluginParam>& params,
                                    const json::Payload* payload) {
    PluginArgs args;
    for (const auto& param : params) {
        const bool optional = param.type->is_optional();
        // A bytes body has no keys: optional parameters count as absent and the first required one
        // fails.
        if (!payload) {
            if (optional) continue;
            return argument_error(param.key, command,
                                  "command " + std::string(command) + " expected a value for key " + param.key +
                                      " but the IPC call used a bytes payload");
        }
        // Stays null for a payload that is not an object too, so an array reads like an absent
        // key.
        const json::Json* member = nullptr;
        if (payload->value.is_object()) {
            auto it = payload->value.find(param.key);
            if (it != payload->value.end()) member = &*it;
        }
        if (!member) {
            if (optional) continue;
            return argument_error(param.key, command,
                                  "command " + std::string(command) + " missing required key " + param.key);
        }
        if (auto dup = payload->duplicates.find(param.key); dup != payload->duplicates.end())
            return argument_error(param.key, command, "duplicate field `" + dup->second + "`");
        if (auto checked = param.type->check(*member); !checked)
            return argument_error(param.key, command, checked.error().message);
        // The channel factories declare text, so a non-null member that passed the check can be
        // read as a string.
        if (param.kind == PluginParam::Kind::channel && !member->is_null()) {
            auto id = channel_id(member->get<std::string>());
            if (!id)
                return Error("invalid channel value `" + member->get<std::string>() +
                             "`, expected a string in the `" + std::string(kChannelPrefix) + "ID` format");
            args.channels_[param.key] = *id;
        }
        // An explicit null is dropped here, so has() answers the same for null and for absent. A
        // channel's text is kept as well as its id.
        if (!member->is_null()) args.values_[param.key] = *member;
    }
    return args;
}

bool PluginArgs::has(std::string_view key) const { return values_.find(key) != values_.end(); }

const json::Json& PluginArgs::value(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? null_value() : it->second;
}

std::string PluginArgs::text(std::string_view key) const {
    const auto& v = value(key);
    return v.is_string() ? v.get<std::string>() : std::string();
}

// Unlike text(), this tells an empty string from an absent one.
std::optional<std::string> PluginArgs::optional_text(std::string_view key) const {
    const auto& v = value(key);
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

double PluginArgs::number(std::string_view key) const {
    const auto& v = value(key);
    return v.is_number() ? v.get<double>() : 0.0;
}

// A negative or fractional number reads as 0, not as a converted value.
std::uint64_t PluginArgs::unsigned_int(std::string_view key) const {
    const auto& v = value(key);
    return v.is_number_unsigned() ? v.get<std::uint64_t>() : 0;
}

// Iterating JSON null yields nothing, so an absent key gives an empty list.
std::vector<std::string> PluginArgs::texts(std::string_view key) const {
    std::vector<std::string> out;
    for (const auto& element : value(key))
        if (element.is_string()) out.push_back(element.get<std::string>());
    return out;
}

std::vector<std::uint8_t> PluginArgs::bytes(std::string_view key) const {
    std::vector<std::uint8_t> out;
    const auto& v = value(key);
    if (!v.is_array()) return out;
    out.reserve(v.size());
    // The cast keeps the low eight bits (300 would become 44), so the declared element type has to
    // hold the range.
    for (const auto& element : v)
        if (element.is_number_unsigned()) out.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
    return out;
}

// 0 is also an id that parses, so use has() to learn whether a channel was given.
std::uint64_t PluginArgs::channel(std::string_view key) const {
    auto it = channels_.find(key);
    return it == channels_.end() ? 0 : it->second;
}

}  // namespace kova_desktop::shell
