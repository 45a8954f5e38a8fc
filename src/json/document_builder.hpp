#pragma once
// The reader under every JSON document that comes from outside the process:
// it builds the value itself so that it sees every member of every object
// (nlohmann's own DOM parser silently overwrites a repeated one), bounds
// nesting, keeps numbers typed and never crashes on malformed UTF-8.
//
// Which value a repeated member keeps is the caller's rule; every repeat is
// noted either way, so that the caller can refuse the document, one argument
// or one record.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace kova_desktop::json {

using Json = nlohmann::json;

enum class RepeatRule {
    first_wins,  // later values of a repeated member are read and dropped
    last_wins,   // each repeat replaces the value before it
};

struct BuiltDocument {
    Json value;
    // The first repeated member name of the whole document, if any. The empty
    // string is a member name like any other, so absence is its own state.
    std::optional<std::string> first_repeat;
    // Top-level member name -> first repeated name found inside it (or the
    // member's own name when the member itself is repeated).
    std::map<std::string, std::string, std::less<>> repeats_by_member;
    // JSON pointers of the objects in which a member name appeared more than
    // once ("" is the document itself).
    std::set<std::string, std::less<>> objects_with_repeats;
};

// Reads a whole document. Syntax errors, depth and bad UTF-8 fail with a
// short reason; repeated members never fail here.
Result<BuiltDocument> build_document(std::string_view text, RepeatRule rule, std::size_t max_depth);

}  // namespace kova_desktop::json
