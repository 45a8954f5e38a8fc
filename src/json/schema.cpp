/*
 * Checks a JSON value against a tree of Schema nodes and words the error when it does not fit.
 * Each factory method fills in a node of one kind; check() switches on that kind and descends
 * through inner_, members_ or variants_. KOVA_TRY hands the first failure straight up, so one call
 * reports one error, and the value is never changed. The functions in types give ready-made nodes,
 * shared where they take no parameters.
 */
#include "json/schema.hpp"

#include <limits>
#include <set>

namespace kova_desktop::json {
namespace {

// For a value of the wrong JSON kind, while invalid_value is for a number of the right kind
// outside its range: for port(), the string "80" gets the first and 70000 the second.
Error invalid_type(const Json& found, const std::string& expected) {
    return Error("invalid type: " + describe_unexpected(found) + ", expected " + expected);
}

Error invalid_value(const Json& found, const std::string& expected) {
    return Error("invalid value: " + describe_unexpected(found) + ", expected " + expected);
}

std::shared_ptr<Schema> make() { return std::make_shared<Schema>(); }

}  // namespace

// Two names are joined by "or"; three or more become a list such as one of `a`, `b`, `c`, in the
// order given.
std::string one_of(const std::vector<std::string>& names) {
    if (names.empty()) return "there are no variants";
    if (names.size() == 1) return "`" + names[0] + "`";
    if (names.size() == 2) return "`" + names[0] + "` or `" + names[1] + "`";
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += "`" + names[i] + "`";
    }
    return out;
}

std::string Schema::expected() const {
    switch (kind_) {
        case Kind::text: return "a string";
        case Kind::boolean: return "a boolean";
        // The name given to the factory is the wording the user sees, such as "a nonzero u16".
        case Kind::unsigned_int: return name_;
        case Kind::signed_int: return "i64";
        case Kind::floating: return "f64";
        case Kind::any: return "any valid JSON value";
        case Kind::map: return "a map";
        case Kind::list: return "a sequence";
        case Kind::record: return "struct " + name_;
        case Kind::tagged: return "internally tagged enum " + name_;
        case Kind::word: return "enum " + name_;
        // An optional answers for its inner type, so the message for a wrong value does not
        // mention that null is allowed.
        case Kind::optional: return inner_->expected();
    }
    return "a value";
}

Status Schema::check(const Json& value) const {
    switch (kind_) {
        case Kind::text:
            if (!value.is_string()) return invalid_type(value, expected());
            return {};
        case Kind::boolean:
            if (!value.is_boolean()) return invalid_type(value, expected());
            return {};
        case Kind::unsigned_int: {
            // nlohmann's parser stores integers without a minus sign as unsigned, so the range is
            // compared here without a sign. For nonzero_port(), 1 and 65535 pass, and 0 is an
            // invalid value.
            if (value.is_number_unsigned()) {
                auto v = value.get<std::uint64_t>();
                if (v < min_ || v > max_) return invalid_value(value, expected());
                return {};
            }
            // is_number_integer also holds for unsigned numbers, but those have returned above. A
            // float such as 80.0 is not an integer here and falls through to invalid_type.
            if (value.is_number_integer()) return invalid_value(value, expected());  // negative
            return invalid_type(value, expected());
        }
        case Kind::signed_int: {
            if (value.is_number_unsigned()) {
                // The limit is cast so that both sides are unsigned: 9223372036854775807 passes
                // and 9223372036854775808 is refused.
                if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                    return invalid_value(value, expected());
                return {};
            }
            if (value.is_number_integer()) return {};
            return invalid_type(value, expected());
        }
        case Kind::floating:
            // is_number covers integers too, so 3 passes as well as 3.5.
            if (!value.is_number()) return invalid_type(value, expected());
            return {};
        case Kind::any:
            return {};
        case Kind::map:
            if (!value.is_object()) return invalid_type(value, expected());
            // map() leaves inner_ unset, so the object's values go unchecked; map_of() sets it and
            // each value is checked. Keys are not checked in either case.
            if (inner_)
                for (const auto& [key, member] : value.items()) KOVA_TRY(inner_->check(member));
            return {};
        case Kind::list: {
            if (!value.is_array()) return invalid_type(value, expected());
            // Unlike a map, a list relies on inner_ being set as soon as it has an element; an
            // empty array passes without using it.
            for (const auto& element : value) KOVA_TRY(inner_->check(element));
            return {};
        }
        case Kind::record:
            return check_record(value, members_, name_);
        case Kind::tagged:
            return check_tagged(value);
        case Kind::word: {
            if (!value.is_string()) {
                if (value.is_object() || value.is_array()) return invalid_type(value, "string or map");
                return invalid_type(value, "string or map");
            }
            const auto& text = value.get_ref<const std::string&>();
            // The whole word must match, case included.
            for (const auto& w : words_)
                if (w == text) return {};
            return Error("unknown variant `" + text + "`, expected " + one_of(words_));
        }
        case Kind::optional:
            // Null has to be accepted before the inner type sees it, since a type such as text
            // would refuse it. A member that is absent altogether is dealt with in check_record.
            if (value.is_null()) return {};
            return inner_->check(value);
    }
    return {};
}

