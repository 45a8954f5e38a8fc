// The clipboard commands through the real command road.

#include <gtest/gtest.h>

#include "support/invoke.hpp"
#include "utility/store/sqlite.hpp"
#include "utility_test_support.hpp"

namespace kova_desktop::utility {
namespace {

using nlohmann::json;

std::string input(const json& value) { return json{{"input", value}}.dump(); }

TEST(ClipboardCommands, ActionsListAndWidget) {
    TempDir dir;
    ASSERT_EQ(testing::invoke_calls(dir.path(), {{"welcome_tour_step", ""}}).status, 0);
    const auto image_d = dir.path() / "utilities" / "clipboard" / "d.png";
    write_text(image_d, "png");
    {
        auto db = store::Connection::open(dir.path() / "utilities" / "utilities.sqlite");
        // Recent enough to survive the start-up prune.
        ASSERT_TRUE(db->execute("CREATE TEMP VIEW now_ms AS SELECT CAST(strftime('%s','now') AS INTEGER)*1000 AS t;"
                                "INSERT INTO clipboard(id,kind,text,byte_size,created_at,last_copied_at) VALUES "
                                "('text_a','text','alpha',5,1,(SELECT t+100 FROM now_ms)),('text_b','text','beta',4,1,(SELECT t+200 FROM now_ms));"
                                "INSERT INTO clipboard(id,kind,image_path,byte_size,created_at,last_copied_at) VALUES "
                                "('image_c','image','/nonexistent/c.png',9,1,(SELECT t+300 FROM now_ms)),"
                                "('image_d','image','" + image_d.string() + "',9,1,(SELECT t+300 FROM now_ms))")
                        .ok());
    }
    auto a = testing::invoke_calls(
        dir.path(),
        {{"utility_clipboard_action", input({{"id", "text_a"}, {"action", "pin"}})},
         {"utility_clipboard_list", input({{"query", ""}, {"kind", "text"}, {"limit", 10}})},
         {"utility_clipboard_action", input({{"id", "text_a"}, {"action", "pin"}, {"pinned", false}})},
         {"utility_clipboard_action", input({{"id", "text_zz"}, {"action", "pin"}})},
         {"utility_clipboard_action", input({{"id", "text_a"}, {"action", "Copy"}})},
         {"utility_clipboard_action", input({{"id", "image_c"}, {"action", "copy"}})},
         {"utility_clipboard_action", input({{"id", "text_a"}, {"action", "paste"}})},
         {"utility_clipboard_action", input({{"id", "text_zz"}, {"action", "delete"}})},
         {"utility_clipboard_action", input({{"id", "text_b"}, {"action", "delete"}})},
         {"utility_clipboard_get", input({{"id", "text_a"}})},
         {"utility_clipboard_widget_items", ""},
         {"utility_clipboard_clear", "{\"input\":{}}"},
         {"utility_clipboard_list", input({{"query", ""}, {"kind", "all"}, {"limit", 10}})}}).answers();
    ASSERT_EQ(a.size(), 13u);
    EXPECT_TRUE(a[0]["ok"].is_null());
    EXPECT_EQ(a[1]["ok"][0]["id"], "text_a");
    EXPECT_EQ(a[1]["ok"][0]["pinned"], true);
    EXPECT_TRUE(a[2]["ok"].is_null());
    EXPECT_TRUE(a[3]["ok"].is_null());
    EXPECT_EQ(a[4]["error"], "Unknown clipboard action");
    // Its image was gone at start, so the entry was dropped then.
    EXPECT_EQ(a[5]["error"], "Clipboard entry unavailable");
    EXPECT_EQ(a[6]["error"],
              "Enable Kova Accessibility access in System Settings to paste. Use Copy to Clipboard until access is "
              "enabled.");
    EXPECT_EQ(a[7]["error"], "Clipboard entry unavailable");
    EXPECT_TRUE(a[8]["ok"].is_null());
    EXPECT_EQ(a[9]["ok"]["text"], "alpha");
    EXPECT_EQ(a[9]["ok"]["pinned"], false);
    EXPECT_TRUE(a[9]["ok"]["thumbnailPath"].is_null());
    ASSERT_EQ(a[10]["ok"].size(), 2u);
    EXPECT_EQ(a[10]["ok"][0]["id"], "image_d");
    EXPECT_EQ(a[10]["ok"][1]["id"], "text_a");
    EXPECT_EQ(a[10]["ok"][1]["pinned"], false);
    EXPECT_EQ(a[10]["ok"][1].size(), 4u);
    EXPECT_TRUE(a[11]["ok"].is_null());
    EXPECT_EQ(a[12]["ok"], json::array());
}

}  // namespace
}  // namespace kova_desktop::utility
