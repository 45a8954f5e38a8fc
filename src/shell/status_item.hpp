#pragma once
// The status item in the desktop's tray (StatusNotifierItem through
// libayatana-appindicator3) with a GtkMenu built from its description. Its
// activations go to the shell's menu-event handler.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "main/window_shell.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _AppIndicator AppIndicator;

namespace kova_desktop::shell {

class DesktopShell;

class StatusItem {
public:
    explicit StatusItem(DesktopShell& shell) : shell_(shell) {}
    ~StatusItem();
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;

    // icon_file: a PNG; the tray shows it by name from its folder.
    Status create(const StatusItemSpec& spec, const std::string& icon_file);
    void set_checked(std::string_view id, bool on);
    void set_enabled(std::string_view id, bool on);
    void set_visible(std::string_view id, bool on);
    void set_label(std::string_view text);
    void set_text(std::string_view id, std::string_view text);
    // Drawn into a PNG in `folder`, the tray's picture folder; no name: the
    // regular icon. False when the picture could not be drawn or saved.
    bool set_picture(const StatusPicture& picture, const std::filesystem::path& folder);
    void set_tooltip(std::string_view text);
    // What the item shows (for the test driver).
    const std::string& picture_name() const { return picture_name_; }
    const std::string& tooltip() const { return tooltip_; }
    // The label shown next to the icon (for the test driver).
    const std::string& label() const { return label_; }
    // The menu (for the test driver); null before create.
    GtkWidget* menu() const { return menu_; }
    GtkWidget* item(std::string_view id) const;

private:
    GtkWidget* build_menu(const std::vector<StatusMenuEntry>& entries);

    DesktopShell& shell_;
    AppIndicator* indicator_ = nullptr;  // owned
    GtkWidget* menu_ = nullptr;          // owned (a floating reference sunk here)
    std::map<std::string, std::vector<GtkWidget*>, std::less<>> items_;
    std::string label_;
    std::string regular_icon_;
    std::string picture_name_;
    std::string tooltip_;
};

}  // namespace kova_desktop::shell
