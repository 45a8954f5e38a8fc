/*
 * Turns the JSON a page sends into a tree of MenuNode objects and edits that tree.
 * MenuFactory::create makes one node and, for a menu or submenu, passes its items to read_items;
 * read_entry then either fetches an existing node from the resource table or calls create again,
 * so nested menus are built by recursion. Children enter through insert_items, which also guards
 * later edits against cycles. Nodes are shared by reference, so a change to one shows wherever it
 * is held. default_menu builds its tree directly, without the factory.
 */
#include "shell/page_menu.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "shell/image_service.hpp"

namespace kova_desktop::shell {
namespace {

// One table serves both directions, name to kind and kind to name.
struct KindName {
    MenuKind kind;
    const char* name;
};

// The order here is the order menu_kind_names returns. A new MenuKind needs an entry, or
// menu_kind_name would call it "MenuItem".
constexpr std::array<KindName, 6> kKindNames = {{{MenuKind::menu, "Menu"},
                                                 {MenuKind::item, "MenuItem"},
                                                 {MenuKind::predefined, "Predefined"},
                                                 {MenuKind::submenu, "Submenu"},
                                                 {MenuKind::check, "Check"},
                                                 {MenuKind::icon, "Icon"}}};

// The name is what pages send and is matched exactly, case included; the text is the label used
// when the page gives none.
struct PredefinedItem {
    const char* name;
    const char* text;
};

constexpr std::array<PredefinedItem, 18> kPredefined = {{{"Separator", ""},
                                                        {"Copy", "Copy"},
                                                        {"Cut", "Cut"},
                                                        {"Paste", "Paste"},
                                                        {"SelectAll", "Select All"},
                                                        {"Undo", "Undo"},
                                                        {"Redo", "Redo"},
                                                        {"Minimize", "Minimize"},
                                                        {"Maximize", "Maximize"},
                                                        {"Fullscreen", "Toggle Full Screen"},
                                                        {"Hide", "Hide"},
                                                        {"HideOthers", "Hide Others"},
                                                        {"ShowAll", "Show All"},
                                                        {"CloseWindow", "Close Window"},
                                                        {"Quit", "Quit"},
                                                        {"About", "About"},
                                                        {"Services", "Services"},
                                                        {"BringAllToFront", "Bring All to Front"}}};

// The result points into the constant table, so it stays valid for the whole run; null means the
// name is unknown.
const PredefinedItem* predefined_named(std::string_view name) {
    for (const auto& item : kPredefined)
        if (name == item.name) return &item;
    return nullptr;
}

// A missing key and a null both give the fallback, while another type is an error: "text": 5 is
// refused, not turned into "5". An empty string counts as given and does not bring in the
// fallback.
Result<std::string> optional_text(const Json& options, const char* key, std::string fallback = {}) {
    auto it = options.find(key);
    if (it == options.end() || it->is_null()) return fallback;
    if (!it->is_string()) return Error(std::string("The menu option \"") + key + "\" must be a text.");
    return it->get<std::string>();
}

// Follows the same rules as optional_text; the numbers 0 and 1 are not accepted as flags.
Result<bool> optional_flag(const Json& options, const char* key, bool fallback) {
    auto it = options.find(key);
    if (it == options.end() || it->is_null()) return fallback;
    if (!it->is_boolean()) return Error(std::string("The menu option \"") + key + "\" must be true or false.");
    return it->get<bool>();
}

// Whether `item` is `container` or holds it somewhere below.
bool contains(const MenuNode& item, const MenuNode* container) {
    // Compares addresses, not ids, since two items may carry the same id. The recursion ends
    // because insert_items lets no cycle into the tree.
    if (&item == container) return true;
    return std::any_of(item.items.begin(), item.items.end(),
                       [&](const MenuRef& child) { return contains(*child, container); });
}

}  // namespace

std::optional<MenuKind> menu_kind_named(std::string_view name) {
    for (const auto& entry : kKindNames)
        if (name == entry.name) return entry.kind;
    return std::nullopt;
}

std::string_view menu_kind_name(MenuKind kind) {
    for (const auto& entry : kKindNames)
        if (entry.kind == kind) return entry.name;
    return "MenuItem";
}

const std::vector<std::string>& menu_kind_names() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& entry : kKindNames) out.emplace_back(entry.name);
        return out;
    }();
    return names;
}

