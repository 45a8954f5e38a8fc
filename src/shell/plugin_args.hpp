#pragma once
// Typed reading of a shell service's arguments. Every parameter a service
// declares is checked against its type before the service body runs, and a
// failed check answers in the command reader's words ("invalid args `x` for
// command `monitor_from_point`: invalid type: string \"a\", expected f64"),
// so nothing a page sends reaches a body that could misread it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "json/schema.hpp"
#include "json/strict_json.hpp"

namespace kova_desktop::shell {

struct PluginParam {
    enum class Kind { value, channel };

    std::string key;
    json::SchemaRef type;  // types::optional(...) for a parameter that may be absent
    Kind kind = Kind::value;

    static PluginParam channel(std::string key) { return {std::move(key), json::types::text(), Kind::channel}; }
    static PluginParam optional_channel(std::string key) {
        return {std::move(key), json::types::optional(json::types::text()), Kind::channel};
    }
};

class PluginArgs {
public:
    // payload: the call's JSON arguments, or nullptr when the body was raw bytes.
    static Result<PluginArgs> read(std::string_view command, const std::vector<PluginParam>& params,
                                   const json::Payload* payload);

    // Checked values of declared parameters; an optional one that is absent
    // (or null) reads as the empty value.
    bool has(std::string_view key) const;
    const json::Json& value(std::string_view key) const;
    std::string text(std::string_view key) const;
    std::optional<std::string> optional_text(std::string_view key) const;
    double number(std::string_view key) const;
    std::uint64_t unsigned_int(std::string_view key) const;
    std::vector<std::string> texts(std::string_view key) const;
    std::vector<std::uint8_t> bytes(std::string_view key) const;
    // The id of a channel parameter ("__CHANNEL__:7" gives 7).
    std::uint64_t channel(std::string_view key) const;

private:
    std::map<std::string, json::Json, std::less<>> values_;
    std::map<std::string, std::uint64_t, std::less<>> channels_;
};

}  // namespace kova_desktop::shell
