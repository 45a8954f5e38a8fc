#include "tools/typescript_contract.hpp"

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace kova_desktop::contract {
namespace {

using json::Schema;
using Kind = Schema::Kind;

// Names the module itself (or the bridge it imports from) already uses.
const std::set<std::string, std::less<>> kReservedNames = {"Channel", "CommandArgs", "CommandName", "RawBody"};

std::string string_literal(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

bool is_identifier(std::string_view name) {
    if (name.empty()) return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; };
    if (!letter(name.front())) return false;
    for (char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

std::string property_key(std::string_view name) { return is_identifier(name) ? std::string(name) : string_literal(name); }

// A rendered type and whether it is a union at its top level (then it needs
// parentheses as a list element).
struct Rendered {
    std::string text;
    bool is_union = false;
};

class Writer {
public:
    // With `name_types` false every type is written inline.
    explicit Writer(bool name_types) : name_types_(name_types) {}

    Rendered render(const json::SchemaRef& schema) {
        if (!schema) return {"unknown"};
        switch (schema->kind()) {
            case Kind::text:
                return {"string"};
            case Kind::boolean:
                return {"boolean"};
            case Kind::unsigned_int:
            case Kind::signed_int:
            case Kind::floating:
                return {"number"};
            case Kind::any:
                return {"unknown"};
            case Kind::map:
                return {"Record<string, " + render(schema->inner()).text + ">"};
            case Kind::list: {
                auto element = render(schema->inner());
                return {(element.is_union ? "(" + element.text + ")" : element.text) + "[]"};
            }
            case Kind::optional: {
                auto inner = render(schema->inner());
                return {inner.text + " | null", true};
            }
            case Kind::record:
                return named(schema->name(), {object(schema->members()), false});
            case Kind::tagged:
                return named(schema->name(), tagged(*schema));
            case Kind::word:
                return named(schema->name(), words(schema->words()));
        }
        return {"unknown"};
    }

    // Members whose type is optional may be left out (or sent as null).
    std::string object(const std::vector<json::Member>& members, std::vector<std::string> fields = {}) {
        for (const auto& member : members) {
            bool optional = member.type && member.type->is_optional();
            fields.push_back(property_key(member.name) + (optional ? "?: " : ": ") + render(member.type).text);
        }
        if (fields.empty()) return "Record<string, never>";
        std::string out = "{ ";
        for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? "; " : "") + fields[i];
        return out + " }";
    }

    const std::map<std::string, std::string>& named_types() const { return named_; }

private:
    Rendered tagged(const Schema& schema) {
        std::string out;
        for (const auto& variant : schema.variants()) {
            if (!out.empty()) out += " | ";
            out += object(variant.members, {property_key(schema.tag()) + ": " + string_literal(variant.name)});
        }
        return {out.empty() ? "never" : out, schema.variants().size() > 1};
    }

    static Rendered words(const std::vector<std::string>& values) {
        std::string out;
        for (const auto& value : values) out += (out.empty() ? "" : " | ") + string_literal(value);
        return {out.empty() ? "never" : out, values.size() > 1};
    }

    // A named shape becomes an exported type the front end can use by name;
    // two different shapes under one name (or a name the module needs for
    // itself) keep the later one inline rather than guess.
    Rendered named(const std::string& name, Rendered shape) {
        if (!name_types_ || !is_identifier(name) || kReservedNames.contains(name)) return shape;
        auto [it, added] = named_.try_emplace(name, shape.text);
        if (!added && it->second != shape.text) return shape;
        return {name};
    }

    bool name_types_;
    std::map<std::string, std::string> named_;
};

std::string arguments(Writer& writer, const CommandSpec& spec) {
    std::vector<json::Member> members;
    std::vector<std::string> channels;
    for (const auto& param : spec.params) {
        switch (param.kind) {
            case ParamKind::raw_request:
                // The body is the request's bytes; the bridge posts them as they are.
                return "RawBody";
            case ParamKind::channel:
                channels.push_back(property_key(param.key) + ": Channel<never>");
                break;
            case ParamKind::json:
                members.push_back({std::string(param.key), param.type});
                break;
        }
    }
    return writer.object(members, std::move(channels));
}

}  // namespace

std::string typescript_type(const json::SchemaRef& schema) {
    Writer writer(false);
    return writer.render(schema).text;
}

std::string typescript_module(std::span<const CommandSpec> table) {
    Writer writer(true);
    std::string commands;
    for (const auto& spec : table) commands += "  " + string_literal(spec.name) + ": " + arguments(writer, spec) + ";\n";

    std::string out =
        "// Generated by scripts/generate-contract from the core's command table\n"
        "// (src/tools/kova_contract.cpp); do not edit. A test fails while this file\n"
        "// and the table disagree.\n"
        "\n"
        "import type { Channel } from \"./bridge\";\n"
        "\n"
        "/** The request body of a command that reads raw bytes. */\n"
        "export type RawBody = ArrayBuffer | Uint8Array;\n";
    for (const auto& [name, shape] : writer.named_types()) out += "\nexport type " + name + " = " + shape + ";\n";
    out += "\n/** Each command's argument object, by command name. */\nexport interface CommandArgs {\n" + commands + "}\n";
    out += "\nexport type CommandName = keyof CommandArgs;\n";
    return out;
}

}  // namespace kova_desktop::contract
