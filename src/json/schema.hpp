#pragma once
// Argument types of commands and the checks that decode them. A failed check
// answers the reason in the reader's usual words ("missing field `id`",
// "invalid type: string \"a\", expected a boolean", "unknown variant `x`,
// expected one of `a`, `b`"), which the dispatcher wraps in its argument text.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json/strict_json.hpp"

namespace kova_desktop::json {

class Schema;
using SchemaRef = std::shared_ptr<const Schema>;

struct Member {
    std::string name;
    SchemaRef type;
};

struct Variant {
    std::string name;
    std::vector<Member> members;
};

class Schema {
public:
    enum class Kind { text, boolean, unsigned_int, signed_int, floating, any, map, list, record, tagged, word, optional };

    Kind kind() const { return kind_; }
    bool is_optional() const { return kind_ == Kind::optional; }

    // Checks a present value. Absent members of records are handled by the
    // record itself (optional members may be absent).
    Status check(const Json& value) const;

    // What the type expects, as type errors phrase it ("a string", "u8",
    // "struct UpdateSettings").
    std::string expected() const;

    // Factories.
    static SchemaRef text();
    static SchemaRef boolean();
    static SchemaRef unsigned_int(std::string name, std::uint64_t min, std::uint64_t max);
    static SchemaRef signed_int();
    static SchemaRef floating();
    static SchemaRef any();
    static SchemaRef map();
    static SchemaRef map_of(SchemaRef value);  // an object whose members all have this type
    static SchemaRef list(SchemaRef element);
    static SchemaRef record(std::string name, std::vector<Member> members);
    static SchemaRef tagged(std::string name, std::string tag, std::vector<Variant> variants);
    static SchemaRef word(std::string name, std::vector<std::string> values);
    static SchemaRef optional(SchemaRef inner);

    const std::vector<Member>& members() const { return members_; }
    const std::vector<Variant>& variants() const { return variants_; }
    const std::string& tag() const { return tag_; }
    const std::vector<std::string>& words() const { return words_; }
    const std::string& name() const { return name_; }
    // The element of a list, the value of an optional or of a typed map.
    const SchemaRef& inner() const { return inner_; }

private:
    Status check_record(const Json& value, const std::vector<Member>& members, std::string_view record_name) const;
    Status check_tagged(const Json& value) const;

    Kind kind_ = Kind::any;
    std::string name_;
    std::string tag_;
    std::uint64_t min_ = 0;
    std::uint64_t max_ = 0;
    SchemaRef inner_;
    std::vector<Member> members_;
    std::vector<Variant> variants_;
    std::vector<std::string> words_;
};

// Short names for the argument types that commands declare.
namespace types {
SchemaRef text();
SchemaRef boolean();
SchemaRef small_count();  // u8
SchemaRef port();         // u16
SchemaRef nonzero_port(); // 1..65535
SchemaRef u32();
SchemaRef u64();
SchemaRef time();         // i64
SchemaRef number();       // f64
SchemaRef any();
SchemaRef map();
SchemaRef map_of(SchemaRef value);
SchemaRef list(SchemaRef element);
SchemaRef optional(SchemaRef inner);
SchemaRef record(std::string name, std::vector<Member> members);
SchemaRef tagged(std::string name, std::string tag, std::vector<Variant> variants);
SchemaRef word(std::string name, std::vector<std::string> values);
}  // namespace types

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`": how the reader lists choices.
std::string one_of(const std::vector<std::string>& names);

}  // namespace kova_desktop::json
