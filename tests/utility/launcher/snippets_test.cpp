// Snippets: names, saving from clipboard entries, the list's order, and
// copying, pasting and deleting, through the real command road.

#include <gtest/gtest.h>

#include "fakes/clipboard/fake_clipboard_access.hpp"
#include "support/test_app.hpp"
#include "utility/snippets/snippets.hpp"
#include "utility/utility_state.hpp"
#include "utility_test_support.hpp"

namespace kova_desktop::utility {
namespace {

using testing::error_text;

const std::string kNameRule = "Give the snippet a name of 1–80 characters on one line.";

class Snippets : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(t.setup_status().ok());
        t.app().state<UtilityState>()->launcher_enabled.store(true);
        auto db = t.app().state<UtilityState>()->store.lock();
        ASSERT_TRUE((*db)->execute("INSERT INTO clipboard(id,kind,text,byte_size,created_at,last_copied_at) VALUES "
                                   "('text_a','text','alpha text',10,1,1),('text_b','text','beta text',9,1,1),"
                                   "('text_c','text','gamma text',10,1,1),('text_d','text','delta text',10,1,1);"
                                   "INSERT INTO clipboard(id,kind,image_path,byte_size,created_at,last_copied_at) VALUES "
                                   "('image_e','image','/nonexistent/e.png',9,1,1)")
                        .ok());
    }
    CommandOutcome call(const std::string& command, const Json& args = Json::object(),
                        const std::string& label = "launcher") {
        return t.call(command, args.dump(), label);
    }
    std::string save(const std::string& id, const std::string& name) {
        return error_text(call("utility_save_snippet", {{"id", id}, {"name", name}}));
    }
    std::string act(const std::string& id, const std::string& action) {
        return error_text(call("utility_snippet_action", {{"id", id}, {"action", action}}));
    }
    Json list() {
        auto answer = call("utility_snippets");
        EXPECT_TRUE(answer.ok()) << error_text(answer);
        return answer.ok() ? Json::parse(answer.json_text()) : Json();
    }
    testing::FakeClipboardAccess& clipboard() {
        return dynamic_cast<testing::FakeClipboardAccess&>(*t.app().platform().clipboard);
    }

    testing::TestApp t;
};

TEST(SnippetNames, OneLineOfOneToEightyCharacters) {
    struct Case {
        std::string raw;
        std::string stored;  // "" when refused
    };
    const std::vector<Case> cases = {
        {"Address", "Address"},
        {"  Address \t", "Address"},
        {"\u3000Home\u00a0", "Home"},
        {std::string(80, 'x'), std::string(80, 'x')},
        {std::string(79, 'x') + "é", std::string(79, 'x') + "é"},
        {std::string(81, 'x'), ""},
        {"   ", ""},
        {"", ""},
        {"two\nlines", ""},
        {"tab\there", ""},
        {"bell\x07", ""},
        {"c1 \xc2\x85 control", ""},
        {"bad \xff byte", ""},
    };
    for (const auto& c : cases) {
        auto name = snippets::checked_snippet_name(c.raw);
        if (c.stored.empty()) {
            ASSERT_FALSE(name) << c.raw;
            EXPECT_EQ(name.error().message, kNameRule);
        } else {
            ASSERT_TRUE(name) << c.raw;
            EXPECT_EQ(*name, c.stored);
        }
    }
}

TEST_F(Snippets, SavedByNameListedWithoutRegardToCase) {
    EXPECT_EQ(save("text_c", "gamma"), "");
    EXPECT_EQ(save("text_b", " Beta "), "");
    EXPECT_EQ(save("text_a", "alpha"), "");
    const Json want = Json::parse(R"([{"id":"text_a","name":"alpha"},{"id":"text_b","name":"Beta"},{"id":"text_c","name":"gamma"}])");
    EXPECT_EQ(list(), want);
    // The text never leaves the core.
    EXPECT_EQ(list()[0].size(), 2u);
}

