// The menu service: pages build menus and items as resources, change them,
// and show them as a window's menu bar or as a pop-up menu. An item made
// with a channel announces its id there when it is chosen.

#include <algorithm>
#include <utility>

#include "shell/desktop_shell.hpp"
#include "shell/menu_bar.hpp"
#include "shell/page_menu.hpp"
#include "shell/page_menu_host.hpp"
#include "shell/plugin_service_rows.hpp"
#include "shell/shell_window.hpp"

namespace kova_desktop::shell {
namespace {

namespace types = json::types;

PluginParam rid_param() { return {"rid", types::u32()}; }
PluginParam kind_param() { return {"kind", types::word("ItemKind", menu_kind_names())}; }
PluginParam items_param() { return {"items", types::list(types::any())}; }
PluginParam position_param() { return {"position", types::u32()}; }

// Dereferences without a check, relying on the argument being declared through kind_param as one
// of menu_kind_names. A service whose parameter list lacks it must not get here.
MenuKind kind_of(PluginCall& call) { return *menu_kind_named(call.args.text("kind")); }

// The rid is looked up in the calling window's own resource table, together with the kind the page
// says it has.
Result<MenuRef> addressed(PluginCall& call) {
    return menu_resource(call.caller.resources, call.args.unsigned_int("rid"), kind_of(call));
}

// Items made by this factory are tied to the caller's window label and the "handler" channel of
// this call, and take their ids from the shell-wide page_menus.
MenuFactory factory(PluginCall& call) {
    return MenuFactory(call.caller.resources, MenuListener{call.caller.spec.label, call.args.channel("handler")},
                       call.shell.page_menus().next_item_id());
}

// [rid, id]: a new resource for the menu in the caller's table.
Json handed_over(PluginCall& call, const MenuRef& node) {
    // A null node becomes JSON null, so callers can pass on a lookup that found nothing without
    // testing it first.
    if (!node) return nullptr;
    return Json::array({call.caller.resources.add(node), node->id});
}

// [rid, id, kind]
Json handed_over_with_kind(PluginCall& call, const MenuRef& node) {
    // The kind goes along because the page cannot know in advance what sort of item it gets back.
    if (!node) return nullptr;
    return Json::array({call.caller.resources.add(node), node->id, menu_kind_name(node->kind)});
}

// Every change shows the menus again wherever they are shown.
CommandOutcome changed(PluginCall& call, Status status) {
    // A failed change goes back as the error and nothing is redrawn; a successful one answers
    // null.
    if (!status) return std::move(status).error();
    call.shell.page_menus().refresh();
    return Json(nullptr);
}

CommandOutcome create(PluginCall& call) {
    auto maker = factory(call);
    auto node = maker.create(kind_of(call), call.args.value("options"));
    if (!node) return std::move(node).error();
    return handed_over(call, *node);
}

CommandOutcome create_default(PluginCall& call) {
    return handed_over(call, default_menu(call.shell.settings().product_name, call.shell.page_menus().next_item_id()));
}

// An explicit position wins, then at_end decides. In a container of three items append inserts at
// 3, prepend at 0, and insert with position 1 at 1. Whether a position is within range is left to
// insert_items.
CommandOutcome add_items(PluginCall& call, bool at_end, std::optional<std::size_t> position) {
    auto container = addressed(call);
    if (!container) return std::move(container).error();
    auto maker = factory(call);
    auto items = maker.read_items(call.args.value("items"));
    // All items are read before the container is touched, so an unreadable one leaves the menu as
    // it was.
    if (!items) return std::move(items).error();
    std::size_t where = position ? *position : at_end ? (*container)->items.size() : 0;
    return changed(call, insert_items(**container, *items, where));
}

CommandOutcome append(PluginCall& call) { return add_items(call, true, std::nullopt); }
CommandOutcome prepend(PluginCall& call) { return add_items(call, false, std::nullopt); }
CommandOutcome insert(PluginCall& call) { return add_items(call, false, call.args.unsigned_int("position")); }

CommandOutcome remove(PluginCall& call) {
    auto container = addressed(call);
    if (!container) return std::move(container).error();
    auto maker = factory(call);
    // read_items expects a list of items, so the single item is wrapped in an array of one;
    // front() then takes the only result.
    auto item = maker.read_items(Json::array({call.args.value("item")}));
    if (!item) return std::move(item).error();
    return changed(call, remove_item(**container, *item->front()));
}

CommandOutcome remove_at(PluginCall& call) {
    auto container = addressed(call);
    if (!container) return std::move(container).error();
    // The reference keeps the item alive after it has left the container, so it can still be
    // handed to the page as a resource.
    MenuRef removed = remove_item_at(**container, call.args.unsigned_int("position"));
    // Null means nothing was removed: the menus need no redraw and the page gets null, not an
    // error.
    if (removed) call.shell.page_menus().refresh();
    return handed_over_with_kind(call, removed);
}

CommandOutcome items(PluginCall& call) {
    auto container = addressed(call);
    if (!container) return std::move(container).error();
    Json list = Json::array();
    // Every listing adds new resources: a page that lists a menu of three items twice holds six
    // more rids, which all lead to the same three items.
    for (const auto& item : (*container)->items) list.push_back(handed_over_with_kind(call, item));
    return list;
}

CommandOutcome get(PluginCall& call) {
    auto container = addressed(call);
    if (!container) return std::move(container).error();
    // An id that matches no child answers null, not an error.
    return handed_over_with_kind(call, child_with_id(**container, call.args.text("id")));
}

// {"Logical": {"x", "y"}} or {"Physical": {"x", "y"}}, within the web view.
Result<std::pair<int, int>> read_position(const Json& at, int scale) {
    // Exactly one key is allowed, since that key is read as the unit.
    if (!at.is_object() || at.size() != 1) return Error("A position is {\"Logical\": {x, y}} or {\"Physical\": {x, y}}.");
    const std::string& unit = at.begin().key();
    const Json& point = at.begin().value();
    if ((unit != "Logical" && unit != "Physical") || !point.is_object() || !point.contains("x") ||
        !point.contains("y") || !point["x"].is_number() || !point["y"].is_number())
        return Error("A position is {\"Logical\": {x, y}} or {\"Physical\": {x, y}}.");
    // GTK works in logical pixels, so physical ones are divided by the window's scale:
    // {"Physical": {"x": 300, "y": 200}} at scale 2 becomes 150, 100. Logical values are left
    // alone.
    double divisor = unit == "Physical" ? scale : 1;
    double x = point["x"].get<double>() / divisor, y = point["y"].get<double>() / divisor;
    // Written as a negated "all in range" so that NaN, for which every comparison is false, is
    // refused too. The upper bound keeps the conversion to int below within range.
    if (!(x >= 0 && y >= 0 && x < 1e6 && y < 1e6)) return Error("The position is outside the window.");
    // Fractions are cut off, not rounded: 10.9 becomes 10.
    return std::pair<int, int>(static_cast<int>(x), static_cast<int>(y));
}

// Without a "window" argument the caller's own window is meant. A label that matches no window
// gives null, which the callers have to turn into an error.
ShellWindow* window_named(PluginCall& call) {
    auto label = call.args.optional_text("window");
    return label ? call.shell.find(*label) : &call.caller;
}

CommandOutcome popup(PluginCall& call) {
    auto menu = addressed(call);
    if (!menu) return std::move(menu).error();
    if (!(*menu)->holds_items()) return Error("Only a menu or a submenu opens as a pop-up menu.");
    ShellWindow* window = window_named(call);
    if (!window) return Error("window not found");
    // Stays empty when the page names no position; the choice of place is then up to page_menus.
    std::optional<std::pair<int, int>> at;
    if (call.args.has("at")) {
        // The scale becomes a divisor in read_position, so it is kept at 1 or more. It is taken
        // from the target window, which may be on another screen than the caller's.
        auto point = read_position(call.args.value("at"), std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window->window))));
        if (!point) return std::move(point).error();
        at = *point;
    }
    return call.shell.page_menus().popup(*menu, *window, at);
}

