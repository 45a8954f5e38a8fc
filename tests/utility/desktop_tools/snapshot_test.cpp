// The snapshot the model sees, and the Reminders rows read from a tree.

#include <gtest/gtest.h>

#include "fakes/agent_desktop/fake_helper.hpp"
#include "utility/desktop_tools/ax_snapshot.hpp"

namespace kova_desktop {
namespace {

using namespace utility::desktop_tools;
using testing::FakeHelper;

// Adds the role to a copy of the other fields, so a caller writes just what matters for its case.
Json node(const std::string& role, Json extra = Json::object()) {
    extra["role"] = role;
    return extra;
}

Json root(Json children) { return Json{{"role", "window"}, {"children", std::move(children)}}; }

// Finds the first rendered element with this name, or null. The pointer leads into the snapshot's
// own JSON, so it must not be used after the snapshot is gone.
const Json* element_named(const RenderedSnapshot& s, const std::string& name) {
    for (const auto& e : s.json["elements"])
        if (e.value("name", "") == name) return &e;
    return nullptr;
}

// A control whose reference is unusable stays visible to the model but loses the reference, so it
// can be read and not acted on.
TEST(SnapshotRendering, KeepsOnlyReferencesOfThisSnapshot) {
    // "@snap:e" is 7 characters, so 112 digits bring the reference to 119, which is accepted. The
    // "Long" button has one digit more, 120, and is refused.
    const std::string ref119 = "@snap:e" + std::string(119 - 7, '1');
    Json tree = root({
        node("button", {{"name", "Exact"}, {"ref_id", ref119}}),
        node("button", {{"name", "Long"}, {"ref_id", ref119 + "1"}}),
        node("button", {{"name", "Other snapshot"}, {"ref_id", "@other:e1"}}),
        node("button", {{"name", "Empty number"}, {"ref_id", "@snap:e"}}),
        node("button", {{"name", "Letter"}, {"ref_id", "@snap:e1a"}}),
        node("button", {{"name", "Good"}, {"ref_id", "@snap:e2"}}),
    });
    auto s = render_ax_snapshot(tree, "w-1-abc", "snap", true);
    EXPECT_EQ(element_named(s, "Exact")->value("ref", ""), ref119);
    for (const char* name : {"Long", "Other snapshot", "Empty number", "Letter"}) {
        ASSERT_NE(element_named(s, name), nullptr) << name;
        EXPECT_FALSE(element_named(s, name)->contains("ref")) << name;
    }
    // Holds each accepted reference with its control's name, which is how a later action can be
    // described to the user.
    EXPECT_EQ(s.refs, (std::map<std::string, std::string>{{ref119, "Exact"}, {"@snap:e2", "Good"}}));
    EXPECT_EQ(s.json["window"], "w-1-abc");
    EXPECT_EQ(s.json["ok"], true);
    EXPECT_EQ(s.json["truncated"], false);
}

// Each case puts the same name, value and child under a different mark. A secure node must vanish
// with its child, while its neighbour "Next" stays.
TEST(SnapshotRendering, SecureFieldsAndEverythingInsideThemAreLeftOut) {
    struct Case {
        const char* name;
        Json secret;
        bool secure;
    };
    // Roles and subroles are matched in any letter case, as AXPassWordField shows. The state must
    // be exactly "secure": "Secure" does not count, and that field is rendered with its value.
    const std::vector<Case> cases = {
        {"secure state", node("text", {{"states", {"focused", "secure"}}}), true},
        {"role with Secure", node("SecureTextField"), true},
        {"subrole with password", node("text", {{"subrole", "AXPassWordField"}}), true},
        {"role password text", node("password text"), true},
        {"capital state only", node("text", {{"states", {"Secure"}}}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json secret = c.secret;
        secret["name"] = "Secret field";
        secret["value"] = "hunter2";
        secret["children"] = Json::array({node("label", {{"name", "Inside"}})});
        auto s = render_ax_snapshot(root({secret, node("button", {{"name", "Next"}})}), "w", "s", true);
        EXPECT_EQ(s.secure, c.secure);
        EXPECT_EQ(element_named(s, "Secret field") != nullptr, !c.secure);
        EXPECT_EQ(element_named(s, "Inside") != nullptr, !c.secure);
        EXPECT_NE(element_named(s, "Next"), nullptr);
        // Searches the whole output and not just the element, so the value cannot slip through
        // under another field.
        EXPECT_EQ(s.json.dump().find("hunter2") == std::string::npos, c.secure);
    }
}

// The limits count characters, not bytes, and differ by role and field.
TEST(SnapshotRendering, LongTextsAreCutByCharacters) {
    std::string long_area;
    // This letter takes two bytes in UTF-8, so 6001 of them are 12002 bytes. Cutting after 6000
    // characters leaves the 12000 bytes expected below; a cut by bytes would give another size and
    // could split a letter.
    for (int i = 0; i < 6001; ++i) long_area += "\u00e9";
    Json tree = root({node("text area", {{"value", long_area}}), node("button", {{"value", std::string(1800, 'b')}}),
                      node("label", {{"name", std::string(300, 'n')}, {"description", std::string(300, 'd')}})});
    auto s = render_ax_snapshot(tree, "w", "s", true);
    const Json& area = s.json["elements"][0];
    EXPECT_EQ(area["value"].get<std::string>().size(), 12000u);
    EXPECT_EQ(area["valueTruncated"], true);
    EXPECT_EQ(s.json["truncated"], true);
    const Json& button = s.json["elements"][1];
    EXPECT_EQ(button["value"].get<std::string>().size(), 1800u);
    // The mark is left out when nothing was cut, rather than being set to false.
    EXPECT_FALSE(button.contains("valueTruncated"));
    const Json& label = s.json["elements"][2];
    // A label's name is cut at 240 characters and its description at 220, both from 300.
    EXPECT_EQ(label["name"].get<std::string>().size(), 240u);
    EXPECT_EQ(label["description"].get<std::string>().size(), 220u);
}

// The window is at depth 0, the two groups at 1 and 2, and the button at 3. The groups carry no
// text and are not listed, but they still count for the depth.
TEST(SnapshotRendering, EmptyGroupsAddNothingButTheirChildrenKeepTheirDepth) {
    Json tree = root({node("group", {{"children", {node("group", {{"children", {node("button", {{"name", "Deep"}})}}})}}})});
    auto s = render_ax_snapshot(tree, "w", "s", false);
    ASSERT_EQ(s.json["elements"].size(), 1u);
    // Compares the whole element, so empty fields and a missing reference must not show up as
    // extra keys.
    EXPECT_EQ(s.json["elements"][0],
              (Json{{"depth", 3}, {"name", "Deep"}, {"role", "button"}}));
    // An incomplete tree is truncated even when everything fits.
    EXPECT_EQ(s.json["truncated"], true);
}

// Checks the order of importance first, then the limit on the number of elements, then the limit
// on their total size.
TEST(SnapshotRendering, RankOrderAndTheBudgets) {
    Json children = Json::array();
    for (int i = 0; i < 200; ++i) children.push_back(node("button", {{"name", "b" + std::to_string(i)}, {"ref_id", "@s:e" + std::to_string(i)}}));
    children.push_back(node("label", {{"name", "unreferenced"}}));
    children.push_back(node("document", {{"value", "the text"}}));
    auto s = render_ax_snapshot(root(children), "w", "s", true);
    // There are 202 candidates and room for 150: the document with its text, then 149 buttons, b0
    // to b148. The label without a reference falls out.
    ASSERT_EQ(s.json["elements"].size(), 150u);
    EXPECT_EQ(s.json["truncated"], true);
    // The document was added last and still comes first, so rank goes before the order in the
    // tree.
    EXPECT_EQ(s.json["elements"][0]["value"], "the text");
    EXPECT_EQ(s.json["elements"][1]["name"], "b0");
    EXPECT_EQ(s.json["elements"][149]["name"], "b148");
    // References are kept for the buttons that were listed, not for those that were dropped.
    EXPECT_EQ(s.refs.size(), 149u);

    // A candidate too large for what is left is skipped; a smaller later one still fits.
    Json big = Json::array();
    // Four texts of 5900 characters, 23600 in all, fit; the fifth does not. With the small button,
    // which comes after it, that makes the 5 elements expected below.
    for (int i = 0; i < 5; ++i) big.push_back(node("text area", {{"value", std::string(5900, 'v')}}));
    big.push_back(node("button", {{"name", "small"}, {"ref_id", "@s:e1"}}));
    auto fitted = render_ax_snapshot(root(big), "w", "s", true);
    EXPECT_EQ(fitted.json["elements"].size(), 5u);
    EXPECT_EQ(fitted.json["truncated"], true);
    EXPECT_NE(element_named(fitted, "small"), nullptr);
}

// Reminders' list: treeitem > cell > group > textfield.
Json reminder_row(const std::string& title, bool editable, bool focused = false, const std::string& ref = "") {
    // Both kinds of row can be set and focused. The extra TypeText action is what marks a title
    // whose editor is open, that is, a draft.
    Json actions = Json::array({"SetValue", "SetFocus"});
    if (editable) actions.push_back("TypeText");
    Json field = node("textfield", {{"value", title}, {"available_actions", actions}});
    if (focused) field["states"] = Json::array({"focused"});
    if (!ref.empty()) field["ref_id"] = ref;
    return node("treeitem", {{"children", {node("cell", {{"children", {node("group", {{"children", {field}}})}}})}}});
}

// Of the seven rows, just "Milk" and "Bread" count. The others have a blank title, a tab, the
// control character U+0085, 2001 characters, or a text field directly in the cell without the
// group around it.
TEST(ReminderRows, OnlyTitleFieldsOfRowsCount) {
    std::string tab_title = "a\tb";
    Json tree = root({
        reminder_row("Milk", false),
        reminder_row("Bread", true, true, "@s:e5"),
        reminder_row("   ", true),
        reminder_row(tab_title, true),
        reminder_row("x\u0085y", true),
        reminder_row(std::string(2001, 'x'), true),
        node("treeitem", {{"children", {node("cell", {{"children", {node("textfield", {{"value", "Flat"}, {"available_actions", {"SetValue", "SetFocus"}}})}}})}}}),
    });
    auto rows = collect_reminder_rows(tree);
    // Titles are kept with the number of rows that show them, so that duplicates can be noticed
    // later.
    EXPECT_EQ(rows.saved_titles, (std::map<std::string, int>{{"Milk", 1}}));
    EXPECT_EQ(rows.editable_titles, (std::map<std::string, int>{{"Bread", 1}}));
    // The focused draft is found by its reference, so an action can be tied to the one editor the
    // user approved.
    EXPECT_EQ(rows.focused_titles, (std::map<std::string, std::string>{{"@s:e5", "Bread"}}));
    EXPECT_EQ(focused_reminder_title(rows, "@s:e5"), "Bread");
    EXPECT_FALSE(focused_reminder_title(rows, "@s:e6"));
    EXPECT_TRUE(check_reminder_title(rows, "Bread"));
    // "Milk" is already saved, so Return could not be told apart from the old row afterwards;
    // "Eggs" has no draft at all. Each gets its own sentence before any key is sent.
    EXPECT_EQ(check_reminder_title(rows, "Milk").error().message,
              "This window already contains a saved reminder with this title. No Return was sent.");
    EXPECT_EQ(check_reminder_title(rows, "Eggs").error().message,
              "The focused reminder title changed. Inspect the draft again. No Return was sent.");

    // The rendering marks the draft and puts it first.
    auto s = render_ax_snapshot(tree, "w", "s", true);
    EXPECT_EQ(s.json["elements"][0]["reminderDraft"], true);
    EXPECT_EQ(s.json["elements"][0]["value"], "Bread");
}

// A title must belong to exactly one row. Two drafts block the save, even though just one has the
// focus, because the result could not be matched to its draft.
TEST(ReminderRows, TwoDraftsWithOneTitleOrAnEditorLeftOpenAreNotASave) {
    auto twice = collect_reminder_rows(root({reminder_row("Call", true, true, "@s:e1"), reminder_row("Call", true)}));
    EXPECT_EQ(check_reminder_title(twice, "Call").error().message,
              "The focused reminder title changed. Inspect the draft again. No Return was sent.");
    // One saved row is not enough while an editor with the same title is still open: the save may
    // not have gone through.
    EXPECT_FALSE(reminder_saved_once(
        collect_reminder_rows(root({reminder_row("Call", false), reminder_row("Call", true)})), "Call"));
    EXPECT_TRUE(reminder_saved_once(collect_reminder_rows(root({reminder_row("Call", false)})), "Call"));
    // Two saved rows with the title are no proof either, since one of them may be older.
    EXPECT_FALSE(reminder_saved_once(
        collect_reminder_rows(root({reminder_row("Call", false), reminder_row("Call", false)})), "Call"));
}

// Takes a reply that fits the window and spoils one part of it per case, so each refusal has a
// single cause.
TEST(SnapshotWindow, TheReplyMustBeAboutTheChosenWindow) {
    FakeHelper helper;
    auto session = prepare_desktop_session(helper.running_program());
    ASSERT_TRUE(session);
    DesktopWindow window{"w-12-0011223344556677", "Notes", "Todo", "w-12", 501};
    auto reply = [](Json changes) {
        Json data{{"app", "Notes"},
                  {"window", {{"id", "w-12"}, {"title", "Todo"}}},
                  {"snapshot_id", "s1"},
                  {"tree", root({node("button", {{"name", "Go"}, {"ref_id", "@s1:e1"}})})},
                  {"complete", true}};
        // A merge patch changes nested objects key by key. The patch for "other title" replaces
        // the title alone and leaves the window's id at w-12.
        data.merge_patch(changes);
        return FakeHelper::ok(data);
    };
    struct Case {
        const char* name;
        Json patch;
        std::string sentence;
    };
    // App, title and id must all still match the chosen window. A snapshot id that is empty or 80
    // characters long is refused too, as is a tree that is not an object.
    const std::vector<Case> cases = {
        {"other app", {{"app", "Mail"}}, "The selected window changed during inspection."},
        {"other title", {{"window", {{"title", "Done"}}}}, "The selected window changed during inspection."},
        {"other window", {{"window", {{"id", "w-13"}}}}, "The selected window changed during inspection."},
        {"no identity", {{"snapshot_id", ""}}, "The desktop tool returned no snapshot identity."},
        {"long identity", {{"snapshot_id", std::string(80, 's')}}, "The desktop tool returned no snapshot identity."},
        {"no tree", {{"tree", "none"}}, "The window has no readable accessibility tree."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the record so that the count at the end of the loop covers this case alone.
        helper.clear_calls();
        helper.script("snapshot", {reply(c.patch)});
        auto result = snapshot_window(**session, window);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, c.sentence);
        // Refused before the window is listed again.
        EXPECT_EQ(helper.calls().size(), 1u);
    }
}

}  // namespace
}  // namespace kova_desktop
