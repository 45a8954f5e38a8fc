// Real keys on a real X server: the launcher chord pressed over another
// application brings up a launcher that keeps every key typed at once, from
// the first press after start on, and launches with Return; the chord again
// hides it and gives the focus back; over our own main window Escape
// returns there; Super+Shift+R starts an area capture; Ctrl+K opens
// Actions; the recorder takes Super+Ctrl+Y with both modifiers, in the
// launcher and as a global chord that then fires; a folder dialog of the
// launcher keeps it up and gives it the keys back when it closes. Pictures
// of the launcher as a panel, of its first opening and of the shortcuts view
// go to the artifacts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "desktop_session.hpp"
#include "other_application.hpp"
#include "shared_display.hpp"
#include "x11_window.hpp"

namespace kova_e2e {
namespace {

namespace fs = std::filesystem;

Json invoke(DesktopSession& session, const std::string& window, const std::string& command,
            const std::string& body = "{}") {
    return call_command(session, window, command, body);
}

unsigned long xid_of(DesktopSession& session, const std::string& label) {
    auto window = session.window(label);
    return window ? (*window).value("xid", 0ul) : 0ul;
}

class KeyboardE2E : public SharedDisplayTest {
protected:
    // The program with the launcher on (and so its default chords
    // registered) and its main page loaded.
    void start(DesktopSession& session) {
        ASSERT_TRUE(main_ready(session));
        auto on = invoke(session, "main", "utility_update_settings", R"({"input": {"launcherEnabled": true}})");
        ASSERT_EQ(on[0], 200) << on.dump();
    }

    // Start-up is done once the main window shows its loaded page.
    static bool main_ready(DesktopSession& session) {
        return session.wait_until(
            [&] { return visible(session, "main") && own_page_loaded(session, "main"); },
            30s);
    }

    // The launcher window is there, hidden, with its page loaded and its
    // search field in place.
    static bool launcher_built_hidden(DesktopSession& session) {
        return session.wait_until(
            [&] {
                return session.window("launcher") && !visible(session, "launcher") &&
                       session.eval("launcher", "return !!document.querySelector('input.utility-search-field')") == true;
            },
            30s);
    }

    // Presses a chord until `done` holds. Under load the window manager can
    // hold the keyboard for a moment, and a press made then reaches no
    // client's grab at all; such a press is made again.
    bool press_until(DesktopSession& session, const std::string& chord, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (display_->run({"xdotool", "key", chord}) != 0) return false;
            if (session.wait_until(done, 8s)) return true;
        }
        return false;
    }

    // The launcher is the active window and its page has taken the opening.
    bool launcher_in_front(DesktopSession& session, OtherApplicationWindow& wm) {
        unsigned long id = xid_of(session, "launcher");
        return id != 0 && visible(session, "launcher") && wm.active() == id;
    }

    // Clicks the launcher's button of this name (in the shortcuts dialog
    // while it is open) once it is there and enabled.
    static bool click_button(DesktopSession& session, const std::string& label) {
        const std::string name = Json(label).dump();
        return session.wait_until(
            [&] {
                return session.eval("launcher", "const root = document.querySelector('.shortcut-settings-dialog') ?? document; "
                                                "const b = [...root.querySelectorAll('button')].find((e) => "
                                                "e.getAttribute('aria-label') === " + name + " || e.title === " + name +
                                                    " || e.textContent.trim() === " + name +
                                                    "); if (!b || b.disabled) return false; b.click(); return true;") == true;
            },
            10s);
    }

