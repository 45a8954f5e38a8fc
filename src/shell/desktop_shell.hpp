#pragma once
// Our desktop-application layer over GTK 3 and WebKitGTK 4.1: labelled
// windows with one web view each, the page, asset and command-bridge
// schemes, events and channel messages to pages, the `plugin:` services and
// the application menu. Every GTK and WebKit call happens on the main thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "config/window_icon.hpp"
#include "main/command_call.hpp"
#include "main/events.hpp"
#include "main/window_events.hpp"
#include "main/window_shell.hpp"
#include "main/window_state_file.hpp"
#include "runtime/runtime.hpp"

// WebKit's own type names, declared here so that users of the shell need no
// WebKit headers.
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace kova_desktop::native {
class Autostart;
class BrowserOpener;
}

namespace kova_desktop::shell {

// What a page or asset request gets back.
struct SchemeResponse {
    int status = 200;
    std::string mime = "text/plain";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

struct SchemeRequest {
    std::string uri;
    std::string path;  // percent-decoded, begins with "/"
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;
};

using SchemeHandler = std::function<SchemeResponse(const SchemeRequest&)>;

// A request for a widget page and the window whose web view made it ("" for
// none of ours).
struct WidgetRequest {
    std::string method;
    std::string host;
    std::string path;  // as requested, not decoded
    std::string window_label;
};
using WidgetHandler = std::function<SchemeResponse(const WidgetRequest&)>;
// Whether a frame in this window may load this outside address in place:
// the outside page a widget shell was just served to embed.
using EmbedAdmission = std::function<bool(std::string_view window_label, std::string_view address)>;

// Whether a `plugin:` key ("plugin:window|close") may be called from this
// window by a page of this kind (local: served by the application itself).
using AccessCheck = std::function<bool(std::string_view key, std::string_view window_label, bool local_origin)>;

struct ShellHandlers {
    std::function<void(CommandCall)> command;
    std::function<bool(const std::string& label, WindowEventKind kind)> window_event;
    std::function<void(const std::string& label)> window_ready;
    std::function<void(std::string_view id)> menu_event;
    std::function<bool(const RunEvent& event)> run_event;
};

struct ShellSettings {
    std::string page_scheme = "kova";
    std::string asset_scheme = "asset";
    std::filesystem::path data_dir;        // web-view storage of the app's own windows
    std::filesystem::path config_dir;      // .window-state.json
    std::string identifier;
    std::string product_name;
    std::string version;
};

struct ShellWindow;
struct FolderDialog;
class MenuBar;
class StatusItem;
class PageMenuHost;

// Opens the display for GTK; false when there is none.
bool open_display(int& argc, char**& argv);

class DesktopShell final : public WindowShell, public EventSink {
public:
    // gtk_init must have succeeded before.
    DesktopShell(runtime::Runtime& runtime, ShellSettings settings);
    ~DesktopShell() override;

    void set_handlers(ShellHandlers handlers) { handlers_ = std::move(handlers); }
    void set_page_handler(SchemeHandler handler) { page_handler_ = std::move(handler); }
    void set_asset_handler(SchemeHandler handler) { asset_handler_ = std::move(handler); }
    void set_widget_handler(WidgetHandler handler) { widget_handler_ = std::move(handler); }
    void set_embed_admission(EmbedAdmission admission) { embed_admission_ = std::move(admission); }
    void set_access_check(AccessCheck check) { access_check_ = std::move(check); }
    // Where outside links of the application's windows go (the user's browser).
    void set_link_opener(std::shared_ptr<native::BrowserOpener> opener) { link_opener_ = std::move(opener); }
    native::BrowserOpener* link_opener() const { return link_opener_.get(); }
    // The login item behind the pages' start-at-login service.
    void set_autostart(std::shared_ptr<native::Autostart> autostart) { autostart_ = std::move(autostart); }
    native::Autostart* autostart() const { return autostart_.get(); }

    // The page origin ("kova://localhost") and the address of "index.html…".
    // In a development run both come from the development server's address,
    // and that origin is then the only one that reaches the command bridge.
    std::string page_origin() const;
    std::string page_address(std::string_view relative) const;
    // "http://127.0.0.1:1421/": the front end is loaded from there.
    void use_development_address(std::string address) { development_address_ = std::move(address); }
    // This run's mark of bridge requests whose body the page-side guard read
    // into bytes (see bridge_body_forms.hpp); secret to that guard's script.
    const std::string& bridge_body_mark() const { return bridge_body_mark_; }

    // The icon of every window, those open now and those opened later.
    void set_window_icon(const config::WindowIcon& icon);

    // Runs the GTK loop until the application exits; answers the exit code.
    int run();
    // An exit request (Quit, a signal): the run-event handler may defer it.
    void request_exit(int code) override;
    // Ends the loop now with this code (after the exit event).
    void exit_now(int code);

