#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "main/command_gate.hpp"
#include "main/command_spec.hpp"

namespace kova_desktop {
namespace {

TEST(CommandTable, CountsPerOwnerAndThread) {
    std::map<Owner, int> per_owner;
    int on_main = 0, as_task = 0;
    for (const auto& row : command_table()) {
        ++per_owner[row.owner];
        (row.runs == Runs::main ? on_main : as_task)++;
    }
    EXPECT_EQ(command_table().size(), 132u);
    EXPECT_EQ(on_main, 54);
    EXPECT_EQ(as_task, 78);
    const std::map<Owner, int> expected = {
        {Owner::shell, 14},   {Owner::launcher, 28},   {Owner::session, 8},
        {Owner::chat, 19},    {Owner::tools, 7},       {Owner::local_chat, 5},
        {Owner::capture, 20}, {Owner::sources, 17},    {Owner::calendar_mail, 14},
    };
    EXPECT_EQ(per_owner, expected);
}

TEST(CommandTable, EveryNameResolvesToItsOwnRow) {
    std::set<std::string_view> seen;
    for (const auto& row : command_table()) {
        EXPECT_TRUE(seen.insert(row.name).second) << "duplicate " << row.name;
        EXPECT_GE(row.name.size(), 10u) << row.name;
        EXPECT_LE(row.name.size(), 38u) << row.name;
        EXPECT_EQ(find_command(row.name), &row) << row.name;
        EXPECT_NE(row.body, nullptr) << row.name;
    }
}

TEST(CommandTable, NearMissesAreUnknown) {
    for (std::string_view name : {"", "Utility_settings", "utility_settings ", " utility_settings", "utility_setting",
                                  "utility_settingsx", "UTILITY_SETTINGS"}) {
        EXPECT_EQ(find_command(name), nullptr) << "'" << name << "'";
    }
}

TEST(CommandTable, EditorAllowListNamesRealCommands) {
    int allowed = 0;
    for (const auto& row : command_table()) allowed += editor_may_call(row.name) ? 1 : 0;
    EXPECT_EQ(allowed, 10);
}

TEST(CommandTable, StreamingCommandsTakeAChannelLast) {
    for (std::string_view name : {"utility_chat_stream", "utility_local_chat_stream", "utility_arena_stream"}) {
        const CommandSpec* row = find_command(name);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->params.back().kind, ParamKind::channel) << name;
        EXPECT_EQ(row->params.back().key, "onEvent");
    }
}

}  // namespace
}  // namespace kova_desktop