// For services without a "kind" argument: the kind is fixed to menu, so kind_of is not called.
Result<MenuRef> whole_menu(PluginCall& call) {
    return menu_resource(call.caller.resources, call.args.unsigned_int("rid"), MenuKind::menu);
}

CommandOutcome set_as_app_menu(PluginCall& call) {
    auto menu = whole_menu(call);
    if (!menu) return std::move(menu).error();
    // Whatever menu set_app_menu returns becomes a new resource of the caller, or null if it
    // returns none.
    return handed_over(call, call.shell.page_menus().set_app_menu(*menu));
}

CommandOutcome set_as_window_menu(PluginCall& call) {
    auto menu = whole_menu(call);
    if (!menu) return std::move(menu).error();
    ShellWindow* window = window_named(call);
    if (!window) return Error("window not found");
    return handed_over(call, call.shell.page_menus().set_window_menu(*window, *menu));
}

// The application menu of this desktop has no Help or Window menu of its
// own to hand over: the submenu is checked and stays where the page put it.
CommandOutcome set_as_special_submenu(PluginCall& call) {
    auto submenu = menu_resource(call.caller.resources, call.args.unsigned_int("rid"), MenuKind::submenu);
    if (!submenu) return std::move(submenu).error();
    return Json(nullptr);
}

