#include "role_names.hpp"

#include <algorithm>
#include <map>

namespace agent_desktop {
namespace {

const std::map<AtspiRole, const char*>& named_roles() {
    static const std::map<AtspiRole, const char*> names = {
        {ATSPI_ROLE_APPLICATION, "application"},
        {ATSPI_ROLE_FRAME, "window"},
        {ATSPI_ROLE_WINDOW, "window"},
        {ATSPI_ROLE_DIALOG, "dialog"},
        {ATSPI_ROLE_ALERT, "dialog"},
        {ATSPI_ROLE_FILE_CHOOSER, "dialog"},
        {ATSPI_ROLE_PUSH_BUTTON, "button"},
        {ATSPI_ROLE_TOGGLE_BUTTON, "togglebutton"},
        {ATSPI_ROLE_CHECK_BOX, "checkbox"},
        {ATSPI_ROLE_RADIO_BUTTON, "radiobutton"},
        {ATSPI_ROLE_COMBO_BOX, "combobox"},
        {ATSPI_ROLE_SPIN_BUTTON, "spinbutton"},
        {ATSPI_ROLE_SLIDER, "slider"},
        {ATSPI_ROLE_SCROLL_BAR, "scrollbar"},
        {ATSPI_ROLE_PROGRESS_BAR, "progressindicator"},
        {ATSPI_ROLE_LEVEL_BAR, "levelindicator"},
        {ATSPI_ROLE_PASSWORD_TEXT, "securetextfield"},
        {ATSPI_ROLE_LABEL, "statictext"},
        {ATSPI_ROLE_STATIC, "statictext"},
        {ATSPI_ROLE_CAPTION, "statictext"},
        {ATSPI_ROLE_LINK, "link"},
        {ATSPI_ROLE_IMAGE, "image"},
        {ATSPI_ROLE_ICON, "image"},
        {ATSPI_ROLE_PANEL, "group"},
        {ATSPI_ROLE_FILLER, "group"},
        {ATSPI_ROLE_GROUPING, "group"},
        {ATSPI_ROLE_SECTION, "group"},
        {ATSPI_ROLE_FORM, "group"},
        {ATSPI_ROLE_LIST, "list"},
        {ATSPI_ROLE_LIST_BOX, "list"},
        {ATSPI_ROLE_LIST_ITEM, "row"},
        {ATSPI_ROLE_TABLE_ROW, "row"},
        {ATSPI_ROLE_TABLE, "table"},
        {ATSPI_ROLE_TREE_TABLE, "outline"},
        {ATSPI_ROLE_TREE, "outline"},
        {ATSPI_ROLE_TREE_ITEM, "treeitem"},
        {ATSPI_ROLE_TABLE_CELL, "cell"},
        {ATSPI_ROLE_COLUMN_HEADER, "columnheader"},
        {ATSPI_ROLE_TABLE_COLUMN_HEADER, "columnheader"},
        {ATSPI_ROLE_ROW_HEADER, "rowheader"},
        {ATSPI_ROLE_TABLE_ROW_HEADER, "rowheader"},
        {ATSPI_ROLE_MENU_BAR, "menubar"},
        {ATSPI_ROLE_MENU, "menu"},
        {ATSPI_ROLE_MENU_ITEM, "menuitem"},
        {ATSPI_ROLE_CHECK_MENU_ITEM, "menuitem"},
        {ATSPI_ROLE_RADIO_MENU_ITEM, "menuitem"},
        {ATSPI_ROLE_TEAROFF_MENU_ITEM, "menuitem"},
        {ATSPI_ROLE_PAGE_TAB_LIST, "tabgroup"},
        {ATSPI_ROLE_PAGE_TAB, "tab"},
        {ATSPI_ROLE_TOOL_BAR, "toolbar"},
        {ATSPI_ROLE_STATUS_BAR, "statusbar"},
        {ATSPI_ROLE_SCROLL_PANE, "scrollarea"},
        {ATSPI_ROLE_VIEWPORT, "scrollarea"},
        {ATSPI_ROLE_SPLIT_PANE, "splitgroup"},
        {ATSPI_ROLE_SEPARATOR, "separator"},
        {ATSPI_ROLE_HEADING, "heading"},
        {ATSPI_ROLE_PARAGRAPH, "statictext"},
        {ATSPI_ROLE_DOCUMENT_FRAME, "document"},
        {ATSPI_ROLE_DOCUMENT_TEXT, "document"},
        {ATSPI_ROLE_DOCUMENT_WEB, "document"},
        {ATSPI_ROLE_TOOL_TIP, "tooltip"},
        {ATSPI_ROLE_DRAWING_AREA, "canvas"},
        {ATSPI_ROLE_CANVAS, "canvas"},
    };
    return names;
}

// Roles without a name of their own keep the toolkit's words, run together
// ("table column header" reads "tablecolumnheader").
std::string joined_nick(AtspiRole role) {
    auto* enum_class = static_cast<GEnumClass*>(g_type_class_ref(ATSPI_TYPE_ROLE));
    GEnumValue* found = g_enum_get_value(enum_class, role);
    std::string nick = found && found->value_nick ? found->value_nick : "unknown";
    g_type_class_unref(enum_class);
    nick.erase(std::remove(nick.begin(), nick.end(), '-'), nick.end());
    return nick;
}

}  // namespace

std::string role_name(AtspiRole role, bool multi_line) {
    if (role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_ENTRY) return multi_line ? "textarea" : "textfield";
    auto named = named_roles().find(role);
    if (named != named_roles().end()) return named->second;
    return joined_nick(role);
}

}  // namespace agent_desktop
