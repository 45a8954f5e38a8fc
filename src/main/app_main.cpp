#include "main/app_main.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "assets/asset_scheme.hpp"
#include "assets/page_scheme.hpp"
#include "config/application_context.hpp"
#include "core/build_settings.hpp"
#include "login/login_state.hpp"
#include "main/app.hpp"
#include "main/command_gate.hpp"
#include "main/context_thread.hpp"
#include "main/main_loop_end.hpp"
#include "main/menu_events.hpp"
#include "main/presentation.hpp"
#include "main/single_instance.hpp"
#include "main/startup.hpp"
#include "main/window_events.hpp"
#include "native/browser_opener.hpp"
#include "shell/clipboard.hpp"
#include "shell/desktop_shell.hpp"
#include "updates/updates.hpp"
#include "utility/launcher_window/launcher_window.hpp"
#include "utility/widget/widget_pages.hpp"
#ifdef KOVA_TEST_HOOKS
#include "shell/test_driver.hpp"
#endif

namespace kova_desktop {
namespace {

int fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

assets::SchemeRequest to_asset_request(const shell::SchemeRequest& request) {
    assets::SchemeRequest out;
    out.method = request.method;
    out.uri = request.uri;
    out.headers = request.headers;
    return out;
}

shell::SchemeResponse to_shell_response(assets::SchemeResponse response) {
    shell::SchemeResponse out;
    out.status = response.status;
    out.body = std::move(response.body);
    for (auto& [name, value] : response.headers) {
        std::string lower = name;
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "content-type")
            out.mime = value;
        else
            out.headers.emplace_back(std::move(name), std::move(value));
    }
    return out;
}

// The window the configuration declares, created hidden: the start decision
// shows it.
WindowSpec declared_window(const config::WindowConfig& declared) {
    WindowSpec spec;
    spec.label = declared.label;
    spec.url = declared.url;
    spec.title = declared.title;
    spec.width = static_cast<int>(declared.width);
    spec.height = static_cast<int>(declared.height);
    spec.min_width = static_cast<int>(declared.min_width.value_or(0));
    spec.min_height = static_cast<int>(declared.min_height.value_or(0));
    spec.background = declared.background_color;
    return spec;
}

// A development run (KOVA_DEV_SERVER=1) loads the front end from the
// development server (Vite, "npm run dev" in web/) instead of the embedded
// files. Only that server's origin reaches the command bridge then.
bool development_run() {
    const char* flag = std::getenv("KOVA_DEV_SERVER");
    return flag && std::string_view(flag) == "1";
}

// The setup step: launcher side, then the menu is in place (every window
// builds its bar), then the flag that lets mail commands open the workspace.
Status app_setup(App& app, const config::AppConfig& config) {
    KOVA_TRY(setup_headless(app));
    app.states().emplace<MailNewMenuItem>();
    updates::spawn_update_task(app);
    if (auto* complete = app.state<SetupComplete>()) complete->set();
    for (const auto& declared : config.windows) {
        if (declared.create) KOVA_TRY(app.windows().create(declared_window(declared)));
    }
    // After the declared windows, which it must not hold up; a launcher that
    // cannot be built now is built on its first opening instead.
    if (auto prepared = utility::prepare_launcher_window(app); !prepared)
        std::fprintf(stderr, "Could not prepare the launcher: %s\n", prepared.error().message.c_str());
    return {};
}

}  // namespace

int app_main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);

    // A later launch hands its arguments to the running instance and ends.
    std::unique_ptr<SingleInstance> instance;
    if (auto path = single_instance_socket_path()) {
        auto acquired = SingleInstance::acquire(*path, arguments);
        if (!acquired) return fatal("Unable to start Kova desktop: " + acquired.error().message);
        instance = std::move(acquired).value();
        if (instance->handed_over()) return 0;
    } else {
        std::fprintf(stderr, "Could not guard against a second instance: %s\n", path.error().message.c_str());
    }

    if (!shell::open_display(argc, argv)) return fatal("Unable to start Kova desktop: cannot open the display");

    runtime::Runtime runtime;
    AppPaths paths = AppPaths::for_current_user();
    shell::ShellSettings settings;
    settings.page_scheme = std::string(assets::kPageScheme);
    settings.asset_scheme = std::string(assets::kAssetScheme);
    settings.data_dir = paths.data_dir;
    settings.config_dir = paths.config_dir;
    settings.identifier = build::kIdentifier;
    settings.product_name = build::kProductName;
    settings.version = build::kVersion;
    shell::DesktopShell desktop(runtime, settings);
    // The composition root: the platform services of this session, handed to
    // the states that use them and to the shell's link policy.
    native::Platform platform = native::make_linux_platform();
