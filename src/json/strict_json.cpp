/*
 * Turns text into typed JSON through the shared document builder, in two ways that differ in what
 * a repeated key costs: one fails the document, the other returns the repeats by member for its
 * caller to judge. A comparison and a wording of values go with them, both led by the stored value
 * type.
 */
#include "json/strict_json.hpp"

#include <utility>

#include "json/document_builder.hpp"

namespace kova_desktop::json {

Result<Json> parse_strict(std::string_view text, std::size_t max_depth) {
    auto built = KOVA_TRY(build_document(text, RepeatRule::first_wins, max_depth));
    // The builder reports a repeat without failing, so the refusal has to happen here.
    if (built.first_repeat) return Error("duplicate field `" + *built.first_repeat + "`");
    return std::move(built.value);
}

Result<Payload> parse_payload(std::string_view text, std::size_t max_depth) {
    auto built = KOVA_TRY(build_document(text, RepeatRule::first_wins, max_depth));
    return Payload{std::move(built.value), std::move(built.repeats_by_member)};
}

bool typed_equal(const Json& a, const Json& b) {
    using T = Json::value_t;
    auto integral = [](T t) { return t == T::number_integer || t == T::number_unsigned; };
    // The library's own == calls 1 and 1.0 equal, so types are compared first. Signed and unsigned
    // integers pass together, since 5 may be stored as either.
    if (integral(a.type()) && integral(b.type())) return a == b;  // same integer, signed or not
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case T::array: {
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (!typed_equal(a[i], b[i])) return false;
            return true;
        }
        case T::object: {
            // With equal sizes, finding each key of a in b proves the key sets match, so b needs
            // no second pass.
            if (a.size() != b.size()) return false;
            for (auto it = a.begin(); it != a.end(); ++it) {
                auto other = b.find(it.key());
                if (other == b.end() || !typed_equal(it.value(), *other)) return false;
            }
            return true;
        }
        default:
            return a == b;
    }
}

std::string describe_unexpected(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case Json::value_t::number_unsigned:
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case Json::value_t::number_float: {
            std::string text = Json(value).dump();
            if (text.find_first_of(".eE") == std::string::npos) text += ".0";
            return "floating point `" + text + "`";
        }
        case Json::value_t::string:
            // The default error handler throws on bad UTF-8; this one writes a replacement
            // character. The dump brings its own quotes.
            return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

}  // namespace kova_desktop::json
