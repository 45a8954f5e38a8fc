#pragma once
// Snippets: named copies of clipboard texts, kept in the table `snippets`
// after their clipboard entry is pruned or deleted. The caller holds the
// store lock for every function here.

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "utility/store/sqlite.hpp"

namespace kova_desktop::utility::snippets {

struct SnippetItem {
    std::string id;
    std::string name;
};

// The name without white space at its ends, when it has 1 to 80 characters
// and no control character; otherwise the sentence that says what a name is.
Result<std::string> checked_snippet_name(std::string_view name);

// By name, ignoring the case of ASCII letters; ties by id.
Result<std::vector<SnippetItem>> list_snippets(store::Connection& db);

// Saves the text of clipboard entry `clipboard_id` under `name`, or renames
// the snippet already made from that entry (its text stays as first saved).
Status save_snippet(store::Connection& db, std::string_view clipboard_id, std::string_view name);

// Deleting a snippet that is not there succeeds.
Status delete_snippet(store::Connection& db, std::string_view id);

// The kept text; "Snippet no longer exists." when there is no such snippet.
Result<std::string> snippet_text(store::Connection& db, std::string_view id);

}  // namespace kova_desktop::utility::snippets