// Adds a test of the kind to addressed, so that asking for a property the kind lacks gives an
// error naming both. The predicate is a plain function pointer taking only the kind.
Result<MenuRef> addressed_with(PluginCall& call, bool (*has)(MenuKind), const char* what) {
    auto node = addressed(call);
    if (!node) return node;
    if (!has((*node)->kind))
        return Error("A " + std::string(menu_kind_name((*node)->kind)) + " has no " + what + ".");
    return node;
}

// Every kind but the whole menu has an enabled state; shaped as a predicate for addressed_with.
bool not_a_menu(MenuKind kind) { return kind != MenuKind::menu; }

CommandOutcome text(PluginCall& call) {
    auto node = addressed_with(call, &has_text, "text");
    if (!node) return std::move(node).error();
    return Json((*node)->text);
}

CommandOutcome set_text(PluginCall& call) {
    auto node = addressed_with(call, &has_text, "text");
    if (!node) return std::move(node).error();
    (*node)->text = call.args.text("text");
    // The empty braces are a successful Status, so changed goes straight on to the refresh.
    return changed(call, {});
}

CommandOutcome is_enabled(PluginCall& call) {
    auto node = addressed_with(call, &not_a_menu, "enabled state");
    if (!node) return std::move(node).error();
    return Json((*node)->enabled);
}

CommandOutcome set_enabled(PluginCall& call) {
    auto node = addressed_with(call, &not_a_menu, "enabled state");
    if (!node) return std::move(node).error();
    (*node)->enabled = call.args.value("enabled").get<bool>();
    return changed(call, {});
}

CommandOutcome set_accelerator(PluginCall& call) {
    auto node = addressed_with(call, &has_accelerator, "accelerator");
    if (!node) return std::move(node).error();
    // A missing accelerator and an empty one mean the same: the item loses its key.
    std::string accelerator = call.args.optional_text("accelerator").value_or("");
    if (!accelerator.empty()) {
        guint key = 0;
        GdkModifierType mods{};
        // Parsed only as a test, with 0 for a key GTK does not know. It runs before the
        // assignment, so a bad combination leaves the old one in place. The item keeps the page's
        // notation, not the GTK form.
        gtk_accelerator_parse(gtk_accelerator(accelerator).c_str(), &key, &mods);
        if (!key) return Error("\"" + accelerator + "\" is not a key combination.");
    }
    (*node)->accelerator = std::move(accelerator);
    return changed(call, {});
}

