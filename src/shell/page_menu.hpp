#pragma once
// Menus a page builds through the menu service: a tree of items held as the
// page's resources, which the shell shows as a window's menu bar, a pop-up
// menu or a tray icon's menu. The tree itself knows nothing of GTK; the
// widgets are built from it each time it is shown or changes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "shell/resource_table.hpp"

namespace kova_desktop::shell {

using Json = nlohmann::json;

enum class MenuKind { menu, item, predefined, submenu, check, icon };

// The kind names pages use: "Menu", "MenuItem", "Predefined", "Submenu",
// "Check", "Icon".
std::optional<MenuKind> menu_kind_named(std::string_view name);
std::string_view menu_kind_name(MenuKind kind);
const std::vector<std::string>& menu_kind_names();

// Where an item's activations are announced: the page's window and the
// channel it handed over when it made the item.
struct MenuListener {
    std::string window;
    std::uint64_t channel = 0;
};

struct MenuNode {
    MenuKind kind = MenuKind::item;
    std::string id;
    std::string text;
    bool enabled = true;
    bool checked = false;     // check items
    std::string accelerator;  // "CmdOrCtrl+Shift+J"; empty for none
    std::shared_ptr<const ImageResource> icon;
    std::string predefined;   // "Separator", "Copy", "About", …
    std::vector<MenuRef> items;  // a menu's or a submenu's entries
    MenuListener listener;

    bool holds_items() const { return kind == MenuKind::menu || kind == MenuKind::submenu; }
};

// Makes menus and items from what a page sends. New items get the page's
// listener and, when the page names none, an id of their own.
class MenuFactory {
public:
    MenuFactory(const ResourceTable& resources, MenuListener listener, std::uint64_t& next_id)
        : resources_(resources), listener_(std::move(listener)), next_id_(next_id) {}

    Result<MenuRef> create(MenuKind kind, const Json& options);
    // The entries of an "items" list: an existing item as [rid, kind], or
    // the options of a new one, whose kind follows from its fields.
    Result<std::vector<MenuRef>> read_items(const Json& items);

private:
    Result<MenuRef> read_entry(const Json& entry);

    const ResourceTable& resources_;
    MenuListener listener_;
    std::uint64_t& next_id_;
};

// A resource number as a page sends one: a whole number from 0 up.
std::optional<std::uint64_t> resource_number(const Json& value);

// An icon as a page sends one: null, an image resource's rid, the bytes of
// a PNG or ICO file, or the path of one.
Result<std::shared_ptr<const ImageResource>> read_icon(const Json& icon, const ResourceTable& resources);

// The item of this rid, which must be of this kind.
Result<MenuRef> menu_resource(const ResourceTable& resources, std::uint64_t rid, MenuKind kind);

// The container operations. Each refuses what would make the tree
// unshowable: a menu inside another, an item inside itself.
Status insert_items(MenuNode& container, const std::vector<MenuRef>& items, std::size_t position);
Status remove_item(MenuNode& container, const MenuNode& item);
MenuRef remove_item_at(MenuNode& container, std::size_t position);
MenuRef child_with_id(const MenuNode& container, std::string_view id);

// The menu a desktop application starts from: File, Edit, View, Window and
// Help with the predefined items that do their work.
MenuRef default_menu(std::string_view app_name, std::uint64_t& next_id);

// Which of an item's fields a command may read or change.
bool has_text(MenuKind kind);
bool has_accelerator(MenuKind kind);

}  // namespace kova_desktop::shell
