// Pages' menu trees without a display: what a page's options make, how
// existing items are named, and the changes that would make a tree
// unshowable.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/page_menu.hpp"

namespace kova_desktop::shell {
namespace {

// Builds menu trees in memory from JSON options and checks the nodes and error texts that come
// back, with no window involved. A test starts with a resource table and an id counter, lets the
// factory read options into nodes, then edits the tree with the insert and remove functions. Items
// that already exist are entered in the table first, and the number it returns names them in later
// options. Refused changes are compared by their full message, so rewording an error means
// changing the expected text here too.
struct Fixture {
    ResourceTable resources;
    std::uint64_t next_id = 1;

    // Makes a new factory on each call, but with the fixture's own table and counter, so resources
    // added earlier in a test can be named by later options. The default channel 7 is the value
    // the listener checks expect.
    MenuFactory factory(std::uint64_t channel = 7) { return MenuFactory(resources, {"main", channel}, next_id); }

    MenuRef make(MenuKind kind, const Json& options) {
        auto made = factory().create(kind, options);
        EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().message);
        // EXPECT_TRUE records a failure without stopping the test, so a refused creation comes
        // back as a null pointer. Callers that go on to read the node assert on it first.
        return made.ok() ? *made : nullptr;
    }
};

// Lists the direct items in their order and does not descend, so a submenu contributes its own
// text and not that of its items.
std::vector<std::string> texts(const MenuNode& container) {
    std::vector<std::string> out;
    for (const auto& item : container.items) out.push_back(item->text);
    return out;
}

TEST(PageMenu, InlineOptionsMakeItemsOfTheKindTheirFieldsSay) {
    Fixture f;
    // No entry names its kind; the fields decide. "checked" makes a check item, "items" a submenu
    // and "item" a predefined entry, while text with an accelerator stays a plain item.
    auto menu = f.make(MenuKind::menu, Json::parse(R"({"items": [
        {"text": "Open", "accelerator": "CmdOrCtrl+O"},
        {"id": "dark", "text": "Dark", "checked": true},
        {"text": "More", "items": [{"item": "Separator"}, {"text": "Deeper", "enabled": false}]},
        {"item": {"About": {"name": "Kova"}}},
        {"item": "Copy", "text": "Copy it"}
    ]})"));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->items.size(), 5u);
    // The About entry gives no text, so its label is built from the name: "Kova" becomes "About
    // Kova". Copy does give a text, and that one is kept.
    EXPECT_EQ(texts(*menu), (std::vector<std::string>{"Open", "Dark", "More", "About Kova", "Copy it"}));

    EXPECT_EQ(menu->items[0]->kind, MenuKind::item);
    EXPECT_EQ(menu->items[0]->accelerator, "CmdOrCtrl+O");
    EXPECT_EQ(menu->items[1]->kind, MenuKind::check);
    EXPECT_TRUE(menu->items[1]->checked);
    EXPECT_EQ(menu->items[1]->id, "dark");
    EXPECT_EQ(menu->items[2]->kind, MenuKind::submenu);
    EXPECT_EQ(menu->items[2]->items[0]->predefined, "Separator");
    EXPECT_FALSE(menu->items[2]->items[1]->enabled);
    EXPECT_EQ(menu->items[3]->predefined, "About");
    EXPECT_EQ(menu->items[4]->predefined, "Copy");

    // Every new item hears through the page's channel and has an id of its own.
    std::vector<std::string> ids;
    for (const auto& item : menu->items) {
        EXPECT_EQ(item->listener.window, "main");
        EXPECT_EQ(item->listener.channel, 7u);
        ids.push_back(item->id);
    }
    // std::unique drops equal neighbours only, so the ids are sorted first. Reaching the old end
    // means nothing was dropped, and so the given id "dark" and the generated ones all differ.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
}