#ifdef KOVA_TEST_HOOKS
    // With the test driver on, what would reach other programs is recorded.
    auto recorded_opener = shell::test_opener();
    if (recorded_opener) platform.opener = recorded_opener;
#endif
    desktop.set_link_opener(platform.browser);
    desktop.set_autostart(platform.autostart);
    App app(runtime, paths, desktop, desktop, std::move(platform));

    register_early_states(app);
    auto& loop_end = app.states().emplace<MainLoopEnd>();
    desktop.set_widget_handler([pages = app.state<utility::widget::WidgetPages>()](const shell::WidgetRequest& request) {
        auto page = utility::widget::build_widget_page(
            *pages, {request.method, request.host, request.path, request.window_label}, utility::widget::Clock::now());
        shell::SchemeResponse response;
        response.status = page.status;
        response.mime = "text/html";
        response.headers = std::move(page.headers);
        response.body = std::move(page.body);
        return response;
    });
    desktop.set_embed_admission([pages = app.state<utility::widget::WidgetPages>()](std::string_view window_label,
                                                                                   std::string_view address) {
        return pages->admit_embed(window_label, address, utility::widget::Clock::now());
    });
    if (instance) {
        instance->listen([&app](std::vector<std::string> later) {
            app.runtime().main().post([&app, later = std::move(later)] { handle_second_launch(app, later); });
        });
    }
    register_shell_states(app);
    // The sign-in code goes on the clipboard through GTK, marked as concealed.
    app.state<login::LoginState>()->use_code_copier(&shell::copy_concealed_text);

    shell::ShellHandlers handlers;
    handlers.command = [&app](CommandCall call) { handle_command(app, std::move(call)); };
    handlers.window_event = [&app](const std::string& label, WindowEventKind kind) {
        return handle_window_event(app, label, kind);
    };
    handlers.window_ready = [&app](const std::string& label) {
        app.runtime().main().post([&app, label] { restore_window_placement(app, label); });
    };
    handlers.menu_event = [&app](std::string_view id) { handle_menu_event(app, id); };
    handlers.run_event = [&app](const RunEvent& event) { return handle_run_event(app, event); };
    desktop.set_handlers(std::move(handlers));

    // The application context is made on a thread with a large stack.
    std::optional<config::ApplicationContext> context;
    finish_context_thread(run_on_large_stack([&context]() -> Status {
        auto made = config::generated_context(assets::embedded_assets());
        if (!made) return std::move(made).error();
        context.emplace(std::move(made).value());
        return {};
    }));
    desktop.set_window_icon(context->default_window_icon);
    if (development_run()) desktop.use_development_address(context->config.build.dev_url.text());
    desktop.set_access_check([&context](std::string_view key, std::string_view label, bool local) {
        auto origin = local ? config::PageOrigin::application() : config::PageOrigin::remote("");
        return context->access.check(key, label, origin).ok();
    });
    auto policy = config::page_policy(context->config.security);
    desktop.set_page_handler([&context, policy](const shell::SchemeRequest& request) {
        return to_shell_response(assets::answer_page_request(context->assets, policy, to_asset_request(request)));
    });
    auto scope = std::make_shared<assets::AssetScope>(config::asset_scope(context->config.security, paths.data_dir));
    desktop.set_asset_handler([scope](const shell::SchemeRequest& request) {
        return to_shell_response(
            assets::answer_asset_request(*scope, to_asset_request(request), assets::kPageOrigin));
    });

#ifdef KOVA_TEST_HOOKS
    shell::start_test_driver(desktop, recorded_opener);
#endif
    runtime.main().post([&app, &desktop, &context, arguments] {
        if (auto ready = app_setup(app, context->config); !ready) {
            std::fprintf(stderr, "Unable to start Kova desktop: %s\n", ready.error().message.c_str());
            desktop.exit_now(1);
            return;
        }
        RunEvent opened{RunEventKind::opened_urls, 0, {}};
        opened.urls = arguments;
        handle_run_event(app, opened);
    });
    const int exit_code = desktop.run();
    // The loop runs nothing more: what waits for it stops waiting, and work
    // posted from now on stays queued.
    loop_end.ended.trigger();
    // Timers and background jobs hold on to the application's states: they
    // end before those states do.
    runtime.shut_down();
    return exit_code;
}

}  // namespace kova_desktop