// The JSON library holds whole numbers as signed or unsigned, depending on how they were made, so
// both forms are taken. 7 is accepted either way; -1, 2.0 and "7" give nothing.
std::optional<std::uint64_t> resource_number(const Json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::nullopt;
}

// A plain menu is a bare container without a label; predefined items and submenus do have a text.
bool has_text(MenuKind kind) { return kind != MenuKind::menu; }
bool has_accelerator(MenuKind kind) {
    return kind == MenuKind::item || kind == MenuKind::check || kind == MenuKind::icon;
}

Result<std::shared_ptr<const ImageResource>> read_icon(const Json& icon, const ResourceTable& resources) {
    // Null is a success with an empty pointer, meaning no icon, and must not be confused with an
    // error.
    if (icon.is_null()) return std::shared_ptr<const ImageResource>();
    if (auto rid = resource_number(icon)) return resources.image(*rid);
    // This error stands unless one of the branches below replaces it, so an object, a flag or a
    // negative number ends up with this message.
    Result<ImageResource> image = Error("An icon is an image resource, the bytes of an image or the path of one.");
    if (icon.is_string()) {
        image = read_image_file(icon.get<std::string>());
    } else if (icon.is_array()) {
        std::string bytes;
        bytes.reserve(icon.size());
        for (const auto& byte : icon) {
            auto value = resource_number(byte);
            // Checked before the cast to char, which would otherwise cut a larger number down: 256
            // would become 0.
            if (!value || *value > 255) return Error("The bytes of an icon are numbers from 0 to 255.");
            bytes.push_back(static_cast<char>(*value));
        }
        image = decode_image(bytes);
    }
    if (!image) return std::move(image).error();
    return std::make_shared<const ImageResource>(std::move(image).value());
}

// The page states the kind along with the number, and a mismatch is an error, so a command meant
// for a check item cannot reach a submenu.
Result<MenuRef> menu_resource(const ResourceTable& resources, std::uint64_t rid, MenuKind kind) {
    auto node = resources.menu(rid);
    if (!node) return std::move(node).error();
    if ((*node)->kind != kind)
        return Error("The resource " + std::to_string(rid) + " is a " + std::string(menu_kind_name((*node)->kind)) +
                     ", not a " + std::string(menu_kind_name(kind)) + ".");
    return node;
}

