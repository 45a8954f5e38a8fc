/*
 * The overrides read and write plain public members, so a test can prepare a state, such as a
 * fullscreen window, and read back what the calls left behind. A window has to be in `windows`
 * before show, hide or focus change anything; for an unknown label they leave the state alone and
 * still return a default Status. The focus is one label kept apart from the window entries, so two
 * windows can't hold it at once. Nothing here locks, so the caller must order calls and reads that
 * come from different threads.
 */
#pragma once
// A window system in memory that keeps each window's visibility and which
// window has the focus, so that showing, hiding and focusing can be checked
// without a display. Menu check marks and message dialogs are recorded.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "main/window_shell.hpp"

namespace kova_desktop::testing {

class MemoryWindows final : public WindowShell {
public:
    struct Window {
        WindowSpec spec;
        bool visible = false;
        bool fullscreen = false;
        bool dialog_attached = false;  // a dialog or drop-down of its own shows over it
    };

    bool exists(std::string_view label) const override { return windows.count(std::string(label)) != 0; }
    bool is_visible(std::string_view label) const override {
        // The map is keyed by std::string with the default comparison, so a string_view must be
        // turned into a string before each lookup.
        auto it = windows.find(std::string(label));
        return it != windows.end() && it->second.visible;
    }
    Status show(std::string_view label) override {
        // Showing doesn't move the focus; a caller that wants both must also call focus().
        if (auto it = windows.find(std::string(label)); it != windows.end()) it->second.visible = true;
        return {};
    }
    Status hide(std::string_view label) override {
        if (auto it = windows.find(std::string(label)); it != windows.end()) {
            it->second.visible = false;
            // A hidden window can't keep the focus. It isn't passed on to another window, so
            // afterwards no label is focused.
            if (focused == label) focused.reset();
        }
        return {};
    }
    Status focus(std::string_view label) override {
        // Only existence is checked, so a hidden window can take the focus while is_visible()
        // stays false.
        if (exists(label)) focused = std::string(label);
        return {};
    }
    // Closing only hides: the entry stays and exists() remains true until destroy() erases it.
    Status close(std::string_view label) override { return hide(label); }
    Status destroy(std::string_view label) override {
        windows.erase(std::string(label));
        if (focused == label) focused.reset();
        return {};
    }
    std::vector<std::string> labels() const override {
        std::vector<std::string> out;
        // Labels come out in the map's sorted order; `created` holds the order of creation.
        for (const auto& [label, window] : windows) out.push_back(label);
        return out;
    }
    bool is_focused(std::string_view label) const override { return focused && *focused == label; }
    bool has_attached_dialog(std::string_view label) const override {
        auto it = windows.find(std::string(label));
        return it != windows.end() && it->second.dialog_attached;
    }
    Result<bool> is_fullscreen(std::string_view label) const override {
        auto it = windows.find(std::string(label));
        // Unlike is_visible(), an unknown label is an error here, so it can't be mistaken for a
        // window that isn't fullscreen.
        if (it == windows.end()) return Error("The window " + std::string(label) + " is not open.");
        return it->second.fullscreen;
    }
    Status create(const WindowSpec& spec) override {
        // A new window starts hidden, whatever its spec holds. Creating a label again replaces the
        // entry and resets its flags, while `created` gets the label a second time.
        windows[spec.label] = Window{spec};
        created.push_back(spec.label);
        return {};
    }
    void set_menu_checked(std::string_view id, bool on) override { checked[std::string(id)] = on; }
    Result<bool> menu_checked(std::string_view id) const override {
        auto it = checked.find(std::string(id));
        // An item is known only once set_menu_checked() has named it or a test has put it in
        // `checked`.
        if (it == checked.end()) return Error("There is no menu item " + std::string(id) + ".");
        return it->second;
    }
    Status create_status_item(const StatusItemSpec& spec) override {
        status_item = spec;
        return {};
    }
    void show_message(std::string_view title, std::string_view message) override {
        messages.emplace_back(std::string(title), std::string(message));
    }
    void request_exit(int code) override { exit_requested = code; }
    void set_menu_enabled(std::string_view id, bool on) override { enabled[std::string(id)] = on; }
    void set_menu_visible(std::string_view id, bool on) override { shown[std::string(id)] = on; }
    void set_status_label(std::string_view text) override { status_label = std::string(text); }
    void set_menu_text(std::string_view id, std::string_view text) override { texts[std::string(id)] = std::string(text); }
    bool set_status_picture(const StatusPicture& picture) override {
        if (refuse_pictures) return false;
        pictures.push_back(picture);
        return true;
    }
    void set_status_tooltip(std::string_view text) override { status_tooltip = std::string(text); }
    // Answers the next folder dialog with `folder_answer` (outer nothing:
    // the dialog is dropped unanswered).
    Status choose_folder(std::string_view parent, std::string_view title, const std::optional<std::string>& start,
                         std::function<void(std::optional<std::string>)> done) override {
        folder_dialogs.push_back({std::string(title), std::string(parent), start});
        // The answer is given before choose_folder() returns, so `done` must cope with running
        // inside the call. The dialog is recorded first, so `done` already finds it in the list.
        if (folder_answer) done(*folder_answer);
        return {};
    }

    std::map<std::string, Window> windows;
    std::vector<std::string> created;
    std::optional<std::string> focused;
    std::map<std::string, bool> checked;
    std::optional<StatusItemSpec> status_item;
    std::vector<std::pair<std::string, std::string>> messages;
    std::optional<int> exit_requested;
    // Menu entries changed after they were built, and the status item's label.
    std::map<std::string, bool> enabled;
    std::map<std::string, bool> shown;
    std::string status_label;
    std::map<std::string, std::string> texts;
    // Every picture put on the status item, in order; none while refusing.
    std::vector<StatusPicture> pictures;
    bool refuse_pictures = false;
    std::string status_tooltip;
    struct FolderDialog {
        std::string title;
        std::string parent;
        std::optional<std::string> start;
    };
    std::vector<FolderDialog> folder_dialogs;
    // To answer with no folder chosen, the outer optional must be set around an empty inner one,
    // as emplace(std::nullopt) does; assigning std::nullopt clears the outer one. The answer isn't
    // used up, so later dialogs get it too.
    std::optional<std::optional<std::string>> folder_answer;
};

}  // namespace kova_desktop::testing