// The members and the name are parameters because check_tagged passes those of the chosen variant,
// while a plain record passes its own. The list form is open only to records, as check_tagged has
// already required an object.
Status Schema::check_record(const Json& value, const std::vector<Member>& members, std::string_view record_name) const {
    if (value.is_array()) {
        // A record may also arrive as the list of its members' values, in order.
        if (value.size() < members.size())
            return Error("invalid length " + std::to_string(value.size()) + ", expected struct " + std::string(record_name) +
                         " with " + std::to_string(members.size()) + (members.size() == 1 ? " element" : " elements"));
        if (value.size() > members.size()) return Error("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
        // Both lengths are equal here, which value[i] relies on: a const Json is not checked for a
        // missing index.
        for (std::size_t i = 0; i < members.size(); ++i) KOVA_TRY(members[i].type->check(value[i]));
        return {};
    }
    if (!value.is_object()) return invalid_type(value, "struct " + std::string(record_name));
    // Walks the expected members, not those received, so an unknown member is no error and the
    // first failure follows the declared order.
    for (const auto& member : members) {
        auto it = value.find(member.name);
        if (it == value.end()) {
            if (member.type->is_optional()) continue;
            return Error("missing field `" + member.name + "`");
        }
        KOVA_TRY(member.type->check(*it));
    }
    return {};
}

// The tag is settled first: it must be present, be a string and name a variant before other
// members are looked at.
Status Schema::check_tagged(const Json& value) const {
    if (!value.is_object()) return invalid_type(value, expected());
    auto tag = value.find(tag_);
    if (tag == value.end()) return Error("missing field `" + tag_ + "`");
    if (!tag->is_string()) return invalid_type(*tag, "variant identifier");
    const auto& name = tag->get_ref<const std::string&>();
    for (const auto& variant : variants_) {
        // The whole object is passed on, tag included. check_record takes no notice of members it
        // was not told of, so a variant need not list the tag.
        if (variant.name == name) return check_record(value, variant.members, variant.name);
    }
    // The names are gathered only once no variant has matched, for the message alone.
    std::vector<std::string> names;
    for (const auto& variant : variants_) names.push_back(variant.name);
    return Error("unknown variant `" + name + "`, expected " + one_of(names));
}

SchemaRef Schema::text() { auto s = make(); s->kind_ = Kind::text; return s; }
SchemaRef Schema::boolean() { auto s = make(); s->kind_ = Kind::boolean; return s; }
// Both bounds are themselves allowed.
SchemaRef Schema::unsigned_int(std::string name, std::uint64_t min, std::uint64_t max) {
    auto s = make();
    s->kind_ = Kind::unsigned_int;
    s->name_ = std::move(name);
    s->min_ = min;
    s->max_ = max;
    return s;
}
SchemaRef Schema::signed_int() { auto s = make(); s->kind_ = Kind::signed_int; return s; }
SchemaRef Schema::floating() { auto s = make(); s->kind_ = Kind::floating; return s; }
SchemaRef Schema::any() { auto s = make(); s->kind_ = Kind::any; return s; }
SchemaRef Schema::map() { auto s = make(); s->kind_ = Kind::map; return s; }
SchemaRef Schema::map_of(SchemaRef value) { auto s = make(); s->kind_ = Kind::map; s->inner_ = std::move(value); return s; }
SchemaRef Schema::list(SchemaRef element) { auto s = make(); s->kind_ = Kind::list; s->inner_ = std::move(element); return s; }
SchemaRef Schema::record(std::string name, std::vector<Member> members) {
    auto s = make();
    s->kind_ = Kind::record;
    s->name_ = std::move(name);
    s->members_ = std::move(members);
    return s;
}
// check() uses name only in messages; tag is the member whose string picks the variant.
SchemaRef Schema::tagged(std::string name, std::string tag, std::vector<Variant> variants) {
    auto s = make();
    s->kind_ = Kind::tagged;
    s->name_ = std::move(name);
    s->tag_ = std::move(tag);
    s->variants_ = std::move(variants);
    return s;
}
// The order of values is the order in which an unknown word's error lists them.
SchemaRef Schema::word(std::string name, std::vector<std::string> values) {
    auto s = make();
    s->kind_ = Kind::word;
    s->name_ = std::move(name);
    s->words_ = std::move(values);
    return s;
}
SchemaRef Schema::optional(SchemaRef inner) { auto s = make(); s->kind_ = Kind::optional; s->inner_ = std::move(inner); return s; }

namespace types {
// A local static is built once, at the first call, even when several threads arrive together;
// later calls share the same node.
SchemaRef text() { static const SchemaRef s = Schema::text(); return s; }
SchemaRef boolean() { static const SchemaRef s = Schema::boolean(); return s; }
SchemaRef small_count() { static const SchemaRef s = Schema::unsigned_int("u8", 0, 255); return s; }
SchemaRef port() { static const SchemaRef s = Schema::unsigned_int("u16", 0, 65535); return s; }
SchemaRef nonzero_port() { static const SchemaRef s = Schema::unsigned_int("a nonzero u16", 1, 65535); return s; }
SchemaRef u32() { static const SchemaRef s = Schema::unsigned_int("u32", 0, 0xFFFFFFFFull); return s; }
// The range is the whole of the type, so only negative numbers and values of other kinds are
// refused.
SchemaRef u64() { static const SchemaRef s = Schema::unsigned_int("u64", 0, std::numeric_limits<std::uint64_t>::max()); return s; }
SchemaRef time() { static const SchemaRef s = Schema::signed_int(); return s; }
SchemaRef number() { static const SchemaRef s = Schema::floating(); return s; }
SchemaRef any() { static const SchemaRef s = Schema::any(); return s; }
SchemaRef map() { static const SchemaRef s = Schema::map(); return s; }
// Depends on its argument, so a new node is built at each call instead of being kept in a static.
SchemaRef map_of(SchemaRef value) { return Schema::map_of(std::move(value)); }
SchemaRef list(SchemaRef element) { return Schema::list(std::move(element)); }
SchemaRef optional(SchemaRef inner) { return Schema::optional(std::move(inner)); }
SchemaRef record(std::string name, std::vector<Member> members) { return Schema::record(std::move(name), std::move(members)); }
SchemaRef tagged(std::string name, std::string tag, std::vector<Variant> variants) {
    return Schema::tagged(std::move(name), std::move(tag), std::move(variants));
}
SchemaRef word(std::string name, std::vector<std::string> values) { return Schema::word(std::move(name), std::move(values)); }
}  // namespace types

}  // namespace kova_desktop::json