Result<MenuRef> MenuFactory::create(MenuKind kind, const Json& options_in) {
    // Static, so the reference bound on the next line does not refer to a temporary.
    static const Json kNoOptions = Json::object();
    const Json& options = options_in.is_null() ? kNoOptions : options_in;
    if (!options.is_object()) return Error("The options of a menu item are an object.");

    auto node = std::make_shared<MenuNode>();
    node->kind = kind;
    node->listener = listener_;
    auto id = optional_text(options, "id");
    if (!id) return std::move(id).error();
    // An empty id counts as none. The counter is the caller's own, held by reference, so factories
    // sharing it do not hand out the same number. A number is used up even if a later option is
    // refused.
    node->id = id->empty() ? std::to_string(next_id_++) : *id;

    if (kind == MenuKind::predefined) {
        auto item = options.find("item");
        // Stays empty when the item is missing or has an unusable form; the table has no empty
        // name, so the lookup below then fails with an error.
        std::string name;
        if (item != options.end() && item->is_string()) name = item->get<std::string>();
        // {"About": metadata}: the one predefined item that carries details.
        if (item != options.end() && item->is_object() && item->size() == 1) name = item->begin().key();
        const PredefinedItem* known = predefined_named(name);
        if (!known) return Error("\"" + name + "\" is not a predefined menu item.");
        node->predefined = known->name;
        std::string fallback = known->text;
        // {"About": {"name": "Notes"}} gives the label "About Notes"; a plain "About" or details
        // without a name keep the label from the table.
        if (name == "About" && item->is_object() && item->begin()->is_object()) {
            auto about_name = item->begin()->find("name");
            if (about_name != item->begin()->end() && about_name->is_string())
                fallback = "About " + about_name->get<std::string>();
        }
        // A text given by the page wins over both labels.
        auto text = optional_text(options, "text", fallback);
        if (!text) return std::move(text).error();
        node->text = *text;
        // Returns before the common options, so "enabled", "accelerator" and "icon" are not read
        // for predefined items and keep their defaults.
        return node;
    }

    if (has_text(kind)) {
        auto text = optional_text(options, "text");
        if (!text) return std::move(text).error();
        node->text = *text;
    }
    auto enabled = optional_flag(options, "enabled", true);
    if (!enabled) return std::move(enabled).error();
    node->enabled = *enabled;
    if (has_accelerator(kind)) {
        auto accelerator = optional_text(options, "accelerator");
        if (!accelerator) return std::move(accelerator).error();
        // Kept as the page wrote it; its syntax is not checked here.
        node->accelerator = *accelerator;
    }
    if (kind == MenuKind::check) {
        auto checked = optional_flag(options, "checked", false);
        if (!checked) return std::move(checked).error();
        node->checked = *checked;
    }
    // Submenus may carry an icon as well as icon items. For other kinds the option is ignored
    // without an error.
    if (kind == MenuKind::icon || kind == MenuKind::submenu) {
        auto icon = options.find("icon");
        if (icon != options.end()) {
            auto image = read_icon(*icon, resources_);
            if (!image) return std::move(image).error();
            node->icon = std::move(image).value();
        }
    }
    if (node->holds_items()) {
        auto items = options.find("items");
        if (items != options.end() && !items->is_null()) {
            auto entries = read_items(*items);
            if (!entries) return std::move(entries).error();
            // The node is new and still empty, so position 0 keeps the order of the list, and no
            // entry can already contain it. A refusal can still come from an entry of kind Menu.
            KOVA_TRY(insert_items(*node, *entries, 0));
        }
    }
    return node;
}

Result<std::vector<MenuRef>> MenuFactory::read_items(const Json& items) {
    if (!items.is_array()) return Error("The items of a menu are a list.");
    std::vector<MenuRef> out;
    for (const auto& entry : items) {
        auto node = read_entry(entry);
        // The first bad entry ends the reading with its error, and the nodes read so far are
        // released.
        if (!node) return std::move(node).error();
        out.push_back(std::move(node).value());
    }
    return out;
}

Result<MenuRef> MenuFactory::read_entry(const Json& entry) {
    if (entry.is_array()) {
        // The size is tested first, so entry[0] exists when it is read, and entry[1] is looked at
        // after that test has passed.
        auto rid = entry.size() == 2 ? resource_number(entry[0]) : std::nullopt;
        if (!rid || !entry[1].is_string()) return Error("An existing menu item is given as [rid, kind].");
        auto kind = menu_kind_named(entry[1].get<std::string>());
        if (!kind) return Error("\"" + entry[1].get<std::string>() + "\" is not a kind of menu item.");
        // Returns the stored node itself, not a copy, so the same item can sit in more than one
        // menu.
        return menu_resource(resources_, *rid, *kind);
    }
    if (!entry.is_object()) return Error("A menu item is given as [rid, kind] or as the options of a new item.");
    // The order of the tests settles entries with several of these fields: "items" together with
    // "icon" makes a submenu, which reads its icon too. The presence of a key is enough, so
    // "checked": null makes an unchecked check item. Without these keys the entry is a plain item.
    MenuKind kind = MenuKind::item;
    if (entry.contains("item")) kind = MenuKind::predefined;
    else if (entry.contains("checked")) kind = MenuKind::check;
    else if (entry.contains("items")) kind = MenuKind::submenu;
    else if (entry.contains("icon")) kind = MenuKind::icon;
    return create(kind, entry);
}

