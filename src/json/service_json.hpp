#pragma once
// Reads JSON answered by the workspace service: a repeated member follows the
// ordinary rule (the last one wins), so one repeat does not cost the whole
// answer. The same depth bound and UTF-8 checks as the strict reader apply.
// Where one record must refuse repeats of its own members, ask
// has_repeats_in with the record's JSON pointer.
//
//   auto event = json::parse_service(data);
//   if (event && event->has_repeats_in("/details")) … the details are unreadable …

#include <set>
#include <string>
#include <string_view>

#include "json/strict_json.hpp"

namespace kova_desktop::json {

struct ServiceJson {
    Json value;
    // JSON pointers of the objects in which a member name appeared twice or more.
    std::set<std::string, std::less<>> objects_with_repeats;

    // True when the object at `pointer` ("" is the document) repeated one of
    // its own members; repeats deeper inside it do not count.
    bool has_repeats_in(std::string_view pointer) const { return objects_with_repeats.count(pointer) > 0; }
};

// Syntax errors, depth and bad UTF-8 fail with the strict reader's reasons.
Result<ServiceJson> parse_service(std::string_view text, std::size_t max_depth = kMaxDepth);

}  // namespace kova_desktop::json