    std::string search_text(DesktopSession& session) {
        Json value = session.eval("launcher", "return document.querySelector('input.utility-search-field')?.value ?? null");
        return value.is_string() ? value.get<std::string>() : "";
    }
};

TEST_F(KeyboardE2E, TheLauncherChordOpensOverAnotherAppKeepsEveryKeyAndTogglesBack) {
    TestHome home("keys-launcher");
    // An application to find and launch; it leaves a mark when it runs.
    const fs::path mark = home / "zebrafish-ran";
    fs::create_directories(home / "data" / "applications");
    std::ofstream(home / "data" / "applications" / "zebrafish.desktop")
        << "[Desktop Entry]\nType=Application\nName=Zebrafish\nExec=/bin/sh -c \"echo ran > '" << mark.string()
        << "'\"\n";
    DesktopSession session(*display_, home);
    start(session);

    OtherApplicationWindow other(display_->name());
    X11Connection x11(display_->name());
    ASSERT_TRUE(x11.wait_for_viewable_client("Other Application", 5s));
    // Turned on, the launcher is built hidden with its page loaded.
    ASSERT_TRUE(launcher_built_hidden(session)) << session.windows().dump();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first opening" : "second opening");
        display_->run({"xdotool", "windowactivate", "--sync", std::to_string(other.id())});
        ASSERT_TRUE(session.wait_until([&] { return other.active() == other.id(); }, 5s));

        ASSERT_TRUE(press_until(session, "super+space", [&] { return launcher_in_front(session, other); }))
            << session.windows().dump();
        // Typed as soon as the launcher is in front, as a quick user does.
        ASSERT_EQ(display_->run({"xdotool", "type", "--delay", "60", "Zebrafish"}), 0);
        EXPECT_TRUE(session.wait_until([&] { return search_text(session) == "Zebrafish"; }, 10s))
            << "search field: \"" << search_text(session) << "\"";

        if (round == 0) {
            EXPECT_TRUE(other.stacked_above(xid_of(session, "launcher"), other.id()));
            session.eval("launcher", "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
            auto frame = x11.capture_frame(xid_of(session, "launcher"));
            frame.write_png(artifacts_dir() / "keyboard-launcher-panel.png");
            // A panel: the window manager draws no title bar above the page.
            auto inner = x11.capture(xid_of(session, "launcher"));
            EXPECT_EQ(frame.height, inner.height) << "the launcher has a title bar";

            // The chord again hides it, and the other application has the focus back.
            ASSERT_TRUE(press_until(session, "super+space", [&] { return !visible(session, "launcher"); }));
            EXPECT_TRUE(session.wait_until([&] { return other.active() == other.id(); }, 5s));
        } else {
            // Return opens the application found.
            ASSERT_TRUE(session.wait_until(
                [&] {
                    return session.eval("launcher", "return document.querySelector('[id^=utility-row-][aria-selected=true]')"
                                                    "?.textContent ?? ''")
                               .get<std::string>()
                               .find("Zebrafish") != std::string::npos;
                },
                10s));
            display_->run({"xdotool", "key", "Return"});
            EXPECT_TRUE(session.wait_until([&] { return fs::exists(mark); }, 15s));
        }
    }
}

TEST_F(KeyboardE2E, TheFirstChordAfterStartShowsABuiltLauncherThatKeepsEveryKey) {
    TestHome home("keys-first-press");
    {
        // Off, as on a first run: nothing of the launcher is built.
        DesktopSession session(*display_, home);
        ASSERT_TRUE(main_ready(session));
        EXPECT_FALSE(session.window("launcher"));
        // Turned on, it is built hidden at once; Quit ends the program with it.
        start(session);
        EXPECT_TRUE(launcher_built_hidden(session)) << session.windows().dump();
        session.request({{"op", "quit"}});
        ASSERT_EQ(session.wait_exit(20s), 0);
    }

    // The next start finds the launcher on and builds it hidden.
    const fs::path errors = home / "second-run-errors.txt";
    DesktopSession session(*display_, home, {}, errors);
    OtherApplicationWindow other(display_->name());
    X11Connection x11(display_->name());
    ASSERT_TRUE(x11.wait_for_viewable_client("Other Application", 5s));
    ASSERT_TRUE(main_ready(session));
    ASSERT_TRUE(launcher_built_hidden(session)) << session.windows().dump();
    display_->run({"xdotool", "windowactivate", "--sync", std::to_string(other.id())});
    ASSERT_TRUE(session.wait_until([&] { return other.active() == other.id(); }, 5s));

    ASSERT_TRUE(press_until(session, "super+space", [&] { return launcher_in_front(session, other); }))
        << session.windows().dump();
    ASSERT_EQ(display_->run({"xdotool", "type", "--delay", "60", "Zebrafish"}), 0);
    auto first = x11.capture_frame(xid_of(session, "launcher"));
    first.write_png(artifacts_dir() / "keyboard-first-press.png");
    EXPECT_TRUE(session.wait_until([&] { return search_text(session) == "Zebrafish"; }, 10s))
        << "search field: \"" << search_text(session) << "\"";
    session.eval("launcher", "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
    x11.capture_frame(xid_of(session, "launcher")).write_png(artifacts_dir() / "keyboard-first-press-typed.png");

    // The chord again hides it and hands the focus back; Quit then ends
    // the program cleanly.
    ASSERT_TRUE(press_until(session, "super+space", [&] { return !visible(session, "launcher"); }));
    EXPECT_TRUE(session.wait_until([&] { return other.active() == other.id(); }, 5s));
    session.request({{"op", "quit"}});
    EXPECT_EQ(session.wait_exit(20s), 0);
    std::ifstream log(errors);
    const std::string written{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
    EXPECT_EQ(written.find("CRITICAL"), std::string::npos) << written;
    EXPECT_EQ(written.find("Could not"), std::string::npos) << written;
}

TEST_F(KeyboardE2E, OverOurOwnMainWindowEscapeGivesTheFocusBackThere) {
    TestHome home("keys-own-window");
    DesktopSession session(*display_, home);
    start(session);
    OtherApplicationWindow other(display_->name());
    X11Connection x11(display_->name());
    ASSERT_TRUE(x11.wait_for_viewable_client("Other Application", 5s));

    const unsigned long main_id = xid_of(session, "main");
    ASSERT_NE(main_id, 0ul);
    display_->run({"xdotool", "windowactivate", "--sync", std::to_string(main_id)});
    ASSERT_TRUE(session.wait_until([&] { return other.active() == main_id; }, 5s));

    ASSERT_TRUE(press_until(session, "super+space", [&] { return launcher_in_front(session, other); }));
    ASSERT_TRUE(session.wait_until(
        [&] { return session.eval("launcher", "return document.activeElement?.matches('input.utility-search-field') ?? false") == true; },
        10s));
    EXPECT_TRUE(press_until(session, "Escape", [&] { return !visible(session, "launcher"); }));
    EXPECT_TRUE(session.wait_until([&] { return other.active() == main_id; }, 5s))
        << "active: " << other.active() << ", main: " << main_id << ", other: " << other.id();
}

TEST_F(KeyboardE2E, CtrlCommaInTheMainWindowOpensTheDesktopSettingsWindowInTheMiddle) {
    TestHome home("keys-desktop-settings");
    DesktopSession session(*display_, home);
    ASSERT_TRUE(main_ready(session));
    X11Connection x11(display_->name());
    const unsigned long main_id = xid_of(session, "main");
    ASSERT_NE(main_id, 0ul);
    display_->run({"xdotool", "windowactivate", "--sync", std::to_string(main_id)});

    ASSERT_TRUE(press_until(session, "ctrl+comma", [&] {
        return visible(session, "desktop-settings") && own_page_loaded(session, "desktop-settings");
    })) << session.windows().dump();
    ASSERT_TRUE(x11.wait_for_viewable_client("Kova Desktop Settings", 10s));
    ASSERT_TRUE(session.wait_until(
        [&] { return session.eval("desktop-settings", "return document.body.innerText.trim().length > 0") == true; }, 10s));
    session.eval("desktop-settings", "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
    session.screenshot("desktop-settings", "desktop-settings-window");
    const unsigned long settings_id = xid_of(session, "desktop-settings");
    x11.capture_frame(settings_id).write_png(artifacts_dir() / "desktop-settings-window-frame.png");

    // In the middle of the 1280 × 1024 screen, not pushed into a corner.
    const Json placed = *session.window("desktop-settings");
    const int x = placed["x"].get<int>(), y = placed["y"].get<int>(), width = placed["width"].get<int>(),
              height = placed["height"].get<int>();
    EXPECT_EQ(width, 700) << placed.dump();
    EXPECT_NEAR(x + width / 2, 1280 / 2, 40) << placed.dump();
    EXPECT_NEAR(y + height / 2, 1024 / 2, 40) << placed.dump();
}

TEST_F(KeyboardE2E, PageChordsAndTheRecorderReadCtrlAndSuper) {
    TestHome home("keys-in-page");
    DesktopSession session(*display_, home);
    start(session);
    OtherApplicationWindow wm(display_->name());

    ASSERT_TRUE(press_until(session, "super+space", [&] { return launcher_in_front(session, wm); }));
    ASSERT_TRUE(session.wait_until(
        [&] { return session.eval("launcher", "return document.activeElement?.matches('input.utility-search-field') ?? false") == true; },
        10s));

    // Ctrl+K opens Actions; nothing is typed into the search.
    const char* actions_open = "return !!document.querySelector('[role=dialog][aria-label=Actions]')";
    ASSERT_TRUE(press_until(session, "ctrl+k", [&] { return session.eval("launcher", actions_open) == true; }));
    EXPECT_EQ(search_text(session), "");
    // It stays open: the opening's own late bookkeeping does not close it.
    std::this_thread::sleep_for(500ms);
    session.eval("launcher", "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
    EXPECT_EQ(session.eval("launcher", actions_open), true);
    // Escape hides the launcher, action panel and all.
    display_->run({"xdotool", "key", "Escape"});
    ASSERT_TRUE(session.wait_until([&] { return !visible(session, "launcher"); }, 10s));

    // The shortcuts view (⌨ beside the search), with Linux key names.
    ASSERT_TRUE(press_until(session, "super+space", [&] { return launcher_in_front(session, wm); }));
    ASSERT_TRUE(session.wait_until(
        [&] { return session.eval("launcher", "return document.activeElement?.matches('input.utility-search-field') ?? false") == true; },
        10s));
    auto click = [&](const std::string& label) { return click_button(session, label); };
    ASSERT_TRUE(click("Keyboard shortcuts"));
    const char* shown_keys =
        "return [...document.querySelectorAll('.shortcut-settings-dialog .shortcut-recorder-keys')].map((k) => k.textContent)";
    ASSERT_TRUE(session.wait_until(
        [&] { return session.eval("launcher", shown_keys).dump().find("Ctrl+K") != std::string::npos; }, 10s))
        << session.eval("launcher", shown_keys).dump();
    session.eval("launcher", "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
    session.screenshot("launcher", "keyboard-shortcuts-view");
    EXPECT_NE(session.eval("launcher", shown_keys).dump().find("Alt+S"), std::string::npos);
    {
        SCOPED_TRACE("the Apps list's scrollbar under the dialog");
        // What the screen shows over the right edge of the Apps list, where its
        // scrollbar is: under the opaque dialog, nothing of the list may show,
        // so those pixels stay the same when the list itself is hidden.
        const char* strip_script =
            "const list = document.querySelector('.utility-results');"
            "const box = document.querySelector('.shortcut-settings-dialog');"
            "if (!list || !box) return null;"
            "const l = list.getBoundingClientRect(), d = box.getBoundingClientRect();"
            "return {scrolls: list.scrollHeight > list.clientHeight + 40, left: Math.floor(l.right) - 14,"
            " right: Math.floor(l.right), top: Math.ceil(Math.max(l.top, d.top)) + 2,"
            " bottom: Math.floor(Math.min(l.bottom, d.bottom)) - 2, covered: d.left < l.right - 14 && d.right > l.right,"
            " width: innerWidth, height: innerHeight}";
        const Json strip = session.eval("launcher", strip_script);
        ASSERT_TRUE(strip.is_object()) << strip.dump();
        ASSERT_TRUE(strip["scrolls"].get<bool>()) << "the Apps list is too short to scroll: " << strip.dump();
        ASSERT_TRUE(strip["covered"].get<bool>()) << strip.dump();
        const int left = strip["left"].get<int>(), right = strip["right"].get<int>(), top = strip["top"].get<int>(),
                  bottom = strip["bottom"].get<int>();
        ASSERT_GT(bottom - top, 100) << strip.dump();
        X11Connection x11(display_->name());
        const unsigned long launcher = xid_of(session, "launcher");
        auto strip_of = [&] {
            const Capture shot = x11.capture(launcher);
            EXPECT_EQ(shot.width, strip["width"].get<int>());
            EXPECT_EQ(shot.height, strip["height"].get<int>());
            std::vector<std::uint32_t> out;
            for (int y = top; y < bottom && y < shot.height; ++y)
                for (int x = left; x < right && x < shot.width; ++x) out.push_back(shot.at(x, y));
            return out;
        };
        const char* frames = "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))";
        // An overlay bar fades in after the window is shown: look for a while.
        std::vector<std::vector<std::uint32_t>> seen;
        for (int i = 0; i < 12; ++i) {
            seen.push_back(strip_of());
            std::this_thread::sleep_for(100ms);
        }
        session.eval("launcher", "document.querySelector('.utility-results').style.visibility = 'hidden'");
        session.eval("launcher", frames);
        const auto without_list = strip_of();
        x11.capture(launcher).write_png(artifacts_dir() / "keyboard-shortcuts-view-list-hidden.png");
        session.eval("launcher", "document.querySelector('.utility-results').style.visibility = ''");
        session.eval("launcher", frames);
        for (std::size_t i = 0; i < seen.size(); ++i) {
            std::size_t differing = 0;
            for (std::size_t p = 0; p < seen[i].size() && p < without_list.size(); ++p)
                differing += seen[i][p] != without_list[p];
            EXPECT_EQ(differing, 0u) << "look " << i << ": the list shows through the dialog in x " << left << "–"
                                     << right << ", y " << top << "–" << bottom;
        }
        x11.capture(launcher).write_png(artifacts_dir() / "keyboard-shortcuts-view-screen.png");
    }

    // The recorder hears Super and Ctrl together.
    ASSERT_TRUE(click("Record show actions"));
    ASSERT_TRUE(session.wait_until(
        [&] { return session.eval("launcher", "return !!document.querySelector('[aria-label=\"Cancel shortcut recording\"]')") == true; },
        10s));
    display_->run({"xdotool", "key", "super+ctrl+y"});
    EXPECT_TRUE(session.wait_until(
        [&] {
            return invoke(session, "main", "utility_settings")[1]["shortcuts"]["actions"] == "Control+Super+Y";
        },
        10s))
        << invoke(session, "main", "utility_settings")[1]["shortcuts"].dump();
}

TEST_F(KeyboardE2E, TheRecorderFromAnywhereBindsAGlobalChordThatFires) {
    TestHome home("keys-global-recorder");
    DesktopSession session(*display_, home);
    start(session);
    OtherApplicationWindow other(display_->name());
    X11Connection x11(display_->name());
    ASSERT_TRUE(x11.wait_for_viewable_client("Other Application", 5s));

    ASSERT_TRUE(press_until(session, "super+space", [&] { return launcher_in_front(session, other); }));
    ASSERT_TRUE(session.wait_until(
        [&] { return session.eval("launcher", "return document.activeElement?.matches('input.utility-search-field') ?? false") == true; },
        10s));
    auto click = [&](const std::string& label) { return click_button(session, label); };
    ASSERT_TRUE(click("Keyboard shortcuts"));
    ASSERT_TRUE(click("From anywhere"));
    const char* global_group =
        "return document.querySelector('.shortcut-settings-dialog [aria-label=\"From anywhere\"]')?.getAttribute('aria-pressed') === 'true' && "
        "!!document.querySelector('.shortcut-settings-dialog [aria-label=\"Record open calculator\"]')";
    ASSERT_TRUE(session.wait_until([&] { return session.eval("launcher", global_group) == true; }, 10s));

    ASSERT_TRUE(click("Record open calculator"));
    ASSERT_TRUE(session.wait_until(
        [&] { return session.eval("launcher", "return !!document.querySelector('[aria-label=\"Cancel shortcut recording\"]')") == true; },
        10s));
    display_->run({"xdotool", "key", "super+ctrl+y"});
    ASSERT_TRUE(session.wait_until(
        [&] { return invoke(session, "main", "utility_settings")[1]["shortcuts"]["calculatorHotkey"] == "Control+Super+Y"; },
        10s))
        << invoke(session, "main", "utility_settings")[1]["shortcuts"].dump();
    EXPECT_EQ(session.eval("launcher", global_group), true) << "the dialog left the group it was switched to";

    // Escape closes the dialog, then the launcher.
    ASSERT_TRUE(press_until(session, "Escape", [&] { return !visible(session, "launcher"); }));
    display_->run({"xdotool", "windowactivate", "--sync", std::to_string(other.id())});
    ASSERT_TRUE(session.wait_until([&] { return other.active() == other.id(); }, 5s));

    // The recorded chord opens the calculator from anywhere.
    ASSERT_TRUE(press_until(session, "super+ctrl+y", [&] { return launcher_in_front(session, other); }));
    EXPECT_TRUE(session.wait_until(
        [&] { return session.eval("launcher", "return document.body.textContent.includes('Try 20% of 150')") == true; }, 10s));
}

TEST_F(KeyboardE2E, AFolderDialogOfTheLauncherKeepsItUpAndGivesItTheKeysBack) {
    TestHome home("keys-folder-dialog");
    DesktopSession session(*display_, home);
    start(session);
    OtherApplicationWindow other(display_->name());
    X11Connection x11(display_->name());
    ASSERT_TRUE(x11.wait_for_viewable_client("Other Application", 5s));
    display_->run({"xdotool", "windowactivate", "--sync", std::to_string(other.id())});
    ASSERT_TRUE(session.wait_until([&] { return other.active() == other.id(); }, 5s));

    ASSERT_TRUE(press_until(session, "super+space", [&] { return launcher_in_front(session, other); }));
    const unsigned long launcher = xid_of(session, "launcher");
    const char* on_root = "return !!document.querySelector('input.utility-search-field')";
    ASSERT_TRUE(session.wait_until([&] { return session.eval("launcher", on_root) == true; }, 10s));
    // The page asks where captures go; the call waits for the dialog's answer.
    session.eval("launcher", "window.folderAnswer = undefined; fetch('ipc://localhost/capture_folder', {method: "
                             "'POST', headers: {'content-type': 'application/json'}, body: '{}'}).then(async (r) => "
                             "{ window.folderAnswer = [r.status, await r.json()]; }, (e) => { window.folderAnswer = "
                             "['failed', String(e)]; }); return null;");
    const std::string dialog = home.path().string() + "/folder-dialog.txt";
    auto dialog_id = [&] {
        display_->run({"sh", "-c", "xdotool search --onlyvisible --name 'Save Kova captures in' > '" + dialog + "'"});
        std::ifstream in(dialog);
        unsigned long id = 0;
        in >> id;
        return id;
    };
    ASSERT_TRUE(session.wait_until([&] { return dialog_id() != 0; }, 15s))
        << "answer: " << session.eval("launcher", "return window.folderAnswer ?? null").dump();
    // The user works in the dialog, then cancels it with Escape.
    display_->run({"xdotool", "windowactivate", "--sync", std::to_string(dialog_id())});
    ASSERT_TRUE(session.wait_until([&] { return other.active() == dialog_id(); }, 5s));
    EXPECT_TRUE(visible(session, "launcher")) << "the dialog closed the launcher";
    ASSERT_TRUE(press_until(session, "Escape", [&] { return session.eval("launcher", "return window.folderAnswer ?? null") != nullptr; }));

    // The launcher is still up on its page and has the keys again: the next
    // Escape hides it.
    EXPECT_TRUE(visible(session, "launcher"));
    EXPECT_TRUE(session.wait_until([&] { return other.active() == launcher; }, 5s))
        << "active: " << other.active() << ", launcher: " << launcher << ", other: " << other.id();
    EXPECT_EQ(session.eval("launcher", on_root), true);
    display_->run({"xdotool", "key", "Escape"});
    EXPECT_TRUE(session.wait_until([&] { return !visible(session, "launcher"); }, 5s));
}

TEST_F(KeyboardE2E, SuperShiftRStartsAnAreaCaptureWithTheDefaults) {
    TestHome home("keys-capture");
    DesktopSession session(*display_, home);
    start(session);
    ASSERT_EQ(invoke(session, "main", "utility_show_launcher")[0], 200);
    ASSERT_TRUE(session.wait_until([&] { return own_page_loaded(session, "launcher"); }, 20s));
    invoke(session, "launcher", "utility_hide");
    auto stage = [&] { return invoke(session, "launcher", "capture_status")[1]["stage"]; };
    ASSERT_TRUE(stage().is_null());
    EXPECT_TRUE(press_until(session, "super+shift+r", [&] { return stage() == "capturing"; }))
        << invoke(session, "main", "capture_status").dump();
    // Escape ends the selection.
    session.wait_until(
        [&] {
            display_->run({"xdotool", "key", "Escape"});
            return session.wait_until([&] { return stage().is_null(); }, 2s);
        },
        20s);
}

TEST_F(KeyboardE2E, TheEditorsSaveChordSaves) {
    TestHome home("keys-editor");
    // Without the accessibility bridge, which under load holds the start up.
    DesktopSession session(*display_, home, {{"NO_AT_BRIDGE", "1"}});
    start(session);
    ASSERT_EQ(invoke(session, "main", "utility_show_launcher")[0], 200);
    ASSERT_TRUE(session.wait_until([&] { return own_page_loaded(session, "launcher"); }, 20s));
    ASSERT_EQ(invoke(session, "launcher", "capture_start", R"({"mode":"screen","delay":0})")[0], 200);
    const std::string editor = "screenshot-0";
    ASSERT_TRUE(session.wait_until([&] { return visible(session, editor); }, 20s));
    ASSERT_TRUE(session.wait_until(
        [&] {
            return session.eval(editor, "return !!document.querySelector('.capture-footer') && "
                                        "!!document.querySelector('.excalidraw canvas.interactive')") == true;
        },
        40s));
    const unsigned long editor_id = xid_of(session, editor);
    display_->run({"xdotool", "windowactivate", "--sync", std::to_string(editor_id)});
    // The save chord, Ctrl+S here, saves the screenshot to its folder and
    // closes the editor.
    ASSERT_TRUE(press_until(session, "ctrl+s", [&] { return !session.window(editor); }))
        << session.eval(editor, "return [document.activeElement?.outerHTML?.slice(0, 200), document.hasFocus()]").dump()
        << " active " << OtherApplicationWindow(display_->name()).active() << " editor " << editor_id;
    EXPECT_EQ(invoke(session, "launcher", "capture_status")[1]["notice"], "Screenshot saved locally.");
}

}  // namespace
}  // namespace kova_e2e