    // WindowShell
    bool exists(std::string_view label) const override;
    bool is_visible(std::string_view label) const override;
    Status show(std::string_view label) override;
    Status hide(std::string_view label) override;
    Status focus(std::string_view label) override;
    Status close(std::string_view label) override;
    std::vector<std::string> labels() const override;
    bool is_minimized(std::string_view label) const override;
    bool is_focused(std::string_view label) const override;
    bool has_attached_dialog(std::string_view label) const override;
    Result<bool> is_fullscreen(std::string_view label) const override;
    Result<bool> is_maximized(std::string_view label) const override;
    Status set_fullscreen(std::string_view label, bool on) override;
    Status set_maximized(std::string_view label, bool on) override;
    Status unminimize(std::string_view label) override;
    Status create(const WindowSpec& spec) override;
    Status destroy(std::string_view label) override;
    Result<std::string> current_url(std::string_view label) const override;
    Status navigate(std::string_view label, std::string_view url) override;
    Status evaluate_script(std::string_view label, std::string_view script) override;
    Status reload(std::string_view label) override;
    Status set_zoom(std::string_view label, double factor) override;
    Status install_title_bar(std::string_view label, const TitleBarSpec& bar) override;
    Status install_script_host(std::string_view label, const ScriptHostSpec& host) override;
    Status evaluate_in_world(std::string_view label, std::string_view script, std::string_view world) override;
    Status fit_to_work_area(std::string_view label) override;
    Status open_url(std::string_view url) override;
    void set_menu_text(std::string_view id, std::string_view text) override;
    void set_menu_accelerator(std::string_view id, std::string_view accelerator) override;
    void set_menu_checked(std::string_view id, bool on) override;
    Result<bool> menu_checked(std::string_view id) const override;
    void set_menu_enabled(std::string_view id, bool on) override;
    void set_menu_visible(std::string_view id, bool on) override;
    void set_status_label(std::string_view text) override;
    bool set_status_picture(const StatusPicture& picture) override;
    void set_status_tooltip(std::string_view text) override;
    Status create_status_item(const StatusItemSpec& spec) override;
    void show_message(std::string_view title, std::string_view message) override;
    Status choose_folder(std::string_view label, std::string_view title, const std::optional<std::string>& start,
                         std::function<void(std::optional<std::string>)> done) override;
    Status ask(std::string_view label, const Question& question, std::function<void(bool)> answer) override;
    Result<bool> disable_peer_connections(std::string_view label) override;
    // The folder picker's answer (from its response signal).
    void answer_folder_dialog(FolderDialog* dialog, int response);

    // EventSink (any thread)
    void emit_all(std::string_view event, const Json& payload) override;
    void emit_to(const std::vector<std::string>& labels, std::string_view event, const Json& payload) override;
    void send_channel(std::string_view window_label, std::uint64_t channel_id, const Json& message) override;
    bool window_open(std::string_view label) const override;

    // Used by the bridge, the plugin services, the menu and the test driver.
    ShellWindow* find(std::string_view label) const;
    ShellWindow* find_by_view(const WebKitWebView* web_view) const;
    const ShellHandlers& handlers() const { return handlers_; }
    const AccessCheck& access_check() const { return access_check_; }
    const SchemeHandler& page_handler() const { return page_handler_; }
    const SchemeHandler& asset_handler() const { return asset_handler_; }
    const WidgetHandler& widget_handler() const { return widget_handler_; }
    const EmbedAdmission& embed_admission() const { return embed_admission_; }
    runtime::Runtime& runtime() { return runtime_; }
    const ShellSettings& settings() const { return settings_; }
    MenuBar& menu() { return *menu_; }
    StatusItem& status_item() { return *status_item_; }
    PageMenuHost& page_menus() { return *page_menus_; }
    void deliver_event(const std::vector<std::string>* targets, const std::string& event, const Json& payload);
    void end_channel(const WebKitWebView* web_view, std::uint64_t channel_id);
    Json describe_window(const ShellWindow& window) const;

    // Counters the test driver reads: calls handed to the command handler,
    // calls refused by the origin rule or the access table.
    struct Counters {
        std::uint64_t commands = 0;
        std::uint64_t refused = 0;
    } counters;

    // GTK signal entry points.
    void on_destroyed(ShellWindow* window);
    bool on_delete(ShellWindow* window);
    void on_focus(ShellWindow* window, bool gained);
    void on_scale_changed(ShellWindow* window);
    void remember_frame(ShellWindow* window);

private:
    void save_window_states();
    // The workspace window's web context (and its network process) exists
    // from the first workspace window on.
    WebKitWebContext* workspace_context();

    runtime::Runtime& runtime_;
    ShellSettings settings_;
    ShellHandlers handlers_;
    SchemeHandler page_handler_;
    SchemeHandler asset_handler_;
    WidgetHandler widget_handler_;
    EmbedAdmission embed_admission_;
    AccessCheck access_check_;
    std::shared_ptr<native::BrowserOpener> link_opener_;
    std::shared_ptr<native::Autostart> autostart_;
    std::string development_address_;
    std::string bridge_body_mark_;
    WebKitWebContext* app_context_ = nullptr;        // owned
    WebKitWebContext* workspace_context_ = nullptr;  // owned
    std::vector<std::unique_ptr<ShellWindow>> windows_;
    // The labels of the windows not being destroyed, for other threads.
    mutable std::mutex open_mutex_;
    std::map<const ShellWindow*, std::string> open_labels_;
    void mark_closed(const ShellWindow* window);
    std::unique_ptr<MenuBar> menu_;
    std::unique_ptr<StatusItem> status_item_;
    std::unique_ptr<PageMenuHost> page_menus_;
    // Open folder pickers. At exit they close unanswered, which lets a
    // command waiting for one end.
    std::vector<std::unique_ptr<FolderDialog>> folder_dialogs_;
    // The window icon at the status item's size, kept for the tray.
    std::vector<std::uint8_t> status_icon_rgba_;
    int status_icon_size_ = 0;
    SavedWindows saved_;
    int exit_code_ = 0;
    bool exiting_ = false;
    unsigned cleared_source_ = 0;
    unsigned long dialog_focus_hook_ = 0;
};

}  // namespace kova_desktop::shell
