#pragma once
// Quicklinks: named shortcuts to a web address or to a file or folder on
// this machine, kept in the table `quicklinks`, and the checks that decide
// which targets may be saved and opened. The caller holds the store lock
// for every function that takes a connection.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "json/typed.hpp"
#include "utility/store/sqlite.hpp"

namespace kova_desktop::utility {

struct Quicklink {
    std::string id;
    std::string name;
    std::string target;
};

struct SaveLink {
    std::string name;
    std::string target;
    std::optional<std::string> id;
};
constexpr auto describe(json::Tag<SaveLink>) {
    return json::record<SaveLink>("SaveLink", json::field("name", &SaveLink::name),
                                  json::field("target", &SaveLink::target), json::field("id", &SaveLink::id));
}

struct OpenUrl {
    std::string url;
};
constexpr auto describe(json::Tag<OpenUrl>) { return json::record<OpenUrl>("OpenUrl", json::field("url", &OpenUrl::url)); }

// An http or https address without user name or password, or the absolute
// path of an existing file or folder; otherwise the sentence that says why not.
Status validate_link_target(std::string_view target);

// What the opener is given for a checked target: the address as written, or
// a file: URI for a path.
std::string link_target_uri(std::string_view target);

// An address the launcher may open: the parser's own form of an http or
// https address without credentials; "Invalid URL" or "Only HTTP(S) links
// are allowed" otherwise.
Result<std::string> checked_web_address(std::string_view url);

// "link_" followed by 32 lowercase hexadecimal digits from a cryptographic source.
std::string new_link_id();

Result<std::vector<Quicklink>> list_links(store::Connection& db);
// Checks the target and the name, then inserts or replaces the row.
Status save_link(store::Connection& db, const SaveLink& input);
Status delete_link(store::Connection& db, std::string_view id);
// The target of a stored quicklink; "Quicklink unavailable" when there is none.
Result<std::string> link_target(store::Connection& db, std::string_view id);
// Pins a local path as a quicklink named after its last component, unless a
// quicklink with that target exists.
Status insert_quicklink_if_new(store::Connection& db, std::string_view path);

}  // namespace kova_desktop::utility