TEST_F(Snippets, NamesAreUniqueIgnoringCaseButASnippetMayRecaseItsOwn) {
    ASSERT_EQ(save("text_a", "Address"), "");
    EXPECT_EQ(save("text_b", "address"), "A different snippet already uses that name.");
    EXPECT_EQ(save("text_a", "ADDRESS"), "");
    EXPECT_EQ(list(), Json::parse(R"([{"id":"text_a","name":"ADDRESS"}])"));
    EXPECT_EQ(save("text_a", "\n"), kNameRule);
}

TEST_F(Snippets, SavingAgainRenamesAndKeepsTheFirstText) {
    ASSERT_EQ(save("text_a", "First"), "");
    {
        auto db = t.app().state<UtilityState>()->store.lock();
        ASSERT_TRUE((*db)->execute("UPDATE clipboard SET text='changed later' WHERE id='text_a'").ok());
    }
    ASSERT_EQ(save("text_a", "Second"), "");
    auto db = t.app().state<UtilityState>()->store.lock();
    EXPECT_EQ(query_text(**db, "SELECT name||'='||text FROM snippets"), "Second=alpha text");
}

TEST_F(Snippets, OnlyExistingTextEntriesCanBeSaved) {
    const std::string gone = "The clipboard text is no longer available.";
    EXPECT_EQ(save("image_e", "Picture"), gone);
    EXPECT_EQ(save("text_missing", "Missing"), gone);
    EXPECT_EQ(list(), Json::array());
}

TEST_F(Snippets, CopyAndPasteOutliveTheClipboardEntry) {
    ASSERT_EQ(save("text_d", "Delta"), "");
    {
        auto db = t.app().state<UtilityState>()->store.lock();
        ASSERT_TRUE((*db)->execute("DELETE FROM clipboard WHERE id='text_d'").ok());
    }
    EXPECT_EQ(act("text_d", "copy"), "");
    ASSERT_EQ(clipboard().writes.size(), 1u);
    EXPECT_EQ(clipboard().writes[0].bytes, "delta text");
    EXPECT_FALSE(clipboard().writes[0].is_image);
    EXPECT_EQ(clipboard().paste_keys, 0);
    // Saving the pruned entry again finds no text.
    EXPECT_EQ(save("text_d", "Delta again"), "The clipboard text is no longer available.");

    // Without the right to press keys in other windows nothing is pasted.
    clipboard().keys_available = false;
    EXPECT_EQ(act("text_d", "paste"),
              "Enable Kova Accessibility access in System Settings to paste. Use Copy to Clipboard until access is "
              "enabled.");
    EXPECT_EQ(clipboard().paste_keys, 0);
}

TEST_F(Snippets, DeletingTwiceSucceedsAndAGoneSnippetCannotBeUsed) {
    ASSERT_EQ(save("text_a", "Alpha"), "");
    EXPECT_EQ(act("text_a", "delete"), "");
    EXPECT_EQ(act("text_a", "delete"), "");
    EXPECT_EQ(act("text_a", "copy"), "Snippet no longer exists.");
    EXPECT_EQ(act("text_a", "paste"), "Snippet no longer exists.");
    EXPECT_EQ(list(), Json::array());
}

TEST_F(Snippets, OnlyTheEnabledLauncherAndTheChatWindowUseThem) {
    const std::string refused = "Enable the Kova launcher to use snippets.";
    EXPECT_EQ(error_text(call("utility_snippets", Json::object(), "main")), refused);
    EXPECT_EQ(error_text(call("utility_snippets", Json::object(), "chat")), "");
    EXPECT_EQ(error_text(call("utility_save_snippet", {{"id", "text_a"}, {"name", "A"}}, "settings")), refused);
    t.app().state<UtilityState>()->launcher_enabled.store(false);
    EXPECT_EQ(error_text(call("utility_snippets")), refused);
    EXPECT_EQ(save("text_a", "A"), refused);
    EXPECT_EQ(act("text_a", "delete"), refused);
    auto db = t.app().state<UtilityState>()->store.lock();
    EXPECT_EQ(query_int(**db, "SELECT count(*) FROM snippets"), 0);
}

TEST_F(Snippets, AnUnknownActionIsRefusedByTheArgumentCheck) {
    std::string failed = act("text_a", "share");
    EXPECT_NE(failed.find("action"), std::string::npos) << failed;
}

}  // namespace
}  // namespace kova_desktop::utility
