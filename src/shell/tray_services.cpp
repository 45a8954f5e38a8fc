// The tray service: pages put icons of their own in the desktop's tray,
// with a picture, a title, a tooltip and a menu made by the menu service.
// The desktop's tray opens the menu itself and reports no clicks, so the
// page's channel hears nothing from here.

#include <filesystem>
#include <utility>

#include "shell/desktop_shell.hpp"
#include "shell/page_menu.hpp"
#include "shell/page_menu_host.hpp"
#include "shell/page_tray.hpp"
#include "shell/plugin_service_rows.hpp"
#include "shell/shell_window.hpp"

namespace kova_desktop::shell {
namespace {

namespace types = json::types;

PluginParam rid_param() { return {"rid", types::u32()}; }

Result<TrayRef> addressed(PluginCall& call) { return call.caller.resources.tray(call.args.unsigned_int("rid")); }

// A menu as [rid, kind] of a menu or submenu, or null for none.
Result<MenuRef> read_menu(const Json& value, const ResourceTable& resources) {
    if (value.is_null()) return MenuRef();
    auto rid = value.is_array() && value.size() == 2 ? resource_number(value[0]) : std::nullopt;
    if (!rid || !value[1].is_string()) return Error("A tray's menu is given as [rid, kind].");
    auto kind = menu_kind_named(value[1].get<std::string>());
    if (!kind || (*kind != MenuKind::menu && *kind != MenuKind::submenu))
        return Error("A tray's menu is a Menu or a Submenu.");
    return menu_resource(resources, *rid, *kind);
}

// The folder is the page's to choose, the file names are the tray's own.
Result<std::filesystem::path> read_folder(const std::optional<std::string>& path) {
    if (!path || path->empty()) return std::filesystem::path();
    std::filesystem::path folder(*path);
    if (!folder.is_absolute()) return Error("The folder for tray pictures must be an absolute path.");
    return folder;
}

std::optional<std::string> optional_text(const Json& options, const char* key) {
    auto it = options.find(key);
    if (it == options.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

CommandOutcome create(PluginCall& call) {
    static const Json kNoOptions = Json::object();
    const Json& given = call.args.value("options");
    const Json& options = given.is_null() ? kNoOptions : given;
    if (!options.is_object()) return Error("The options of a tray icon are an object.");
    // Everything is read before the icon appears, so a bad option leaves no
    // half-made icon behind.
    auto icon = read_icon(options.value("icon", Json(nullptr)), call.caller.resources);
    if (!icon) return std::move(icon).error();
    auto menu = read_menu(options.value("menu", Json(nullptr)), call.caller.resources);
    if (!menu) return std::move(menu).error();
    auto folder = read_folder(optional_text(options, "tempDirPath"));
    if (!folder) return std::move(folder).error();

    auto tray = call.shell.page_menus().add_tray(optional_text(options, "id").value_or(""));
    if (!tray) return std::move(tray).error();
    auto& made = **tray;
    made.set_picture_folder(*folder);
    if (*icon) {
        if (auto shown = made.set_icon(*icon); !shown) {
            call.shell.page_menus().remove_tray(made.id());
            return std::move(shown).error();
        }
    }
    made.set_menu(*menu);
    made.set_tooltip(optional_text(options, "tooltip"));
    made.set_title(optional_text(options, "title"));
    return Json::array({call.caller.resources.add(*tray), made.id()});
}

CommandOutcome get_by_id(PluginCall& call) {
    TrayRef tray = call.shell.page_menus().tray(call.args.text("id"));
    if (!tray) return Json(nullptr);
    return Json(call.caller.resources.add(tray));
}

CommandOutcome remove_by_id(PluginCall& call) {
    call.shell.page_menus().remove_tray(call.args.text("id"));
    return Json(nullptr);
}

CommandOutcome set_icon(PluginCall& call) {
    auto tray = addressed(call);
    if (!tray) return std::move(tray).error();
    auto icon = read_icon(call.args.value("icon"), call.caller.resources);
    if (!icon) return std::move(icon).error();
    return (*tray)->set_icon(*icon);
}

CommandOutcome set_menu(PluginCall& call) {
    auto tray = addressed(call);
    if (!tray) return std::move(tray).error();
    auto menu = read_menu(call.args.value("menu"), call.caller.resources);
    if (!menu) return std::move(menu).error();
    (*tray)->set_menu(*menu);
    return Json(nullptr);
}

CommandOutcome set_tooltip(PluginCall& call) {
    auto tray = addressed(call);
    if (!tray) return std::move(tray).error();
    (*tray)->set_tooltip(call.args.optional_text("tooltip"));
    return Json(nullptr);
}

CommandOutcome set_title(PluginCall& call) {
    auto tray = addressed(call);
    if (!tray) return std::move(tray).error();
    (*tray)->set_title(call.args.optional_text("title"));
    return Json(nullptr);
}

CommandOutcome set_visible(PluginCall& call) {
    auto tray = addressed(call);
    if (!tray) return std::move(tray).error();
    (*tray)->set_visible(call.args.value("visible").get<bool>());
    return Json(nullptr);
}

CommandOutcome set_temp_dir_path(PluginCall& call) {
    auto tray = addressed(call);
    if (!tray) return std::move(tray).error();
    auto folder = read_folder(call.args.optional_text("path"));
    if (!folder) return std::move(folder).error();
    (*tray)->set_picture_folder(*folder);
    return Json(nullptr);
}

// Template pictures (drawn in the panel's own colour) and a choice of
// mouse button belong to other desktops' trays: this tray draws every
// picture as it is and opens the menu on any click.
CommandOutcome set_tray_only_elsewhere(PluginCall& call) {
    auto tray = addressed(call);
    if (!tray) return std::move(tray).error();
    return Json(nullptr);
}

CommandOutcome set_icon_with_as_template(PluginCall& call) { return set_icon(call); }

}  // namespace

std::vector<PluginService> tray_services() {
    return {
        {"plugin:tray|get_by_id", {{"id", types::text()}}, &get_by_id},
        {"plugin:tray|new", {{"options", types::optional(types::any())}, PluginParam::optional_channel("handler")}, &create},
        {"plugin:tray|remove_by_id", {{"id", types::text()}}, &remove_by_id},
        {"plugin:tray|set_icon", {rid_param(), {"icon", types::optional(types::any())}}, &set_icon},
        {"plugin:tray|set_icon_as_template", {rid_param(), {"asTemplate", types::boolean()}}, &set_tray_only_elsewhere},
        {"plugin:tray|set_icon_with_as_template",
         {rid_param(), {"icon", types::optional(types::any())}, {"asTemplate", types::boolean()}},
         &set_icon_with_as_template},
        {"plugin:tray|set_menu", {rid_param(), {"menu", types::optional(types::any())}}, &set_menu},
        {"plugin:tray|set_show_menu_on_left_click", {rid_param(), {"onLeft", types::boolean()}}, &set_tray_only_elsewhere},
        {"plugin:tray|set_temp_dir_path", {rid_param(), {"path", types::optional(types::text())}}, &set_temp_dir_path},
        {"plugin:tray|set_title", {rid_param(), {"title", types::optional(types::text())}}, &set_title},
        {"plugin:tray|set_tooltip", {rid_param(), {"tooltip", types::optional(types::text())}}, &set_tooltip},
        {"plugin:tray|set_visible", {rid_param(), {"visible", types::boolean()}}, &set_visible},
    };
}

}  // namespace kova_desktop::shell