// The check services take no "kind" argument, since only a check item has a mark; the kind is
// given here instead.
Result<MenuRef> check_item(PluginCall& call) {
    return menu_resource(call.caller.resources, call.args.unsigned_int("rid"), MenuKind::check);
}

CommandOutcome is_checked(PluginCall& call) {
    auto node = check_item(call);
    if (!node) return std::move(node).error();
    return Json((*node)->checked);
}

CommandOutcome set_checked(PluginCall& call) {
    auto node = check_item(call);
    if (!node) return std::move(node).error();
    (*node)->checked = call.args.value("checked").get<bool>();
    return changed(call, {});
}

CommandOutcome set_icon(PluginCall& call) {
    auto node = addressed(call);
    if (!node) return std::move(node).error();
    if ((*node)->kind != MenuKind::icon && (*node)->kind != MenuKind::submenu)
        return Error("A " + std::string(menu_kind_name((*node)->kind)) + " has no icon.");
    // The icon is read with the caller's resource table at hand, and before the item is changed,
    // so an unreadable one leaves the current icon standing.
    auto icon = read_icon(call.args.value("icon"), call.caller.resources);
    if (!icon) return std::move(icon).error();
    (*node)->icon = std::move(icon).value();
    return changed(call, {});
}

}  // namespace

// Pairs each service name with its parameters and handler. A handler that goes through addressed
// needs both rid_param and kind_param in its list; those that fix the kind themselves, such as
// is_checked or set_as_app_menu, list only the rid. The two "_for_nsapp" names share one handler.
std::vector<PluginService> menu_services() {
    auto window = PluginParam{"window", types::optional(types::text())};
    return {
        {"plugin:menu|append", {rid_param(), kind_param(), items_param()}, &append},
        {"plugin:menu|create_default", {}, &create_default},
        {"plugin:menu|get", {rid_param(), kind_param(), {"id", types::text()}}, &get},
        {"plugin:menu|insert", {rid_param(), kind_param(), items_param(), position_param()}, &insert},
        {"plugin:menu|is_checked", {rid_param()}, &is_checked},
        {"plugin:menu|is_enabled", {rid_param(), kind_param()}, &is_enabled},
        {"plugin:menu|items", {rid_param(), kind_param()}, &items},
        {"plugin:menu|new",
         {kind_param(), {"options", types::optional(types::any())}, PluginParam::optional_channel("handler")},
         &create},
        {"plugin:menu|popup", {rid_param(), kind_param(), window, {"at", types::optional(types::any())}}, &popup},
        {"plugin:menu|prepend", {rid_param(), kind_param(), items_param()}, &prepend},
        {"plugin:menu|remove", {rid_param(), kind_param(), {"item", types::list(types::any())}}, &remove},
        {"plugin:menu|remove_at", {rid_param(), kind_param(), position_param()}, &remove_at},
        {"plugin:menu|set_accelerator",
         {rid_param(), kind_param(), {"accelerator", types::optional(types::text())}},
         &set_accelerator},
        {"plugin:menu|set_as_app_menu", {rid_param()}, &set_as_app_menu},
        {"plugin:menu|set_as_help_menu_for_nsapp", {rid_param()}, &set_as_special_submenu},
        {"plugin:menu|set_as_window_menu", {rid_param(), window}, &set_as_window_menu},
        {"plugin:menu|set_as_windows_menu_for_nsapp", {rid_param()}, &set_as_special_submenu},
        {"plugin:menu|set_checked", {rid_param(), {"checked", types::boolean()}}, &set_checked},
        {"plugin:menu|set_enabled", {rid_param(), kind_param(), {"enabled", types::boolean()}}, &set_enabled},
        {"plugin:menu|set_icon", {rid_param(), kind_param(), {"icon", types::optional(types::any())}}, &set_icon},
        {"plugin:menu|set_text", {rid_param(), kind_param(), {"text", types::text()}}, &set_text},
        {"plugin:menu|text", {rid_param(), kind_param()}, &text},
    };
}

}  // namespace kova_desktop::shell