TEST(PageMenu, ExistingItemsAreNamedByRidAndKind) {
    Fixture f;
    auto item = f.make(MenuKind::item, {{"text", "Saved"}});
    auto rid = f.resources.add(item);
    auto image_rid = f.resources.add(std::make_shared<const ImageResource>(ImageResource{1, 1, {0, 0, 0, 255}}));

    auto menu = f.make(MenuKind::menu, {{"items", Json::array({Json::array({rid, "MenuItem"})})}});
    ASSERT_TRUE(menu);
    // Both sides are pointers, so this asks for the very node that was added, not for an equal
    // copy. A later change to the item therefore shows in the menu as well.
    EXPECT_EQ(menu->items.at(0), item);

    // Each entry is wrong in one way. The same rid is used with a wrong kind, an unknown kind and
    // no kind, which separates a mismatch from a malformed reference; 999 stands for a number the
    // table has not given out.
    struct Case {
        Json entry;
        std::string error;
    } cases[] = {
        {Json::array({rid, "Check"}), "The resource " + std::to_string(rid) + " is a MenuItem, not a Check."},
        {Json::array({999, "MenuItem"}), "The resource 999 does not exist."},
        {Json::array({image_rid, "MenuItem"}), "The resource " + std::to_string(image_rid) + " is not a menu or menu item."},
        {Json::array({rid, "Button"}), "\"Button\" is not a kind of menu item."},
        {Json::array({rid}), "An existing menu item is given as [rid, kind]."},
        {Json("Open"), "A menu item is given as [rid, kind] or as the options of a new item."},
        {Json{{"text", 5}}, "The menu option \"text\" must be a text."},
        {Json{{"text", "x"}, {"checked", "yes"}}, "The menu option \"checked\" must be true or false."},
        {Json{{"item", "Explode"}}, "\"Explode\" is not a predefined menu item."},
    };
    for (const auto& c : cases) {
        // read_items takes a whole list, so the entry is wrapped in an array of one. One bad entry
        // is enough for the read to fail with that entry's message.
        auto read = f.factory().read_items(Json::array({c.entry}));
        ASSERT_FALSE(read.ok()) << c.entry.dump();
        EXPECT_EQ(read.error().message, c.error) << c.entry.dump();
    }
}

TEST(PageMenu, ChangesThatWouldMakeATreeUnshowableAreRefused) {
    Fixture f;
    auto menu = f.make(MenuKind::menu, {{"items", Json::array({Json{{"text", "A"}}, Json{{"text", "B"}}})}});
    auto other_menu = f.make(MenuKind::menu, Json::object());
    auto outer = f.make(MenuKind::submenu, {{"text", "Outer"}});
    auto inner = f.make(MenuKind::submenu, {{"text", "Inner"}});
    auto leaf = f.make(MenuKind::item, {{"text", "Leaf"}});
    // Inner must already sit inside Outer, because the refusal of Outer inside Inner further down
    // depends on that link.
    ASSERT_TRUE(insert_items(*outer, {inner}, 0).ok());

    EXPECT_EQ(insert_items(*menu, {other_menu}, 0).error().message, "A menu cannot be an item of another menu.");
    // This would close the loop Outer, Inner, Outer, and a walk down the tree would not end. The
    // check therefore has to look below the inserted item, not just compare it with the container
    // as in the next case.
    EXPECT_EQ(insert_items(*inner, {outer}, 0).error().message, "A submenu cannot be an item of itself.");
    EXPECT_EQ(insert_items(*outer, {outer}, 0).error().message, "A submenu cannot be an item of itself.");
    EXPECT_EQ(insert_items(*leaf, {inner}, 0).error().message, "Only a menu or a submenu holds items.");
    EXPECT_EQ(insert_items(*menu, {leaf}, 3).error().message,
              "The position 3 is past the end of the menu (2 items).");
    EXPECT_EQ(remove_item(*menu, *leaf).error().message, "The item is not in this menu.");
    // None of the refused calls may leave a trace: the menu still holds its two first items in
    // order.
    EXPECT_EQ(texts(*menu), (std::vector<std::string>{"A", "B"}));

    // What is allowed: the same item in two places, inserting in the middle,
    // removing by position and by identity.
    ASSERT_TRUE(insert_items(*menu, {leaf, outer}, 1).ok());
    ASSERT_TRUE(insert_items(*inner, {leaf}, 0).ok());
    EXPECT_EQ(texts(*menu), (std::vector<std::string>{"A", "Leaf", "Outer", "B"}));
    // Removing by position hands back the removed item. Three items are left at positions 0 to 2,
    // so asking for 3 next gives null and not an error object.
    EXPECT_EQ(remove_item_at(*menu, 0)->text, "A");
    EXPECT_EQ(remove_item_at(*menu, 3), nullptr);
    ASSERT_TRUE(remove_item(*menu, *outer).ok());
    EXPECT_EQ(texts(*menu), (std::vector<std::string>{"Leaf", "B"}));

    // Ids are looked up among the menu's own entries.
    EXPECT_EQ(child_with_id(*menu, leaf->id), leaf);
    // The leaf is below Outer, but one level further down, inside Inner. The lookup stops at
    // direct items, so Outer answers null while the menu, which holds the leaf itself, finds it.
    EXPECT_EQ(child_with_id(*outer, leaf->id), nullptr);
}

