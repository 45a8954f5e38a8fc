/*
 * Gathers the rows of all features into one table sorted by name and finds commands in it by
 * binary search. The first lookup builds the table, and a name declared twice ends the program at
 * that point.
 */
#include "main/command_spec.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "main/features.hpp"

namespace kova_desktop {
namespace {

std::vector<CommandSpec> collect_features() {
    using List = std::vector<CommandSpec> (*)();
    // The order here has no effect on the finished table, because the rows are sorted by name
    // afterwards.
    const List lists[] = {
        features::shell,      features::updates,       features::downloads,  features::welcome,
        features::launcher_window, features::clipboard,     features::settings,   features::performance,
        features::login,      features::session,       features::chat,       features::chat_queue,
        features::arena,      features::image_input,   features::skills,     features::widgets,
        features::desktop_tools, features::mcp,        features::local_chat, features::capture,
        features::caffeinate, features::learning,      features::slack,      features::processes,
        features::folders,    features::recents,       features::snippets,   features::calendar,
        features::mail,       features::apps,          features::quicklinks, features::shortcuts,
        features::system_settings,
    };
    std::vector<CommandSpec> rows;
    for (List list : lists) {
        auto feature = list();
        rows.insert(rows.end(), std::make_move_iterator(feature.begin()), std::make_move_iterator(feature.end()));
    }
    // Both later steps depend on this order: the twin check compares neighbours only, and
    // `find_command` searches by halves.
    std::sort(rows.begin(), rows.end(), [](const CommandSpec& a, const CommandSpec& b) { return a.name < b.name; });
    // Two features declaring one name is a programming fault that no test of a
    // single feature would see; refuse to start with it.
    auto twin = std::adjacent_find(rows.begin(), rows.end(),
                                   [](const CommandSpec& a, const CommandSpec& b) { return a.name == b.name; });
    if (twin != rows.end()) {
        std::fprintf(stderr, "command %.*s is declared twice\n", static_cast<int>(twin->name.size()), twin->name.data());
        std::abort();
    }
    return rows;
}

}  // namespace

std::span<const CommandSpec> command_table() {
    // Built once, even if several threads ask first at the same time. The rows never change or
    // move afterwards, so pointers from `find_command` may be kept.
    static const std::vector<CommandSpec> table = collect_features();
    return table;
}

const CommandSpec* find_command(std::string_view name) {
    auto table = command_table();
    auto it = std::lower_bound(table.begin(), table.end(), name,
                               [](const CommandSpec& row, std::string_view key) { return row.name < key; });
    // `lower_bound` gives the first row not below `name`, which can be another command: among "a"
    // and "c", "b" lands on "c" and must answer null.
    return it != table.end() && it->name == name ? &*it : nullptr;
}

}  // namespace kova_desktop