// The whole list is checked before the container changes, so an error leaves it as it was. The
// list must not be the container's own items, since a vector cannot insert a range of itself.
Status insert_items(MenuNode& container, const std::vector<MenuRef>& items, std::size_t position) {
    if (!container.holds_items()) return Error("Only a menu or a submenu holds items.");
    // A position equal to the size appends: with 3 items, 3 is accepted and 4 is refused.
    if (position > container.items.size())
        return Error("The position " + std::to_string(position) + " is past the end of the menu (" +
                     std::to_string(container.items.size()) + " items).");
    for (const auto& item : items) {
        if (item->kind == MenuKind::menu) return Error("A menu cannot be an item of another menu.");
        // If A holds B, putting A into B is refused, because contains finds B below A. Such a loop
        // would make walks of the tree endless, and the shared pointers would keep one another
        // alive.
        if (contains(*item, &container)) return Error("A submenu cannot be an item of itself.");
    }
    container.items.insert(container.items.begin() + static_cast<std::ptrdiff_t>(position), items.begin(), items.end());
    return {};
}

Status remove_item(MenuNode& container, const MenuNode& item) {
    // Looks for this very object among the direct children, not for an equal id. If it is held
    // twice, the first place alone is cleared.
    auto it = std::find_if(container.items.begin(), container.items.end(),
                           [&](const MenuRef& child) { return child.get() == &item; });
    if (it == container.items.end()) return Error("The item is not in this menu.");
    container.items.erase(it);
    return {};
}

MenuRef remove_item_at(MenuNode& container, std::size_t position) {
    // Past the end the answer is null rather than an error, so the caller must check it.
    if (position >= container.items.size()) return nullptr;
    // Copied before the erase, which drops the container's reference and might otherwise destroy
    // the item.
    MenuRef removed = container.items[position];
    container.items.erase(container.items.begin() + static_cast<std::ptrdiff_t>(position));
    return removed;
}

// Searches the direct children and not deeper submenus; with equal ids the first one wins, and
// null means none.
MenuRef child_with_id(const MenuNode& container, std::string_view id) {
    for (const auto& child : container.items)
        if (child->id == id) return child;
    return nullptr;
}

MenuRef default_menu(std::string_view app_name, std::uint64_t& next_id) {
    // Leaves the listener at its defaults, an empty window and channel 0, because no page made
    // these items.
    auto node = [&](MenuKind kind, std::string text, std::string predefined = {}) {
        auto made = std::make_shared<MenuNode>();
        made->kind = kind;
        made->id = std::to_string(next_id++);
        made->predefined = std::move(predefined);
        // An empty text takes the table's label if the name is known, so "Copy" gets "Copy" and a
        // separator stays without one. A given text is kept, as for the About item below.
        made->text = predefined_named(made->predefined) && text.empty() ? predefined_named(made->predefined)->text
                                                                         : std::move(text);
        return made;
    };
    auto predefined = [&](const char* name) { return node(MenuKind::predefined, {}, name); };
    auto submenu = [&](const char* text, std::vector<MenuRef> items) {
        // The children are arguments and so exist before this node takes its number. Starting from
        // 1, the root is 1, Close Window 2, Quit 3 and File 4.
        auto made = node(MenuKind::submenu, text);
        made->items = std::move(items);
        return made;
    };
    auto root = node(MenuKind::menu, {});
    // Nodes are made anew for each place, so Close Window under File and under Window are two
    // items with different ids.
    root->items = {
        submenu("File", {predefined("CloseWindow"), predefined("Quit")}),
        submenu("Edit", {predefined("Undo"), predefined("Redo"), predefined("Separator"), predefined("Cut"),
                         predefined("Copy"), predefined("Paste"), predefined("Separator"), predefined("SelectAll")}),
        submenu("View", {predefined("Fullscreen")}),
        submenu("Window", {predefined("Minimize"), predefined("Maximize"), predefined("Separator"),
                           predefined("CloseWindow")}),
        submenu("Help", {node(MenuKind::predefined, "About " + std::string(app_name), "About")}),
    };
    return root;
}

}  // namespace kova_desktop::shell