TEST(PageMenu, DefaultMenuHoldsTheUsualSubmenus) {
    std::uint64_t next_id = 1;
    auto menu = default_menu("Kova", next_id);
    EXPECT_EQ(texts(*menu), (std::vector<std::string>{"File", "Edit", "View", "Window", "Help"}));
    std::vector<std::string> edit;
    // Collects the predefined names instead of the texts, so the check covers which action an
    // entry stands for, separators included, and not its label.
    for (const auto& item : menu->items[1]->items) edit.push_back(item->predefined);
    EXPECT_EQ(edit, (std::vector<std::string>{"Undo", "Redo", "Separator", "Cut", "Copy", "Paste", "Separator",
                                              "SelectAll"}));
    EXPECT_EQ(menu->items[4]->items.at(0)->text, "About Kova");
}

TEST(PageMenu, IconsComeFromResourcesBytesOrFiles) {
    Fixture f;
    auto image = std::make_shared<const ImageResource>(ImageResource{1, 1, {1, 2, 3, 4}});
    auto rid = f.resources.add(image);
    EXPECT_EQ(*read_icon(Json(rid), f.resources), image);
    // A JSON null is a valid answer meaning no icon: the result succeeds and holds a null pointer.
    // That differs from the refusals below, where the result itself is an error.
    EXPECT_EQ(*read_icon(Json(nullptr), f.resources), nullptr);
    EXPECT_EQ(read_icon(Json::array({1, 300}), f.resources).error().message,
              "The bytes of an icon are numbers from 0 to 255.");
    EXPECT_FALSE(read_icon(Json::array({1, 2, 3}), f.resources).ok());
    EXPECT_FALSE(read_icon(Json("/nonexistent/icon.png"), f.resources).ok());
    EXPECT_FALSE(read_icon(Json{{"native", "Add"}}, f.resources).ok());

    auto item = f.make(MenuKind::icon, {{"text", "Pictured"}, {"icon", rid}});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->icon, image);
}

TEST(ResourceTable, AnswersEachKindOnlyForItsOwnResources) {
    ResourceTable table;
    auto image = table.add(std::make_shared<const ImageResource>());
    auto menu = table.add(std::make_shared<MenuNode>());
    EXPECT_TRUE(table.image(image).ok());
    EXPECT_TRUE(table.menu(menu).ok());
    // The table tells two failures apart: a number that belongs to another kind of resource, and
    // one that belongs to nothing. Once the menu is closed, its number moves from the first group
    // to the second.
    EXPECT_EQ(table.menu(image).error().message, "The resource " + std::to_string(image) + " is not a menu or menu item.");
    EXPECT_EQ(table.tray(menu).error().message, "The resource " + std::to_string(menu) + " is not a tray icon.");
    EXPECT_TRUE(table.close(menu).ok());
    EXPECT_EQ(table.menu(menu).error().message, "The resource " + std::to_string(menu) + " does not exist.");
}

}  // namespace
}  // namespace kova_desktop::shell
