// The launcher's own pages in the real program under Xvfb: the clipboard
// page lists what another X client copied and hands an entry to the chat
// composer; the settings page, the side panel, Textbox and Draw show, and
// Textbox's text outlives a reload of the page; the calendar widget shows
// the user's local calendars, opens an event's details and edits it. No
// page breaks the content-security policy on the way.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ctime>
#include <thread>

#include "desktop_session.hpp"
#include "shared_display.hpp"

namespace kova_e2e {
namespace {

// Drives the launcher window from outside: scripts evaluated in its page click and read the DOM,
// commands sent through the main window change settings and list clips, and X tools act as the
// other client, the keyboard and the mouse. Each test makes its own home and session, calls
// start() first, and then moves between pages with go_to(). The page reacts in its own time, so
// steps are polled with wait_until, and settle() comes before screenshots. Policy violations
// gather in a list on the page's window, which a reload discards, so reload() sets the watch up
// again.
class LauncherPagesE2E : public SharedDisplayTest {
protected:
    // The program with the launcher and clipboard capture on (the guide
    // already seen), its launcher open and watching for policy violations.
    void start(DesktopSession& session) {
        // Commands are sent through the main window's page, so it has to be loaded before the
        // first call_command.
        ASSERT_TRUE(session.wait_until([&] {
            return visible(session, "main") && own_page_loaded(session, "main");
        }, 30s));
        auto on = call_command(session, "main", "utility_update_settings",
                               R"({"input": {"launcherEnabled": true, "capturePaused": false, "clipboardSetupPrompted": true}})");
        ASSERT_EQ(on[0], 200) << on.dump();
        // Comes after the settings call, which has just switched the launcher on.
        ASSERT_EQ(call_command(session, "main", "utility_show_launcher")[0], 200);
        // A visible window may still have an empty page; the Clipboard button inside the root
        // page's sidebar shows that the page has rendered.
        ASSERT_TRUE(session.wait_until([&] {
            return visible(session, "launcher") &&
                   session.eval("launcher", "return Boolean(document.querySelector('.utility-page-root nav button[aria-label=Clipboard]'))") == true;
        }, 30s));
        // The page asked for at the opening (root) is taken a moment after the window shows.
        std::this_thread::sleep_for(1s);
        watch_policy(session);
    }

    // An existing list is kept, but each call adds another listener, so calling this twice in one
    // page would record every violation twice. Only violations raised after the call are
    // collected.
    static void watch_policy(DesktopSession& session) {
        session.eval("launcher", R"(
            window.__violations = window.__violations ?? [];
            document.addEventListener('securitypolicyviolation',
                (event) => window.__violations.push(event.violatedDirective + ' ' + event.blockedURI));
            return null;)");
    }

    // The fallback gives an empty array for a page that was never watched as well, so the answer
    // means something only after watch_policy() has run in the current page.
    static Json violations(DesktopSession& session) { return session.eval("launcher", "return window.__violations ?? []"); }

    // Reloads the launcher's page and waits for the new page's sidebar, so
    // that what follows (the policy watch above all) runs in the new page,
    // not in the old one before it goes.
    static bool reload(DesktopSession& session) {
        // The marker lives on the old page's window object. The new page gets a fresh window
        // without it, which is how the poll below tells the two apart even though both have the
        // same sidebar.
        session.eval("launcher", "window.__beforeReload = true; location.reload(); return null");
        const bool reloaded = session.wait_until([&] {
            return session.eval("launcher",
                                "return !window.__beforeReload && Boolean(document.querySelector('nav button[aria-label=Apps]'))") == true;
        }, 30s);
        // The listener and its list went with the old page, so the watch starts again with an
        // empty list.
        if (reloaded) watch_policy(session);
        return reloaded;
    }

    // The inner animation frame callback runs a frame after the outer one, so the pending changes
    // have been through a rendering pass by then. The further 300 ms leave time for short
    // transitions before a screenshot.
    static void settle(DesktopSession& session) {
        session.eval("launcher", "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
        std::this_thread::sleep_for(300ms);
    }

    // Dumping the selector as JSON turns it into a quoted script string, with the quotes inside it
    // escaped. A selector that matches nothing is silently ignored, so callers have to check the
    // effect of the click themselves.
    static void click(DesktopSession& session, const std::string& selector) {
        session.eval("launcher", "document.querySelector(" + Json(selector).dump() + ")?.click(); return null");
    }

    // Clicks the button whose text is `label` (inside `scope`).
    static bool click_text(DesktopSession& session, const std::string& label, const std::string& scope = "body") {
        // The trimmed text must equal the label exactly, and the first match in document order is
        // clicked. The result says only that a button was found: a disabled button gives true
        // although its click does nothing. Since " button" is appended, the scope must be a single
        // selector; in a comma-separated list only the last part would be narrowed to buttons.
        return session.eval("launcher", "const b = [...document.querySelectorAll(" + Json(scope + " button").dump() +
                                            ")].find((x) => x.textContent.trim() === " + Json(label).dump() +
                                            "); b?.click(); return Boolean(b)") == true;
    }

    // Presses the sidebar's button until the page stays: the launcher may
    // take the page asked for at its opening a moment after it shows.
    static bool go_to(DesktopSession& session, const std::string& label, const std::string& page) {
        // Counts sightings in a row and lives outside the lambda so that it survives from one poll
        // to the next. If the page is seen twice and then replaced, the count falls back to 0, the
        // button is pressed again, and three new sightings are needed.
        int steady = 0;
        return session.wait_until([&] {
            // The page is recognised by its class, for example .utility-page-clipboard, and the
            // button by its aria-label. Both strings go into the script unescaped, so they must
            // contain no quotes.
            bool there = session.eval("launcher", "if (document.querySelector('.utility-page-" + page +
                                                      "')) return true; document.querySelector('nav button[aria-label=\"" +
                                                      label + "\"]')?.click(); return false;") == true;
            steady = there ? steady + 1 : 0;
            // Spaces the sightings by at least 200 ms, so three in a row cover at least 400 ms.
            if (steady < 3) std::this_thread::sleep_for(200ms);
            return steady >= 3;
        }, 20s);
    }

    // A case-sensitive search in innerText, which holds the text as rendered: capitals made by CSS
    // count as capitals, while hidden elements, placeholders and what is typed into a textarea are
    // left out. Those need a query of their own.
    static bool shows(DesktopSession& session, const std::string& text) {
        Json body = session.eval("launcher", "return document.body.innerText");
        // An answer that is not a string counts as "not shown", so a poll simply tries again.
        return body.is_string() && body.get<std::string>().find(text) != std::string::npos;
    }

    // Returns void because the ASSERT macros need that; the same holds for start() and
    // copy_until_kept(). The process id in the file name keeps test processes running side by side
    // from overwriting each other's text.
    void copy_text(const std::string& text) {
        auto file = std::filesystem::temp_directory_path() / ("kova-pages-" + std::to_string(::getpid()) + ".txt");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before xclip opens it. No newline is added, since stored() compares the whole
        // text.
        std::ofstream(file, std::ios::binary) << text;
        ASSERT_EQ(display_->run({"xclip", "-selection", "clipboard", "-i", file.string()}), 0);
        // The file can go now: xclip has read it and serves the selection from a background
        // process.
        std::filesystem::remove(file);
    }

    // Asks through the main window, so it works whichever page the launcher shows. A failed
    // command counts as not stored, which lets the callers go on polling.
    static bool stored(DesktopSession& session, const std::string& text) {
        auto answer = call_command(session, "main", "utility_clipboard_list",
                                   R"({"input": {"query": "", "kind": "all", "limit": 100}})");
        if (answer[0] != 200) return false;
        for (const auto& entry : answer[1])
            if (entry["text"] == text) return true;
        return false;
    }

    // The watcher's first reading only sets its baseline: copy until one is kept.
    void copy_until_kept(DesktopSession& session, const std::string& text) {
        // Twenty attempts of up to 1.5 s each give the watcher about 30 s. Each attempt starts a
        // new xclip that takes the selection over, so the watcher gets a fresh change to notice
        // even though the text is the same.
        for (int attempt = 0; attempt < 20; ++attempt) {
            copy_text(text);
            if (session.wait_until([&] { return stored(session, text); }, 1500ms)) return;
        }
        FAIL() << "no copy was captured";
    }
};

TEST_F(LauncherPagesE2E, ClipboardPageListsAnotherClientsCopiesAndAttachesOneToAi) {
    TestHome home("launcher-clipboard-page");
    DesktopSession session(*display_, home);
    start(session);

    // The order of the three copies matters: the page lists the newest first, so the link copied
    // last is row 0, the image row 1 and this note row 2.
    copy_until_kept(session, "Standup notes: ship the clipboard page on Thursday");
    const auto png = home / "chart.png";
    ASSERT_EQ(display_->run({"convert", "-size", "320x200", "gradient:#6b4fbb-#2f8fd8", png.string()}), 0);
    // With -t the selection is offered as image/png instead of text. The size given to convert
    // above comes back in the row's label, "Image · 320 × 200".
    ASSERT_EQ(display_->run({"xclip", "-selection", "clipboard", "-t", "image/png", "-i", png.string()}), 0);
    // Kept before the next copy takes the clipboard over.
    ASSERT_TRUE(session.wait_until([&] {
        auto answer = call_command(session, "main", "utility_clipboard_list", R"({"input": {"query": "", "kind": "image", "limit": 100}})");
        return answer[0] == 200 && answer[1].size() == 1;
    }, 10s));
    copy_until_kept(session, "https://kova.example.com/docs/launcher");

    ASSERT_TRUE(go_to(session, "Clipboard", "clipboard"));
    // The rows arrive after the page itself, so their number is awaited before the texts are read
    // by index.
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("launcher", "return document.querySelectorAll('.clipboard-row').length").get<int>() >= 3;
    }, 20s)) << session.eval("launcher", "return document.body.innerText");
    Json rows = session.eval("launcher", "return [...document.querySelectorAll('.clipboard-row-text')].map((r) => r.textContent)");
    EXPECT_EQ(rows[0], "https://kova.example.com/docs/launcher");
    EXPECT_EQ(rows[1], "Image · 320 × 200");
    EXPECT_EQ(rows[2], "Standup notes: ship the clipboard page on Thursday");
    // On X11 pasting needs no permission: every row offers to paste.
    EXPECT_EQ(session.eval("launcher", "return document.querySelector('.clipboard-row-hint')?.textContent"), "Paste ↵");
    // The image row's thumbnail loaded through the asset scheme.
    ASSERT_TRUE(session.wait_until([&] {
        // An image that failed to load also reports complete; only a natural width above 0 shows
        // that it was decoded.
        return session.eval("launcher", "const i = document.querySelector('.clipboard-thumb'); return Boolean(i && i.complete && i.naturalWidth > 0)") == true;
    }, 10s));
    settle(session);
    session.screenshot("launcher", "launcher-clipboard-page");

    // The selected item's Actions pop-up, and the two dialogs it opens:
    // saving the text as a snippet and confirming a delete.
    const char* open_dialog =
        "return document.querySelector('dialog[open]:not(.utility-actions)')?.getAttribute('aria-label') ?? null";
    // The query above leaves out the Actions pop-up, so a string means that one of these dialogs
    // is open and null means that none is.
    const std::pair<const char*, const char*> item_dialogs[] = {
        {"Save as Snippet…", "launcher-clipboard-save-snippet"},
        {"Delete…", "launcher-clipboard-delete"},
    };
    // Taken before the dialogs open, to be compared once both have been cancelled.
    const int kept = session.eval("launcher", "return document.querySelectorAll('.clipboard-row').length").get<int>();
    for (const auto& [item, shot] : item_dialogs) {
        SCOPED_TRACE(item);
        click(session, "nav button[aria-label=\"Actions\"]");
        ASSERT_TRUE(session.wait_until([&] { return shows(session, item); }, 10s))
            << session.eval("launcher", "return document.body.innerText");
        // The menu is the same in both rounds, so it is photographed in one of them, before the
        // click below picks the item. The conversion to std::string makes this compare characters
        // rather than pointers.
        if (std::string(item) == "Delete…") {
            settle(session);
            session.screenshot("launcher", "launcher-clipboard-actions");
        }
        ASSERT_TRUE(click_text(session, item, ".utility-actions"));
        ASSERT_TRUE(session.wait_until([&] { return session.eval("launcher", open_dialog).is_string(); }, 10s));
        settle(session);
        session.screenshot("launcher", shot);
        ASSERT_TRUE(click_text(session, "Cancel", "dialog[open]"));
        // The dialog must be gone before the next round, whose wait for an open dialog would
        // otherwise be met by this one.
        ASSERT_TRUE(session.wait_until([&] { return session.eval("launcher", open_dialog).is_null(); }, 10s));
    }
    EXPECT_EQ(session.eval("launcher", "return document.querySelectorAll('.clipboard-row').length").get<int>(), kept)
        << "a cancelled delete removed the item";

    // The guide, reached from the settings' clipboard row, shows paste allowed.
    ASSERT_TRUE(go_to(session, "Launcher settings", "settings"));
    ASSERT_TRUE(session.wait_until([&] { return shows(session, "Clipboard & paste"); }, 10s));
    // textContent joins the row's title, state and arrow without spaces, so this label also
    // requires the state to read "History & paste on".
    ASSERT_TRUE(click_text(session, "Clipboard & pasteHistory & paste on›"));
    ASSERT_TRUE(session.wait_until([&] { return shows(session, "KOVA · PERMISSION EXPLAINED"); }, 10s))
        << session.eval("launcher", "return document.body.innerText");
    EXPECT_TRUE(shows(session, "Paste into apps · Allowed"));
    EXPECT_TRUE(shows(session, "Paste access is already enabled."));
    settle(session);
    session.screenshot("launcher", "launcher-clipboard-guide");
    ASSERT_TRUE(click_text(session, "Done", ".utility-guide"));
    ASSERT_TRUE(session.wait_until([&] { return !shows(session, "KOVA · PERMISSION EXPLAINED"); }, 10s));

    // The saved-session guide, from the settings' AI workspace section.
    click(session, ".launcher-settings-row[data-section=workspace]");
    // The click itself is the polled condition: it is retried while the button is missing and
    // stops after the first hit, so the button is pressed once.
    ASSERT_TRUE(session.wait_until([&] { return click_text(session, "Explain Keychain access…"); }, 10s))
        << session.eval("launcher", "return document.body.innerText");
    ASSERT_TRUE(session.wait_until([&] { return shows(session, "Unlock your saved Kova session"); }, 10s));
    settle(session);
    session.screenshot("launcher", "launcher-session-guide");
    ASSERT_TRUE(click_text(session, "Not now", ".utility-guide"));
    ASSERT_TRUE(session.wait_until([&] { return !shows(session, "Unlock your saved Kova session"); }, 10s));

    // Attach the oldest text to AI: the chat page shows it in the composer.
    ASSERT_TRUE(go_to(session, "Clipboard", "clipboard"));
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("launcher", "return document.querySelectorAll('.clipboard-row').length").get<int>() >= 3;
    }, 10s));
    // Moving the pointer over a row selects it. The event has to bubble to reach handlers attached
    // above the row.
    session.eval("launcher", "document.querySelectorAll('.clipboard-row')[2].dispatchEvent(new MouseEvent('mousemove', {bubbles: true})); return null");
    // The Attach button belongs to the preview, so the click waits until the preview shows this
    // text; earlier it could still concern another row's item.
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("launcher", "return document.querySelector('.clipboard-preview pre')?.textContent ?? ''") ==
               "Standup notes: ship the clipboard page on Thursday";
    }, 10s));
    ASSERT_TRUE(click_text(session, "Attach to AI", ".clipboard-preview"));
    // The :not([hidden]) part requires the chat page to be the one on show, not merely present in
    // the document. The × in the expected text is part of the attachment's own content.
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("launcher", "return document.querySelector('.chat-page:not([hidden]) .chat-attachment')?.textContent ?? ''") ==
               "Clipboard text ×";
    }, 10s)) << session.eval("launcher", "return document.body.innerText");
    settle(session);
    session.screenshot("launcher", "launcher-attach-to-ai");

    // This test never calls reload(), so the list covers everything since start().
    EXPECT_EQ(violations(session), Json::array());
}

TEST_F(LauncherPagesE2E, SettingsSidePanelTextboxAndDrawShowAndTextboxKeepsItsText) {
    TestHome home("launcher-other-pages");
    DesktopSession session(*display_, home);
    start(session);
    copy_until_kept(session, "a clip for the widget");

    // Settings: the overview, then the screenshot section.
    ASSERT_TRUE(go_to(session, "Launcher settings", "settings"));
    ASSERT_TRUE(session.wait_until([&] { return shows(session, "Learned shortcuts"); }, 10s))
        << session.eval("launcher", "return document.body.innerText");
    // The heading can show while parts of the page are still loading; the screenshot waits for
    // those too.
    ASSERT_TRUE(session.wait_until([&] { return !shows(session, "Loading…"); }, 10s));
    settle(session);
    session.screenshot("launcher", "launcher-settings");
    click(session, ".launcher-settings-row[data-section=screenshot]");
    ASSERT_TRUE(session.wait_until([&] { return shows(session, "After finishing"); }, 10s))
        << session.eval("launcher", "return document.body.innerText");
    settle(session);
    session.screenshot("launcher", "launcher-settings-screenshot");
    click(session, ".launcher-settings-back");
    // Going back must return the focus to the row that opened the section, so that keyboard use
    // continues from there.
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("launcher", "return document.activeElement?.dataset?.section ?? ''") == "screenshot";
    }, 10s));

    // The root with the clipboard widget beside the results.
    session.eval("launcher", "localStorage.setItem('kova-launcher-side-panel', 'clipboard'); return null");
    // localStorage outlives the reload, so the new page starts with the clipboard panel chosen
    // above.
    ASSERT_TRUE(reload(session));
    ASSERT_TRUE(go_to(session, "Apps", "root"));
    ASSERT_TRUE(session.wait_until([&] { return shows(session, "Text clip"); }, 15s))
        << session.eval("launcher", "return document.body.innerText");
    // The widget names only the kind of a clip, "Text clip"; its content must not appear beside
    // the search results.
    EXPECT_FALSE(shows(session, "a clip for the widget"));
    EXPECT_EQ(session.eval("launcher", "return document.querySelector('.utility-search-field')?.placeholder"), "Apps and clip types…");
    settle(session);
    session.screenshot("launcher", "launcher-side-panel");

    // Textbox: typed text is saved in the page and back after a reload.
    ASSERT_TRUE(go_to(session, "Textbox", "textbox"));
    // The saved note shows that the page is ready to take text.
    ASSERT_TRUE(session.wait_until([&] { return shows(session, "Saved on this Mac"); }, 20s))
        << session.eval("launcher", "return document.body.innerText");
    session.eval("launcher", "document.querySelector('textarea[aria-label=\"Write anything\"]').focus(); return null");
    // Typed as real key events through the X server, which go to whatever has the focus; that is
    // why the textarea is focused first.
    display_->run({"xdotool", "type", "--delay", "10", "Plan for Friday: review the launcher pages"});
    // The saved note was already there before the typing, so it proves nothing alone. The count of
    // 7 words shows that the whole sentence has arrived.
    ASSERT_TRUE(session.wait_until([&] {
        return shows(session, "Saved on this Mac") && shows(session, "7 words");
    }, 10s)) << session.eval("launcher", "return document.body.innerText");
    settle(session);
    session.screenshot("launcher", "launcher-textbox");
    ASSERT_TRUE(reload(session));
    ASSERT_TRUE(go_to(session, "Textbox", "textbox"));
    ASSERT_TRUE(session.wait_until([&] {
        // Read from the textarea's value, because shows() cannot see it.
        return session.eval("launcher", "return document.querySelector('textarea[aria-label=\"Write anything\"]')?.value ?? ''") ==
               "Plan for Friday: review the launcher pages";
    }, 20s)) << session.eval("launcher", "return document.body.innerText");

    // Settings, the side panel and Textbox kept to the policy.
    EXPECT_EQ(violations(session), Json::array());

    // Draw: the canvas opens with its tools.
    ASSERT_TRUE(go_to(session, "Draw", "draw"));
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("launcher", "return Boolean(document.querySelector('.draw-stage .excalidraw canvas'))") == true &&
               shows(session, "Saved on this Mac");
    }, 30s)) << session.eval("launcher", "return document.body.innerText");
    // A rectangle (the tool Draw starts with) dragged on the canvas is saved and can go to AI.
    std::this_thread::sleep_for(1s);
    Json stage = session.eval("launcher", "const r = document.querySelector('.draw-stage').getBoundingClientRect(); return [Math.round(r.left), Math.round(r.top)]");
    // A point 240 px right and 170 px down from the stage's corner. Page coordinates are used as
    // window coordinates below, which holds only while the page fills the window from its top left
    // corner at a scale of 1.
    const int x = stage[0].get<int>() + 240, y = stage[1].get<int>() + 170;
    // %1 is the window that getactivewindow has just found, so the position is relative to it and
    // not to the screen.
    display_->run({"xdotool", "getactivewindow", "mousemove", "--window", "%1", std::to_string(x), std::to_string(y)});
    display_->run({"xdotool", "mousedown", "1"});
    // Eight moves of 25 by 15 px drag out a rectangle of 200 by 120 px, in steps so that the
    // canvas sees a movement between press and release.
    for (int step = 0; step < 8; ++step) display_->run({"xdotool", "mousemove_relative", "--", "25", "15"});
    display_->run({"xdotool", "mouseup", "1"});
    ASSERT_TRUE(session.wait_until([&] {
        // Comparing with false requires the button to exist and be enabled; a missing button gives
        // no boolean at all.
        return session.eval("launcher", "return [...document.querySelectorAll('.draw-package button')].find((b) => b.textContent === 'Ask AI ↗')?.disabled") == false &&
               shows(session, "Saved on this Mac");
    }, 15s)) << session.eval("launcher", "return document.body.innerText");
    // The starter shapes open in the library.
    ASSERT_TRUE(click_text(session, "Add starter shapes", ".draw-package"));
    // Either sign is enough: the name in the rendered text or the number of library items.
    ASSERT_TRUE(session.wait_until([&] { return shows(session, "Stick figure") || session.eval("launcher", "return document.querySelectorAll('.library-unit').length").get<int>() >= 13; }, 15s))
        << session.eval("launcher", "return document.body.innerText");
    // The canvas's fonts are the application's own: the library has added its
    // faces to the page, and none of them is the CJK font the application
    // does not carry.
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("launcher", "return [...document.fonts].some((face) => face.family === 'Excalifont')") == true;
    }, 15s));
    // This must follow the wait above: before the library has added its faces, a count of 0 would
    // hold for any font.
    EXPECT_EQ(session.eval("launcher", "return [...document.fonts].filter((face) => face.family === 'Xiaolai').length"), 0);
    std::this_thread::sleep_for(1s);
    settle(session);
    session.screenshot("launcher", "launcher-draw");
    // Draw, its saving and its library kept to the policy too.
    EXPECT_EQ(violations(session), Json::array());
}

// A local calendar (one folder of iCalendar files) with today's and
// tomorrow's events, written in the local time of this machine.
void write_calendar_fixture(const std::filesystem::path& data) {
    // The calendar is a plain folder: small files give its name, colour and owner, and each event
    // has an .ics file. The owner's address is the one used for "Me" in the review's guest list.
    const auto folder = data / "calendars" / "work";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "displayname") << "Work\n";
    std::ofstream(folder / "color") << "#3A7BD5\n";
    std::ofstream(folder / "owner") << "me@example.com\n";
    std::filesystem::create_directories(data / "contacts" / "people");
    std::ofstream(data / "contacts" / "people" / "bo.vcf") << "BEGIN:VCARD\nVERSION:3.0\nFN:Bo Berg\nEMAIL:bo@example.com\nEND:VCARD\n";

    // Local wall times as iCalendar floating times, minutes from now rounded to 5.
    const std::time_t now = std::time(nullptr);
    // Rounds down to a multiple of 300 s and then adds the minutes: at 10:03:20, local(45) gives
    // 10:45:00. The text has no trailing Z and no time zone, so it is read as local time.
    auto local = [&](long minutes) {
        std::time_t at = (now / 300) * 300 + minutes * 60;
        std::tm tm{};
        localtime_r(&at, &tm);
        char text[32];
        std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &tm);
        return std::string(text);
    };
    // The date alone, for all-day events and for joining with a fixed time: day(1) + "T093000" is
    // 09:30 tomorrow.
    auto day = [&](int offset) {
        std::time_t at = now + offset * 86400;
        std::tm tm{};
        localtime_r(&at, &tm);
        char text[16];
        std::strftime(text, sizeof text, "%Y%m%d", &tm);
        return std::string(text);
    };
    // DTSTAMP follows the body directly, so every body must end with a newline.
    auto event = [&](const std::string& name, const std::string& body) {
        std::ofstream(folder / (name + ".ics")) << "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Kova Desktop tests//EN\nBEGIN:VEVENT\n"
                                                << body << "DTSTAMP:20240101T000000Z\nEND:VEVENT\nEND:VCALENDAR\n";
    };
    // Starts before the lunch and the standup, which makes it the "Up next" event. The doubled
    // backslashes put iCalendar's own escapes into the file, \, for a comma and \n for a line
    // break. The meeting link stands only in the description, so the Join button has to be derived
    // from there, and the alarm fills the Reminders part.
    event("review", "UID:review@example.com\nDTSTART:" + local(45) + "\nDTEND:" + local(105) +
                        "\nSUMMARY:Design review\nLOCATION:Room 4\\, Main Street 1\n"
                        "DESCRIPTION:Agenda: Walk through the new launcher calendar\\nJoin: https://meet.google.com/abc-defg-hij\n"
                        "ORGANIZER;CN=Me:mailto:me@example.com\nATTENDEE;CN=Me;PARTSTAT=ACCEPTED:mailto:me@example.com\n"
                        "ATTENDEE;CN=Ana Lind;PARTSTAT=ACCEPTED:mailto:ana@example.com\n"
                        "ATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:bo@example.com\n"
                        "BEGIN:VALARM\nACTION:DISPLAY\nDESCRIPTION:Soon\nTRIGGER:-PT10M\nEND:VALARM\n");
    // For all-day events DTEND is the first day after the event, so this one covers tomorrow only.
    event("offsite", "UID:offsite@example.com\nDTSTART;VALUE=DATE:" + day(1) + "\nDTEND;VALUE=DATE:" + day(2) +
                         "\nSUMMARY:Team offsite\nTRANSP:TRANSPARENT\n");
    // One file stands for five daily occurrences from tomorrow on, so the agenda has to expand the
    // rule to show them.
    event("standup", "UID:standup@example.com\nDTSTART:" + day(1) + "T093000\nDTEND:" + day(1) +
                         "T094500\nRRULE:FREQ=DAILY;COUNT=5\nSUMMARY:Standup\nLOCATION:Office\n");
    // Begins 45 minutes after the review ends (150 against 105) and is the event that the test
    // edits.
    event("lunch", "UID:lunch@example.com\nDTSTART:" + local(150) + "\nDTEND:" + local(210) +
                       "\nSUMMARY:Lunch with Ana\nLOCATION:Cafe Nord\\, Harbour Road 3\n");
    // Not iCalendar at all: the other events must still show with this file in the folder.
    std::ofstream(folder / "broken.ics") << "This file was cut off while it was being copied.\n";
}

TEST_F(LauncherPagesE2E, CalendarWidgetShowsLocalCalendarsOpensDetailsAndEditsAnEvent) {
    TestHome home("launcher-calendar");
    // Written before the session is created, so the program finds the calendar when it starts.
    write_calendar_fixture(home / "data");
    // The file's bytes before the program runs, for the comparison after the edit.
    const std::string lunch_before = [&] {
        std::ifstream in(home / "data" / "calendars" / "work" / "lunch.ics");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    DesktopSession session(*display_, home);
    start(session);

    session.eval("launcher", "localStorage.setItem('kova-launcher-side-panel', 'calendar'); localStorage.setItem('kova-calendar-use-this-mac', 'on'); return null");
    // Both choices above are stored in localStorage and are in place when the new page loads.
    ASSERT_TRUE(reload(session));
    ASSERT_TRUE(go_to(session, "Apps", "root"));
    // Design review is a single event and Standup comes from a repeating rule, so waiting for both
    // covers the two kinds.
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("launcher", "return Boolean(document.querySelector('[aria-label=\"Three-day agenda\"]'))") == true &&
               shows(session, "Design review") && shows(session, "Standup");
    }, 20s)) << session.eval("launcher", "return document.body.innerText");
    // The card's kicker is shown in capitals; its text is the sentence itself.
    EXPECT_EQ(session.eval("launcher", "return document.querySelector('.cal-feature-kicker span')?.textContent"), "Up next");
    EXPECT_TRUE(shows(session, "Team offsite"));
    settle(session);
    session.screenshot("launcher", "launcher-calendar-widget");

    // The details beside the row: people from the invitation and the address book.
    session.eval("launcher", "[...document.querySelectorAll('.cal-row-button')].find((b) => b.textContent.includes('Design review'))?.click(); return null");
    ASSERT_TRUE(session.wait_until([&] { return shows(session, "Reminders") && shows(session, "Join meeting ↗"); }, 15s))
        << session.eval("launcher", "return document.body.innerText");
    // The guest list is opened through its attribute, since shows() does not see the text of a
    // closed section.
    session.eval("launcher", "document.querySelector('.cal-reader-guests')?.setAttribute('open', ''); return null");
    ASSERT_TRUE(session.wait_until([&] { return shows(session, "Bo Berg"); }, 5s)) << session.eval("launcher", "return document.body.innerText");
    settle(session);
    session.screenshot("launcher", "launcher-calendar-event");
    session.eval("launcher", "document.querySelector('.cal-reader-close')?.click(); return null");

    // Editing the lunch's title rewrites only its file.
    session.eval("launcher", R"(
        const row = [...document.querySelectorAll('.cal-row-button')].find((b) => b.textContent.includes('Lunch with Ana'));
        row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 900, clientY: 300 }));
        return null)");
    // The menu was opened by the synthetic right-click above. This click is tried once, without
    // polling, and only inside the menu.
    ASSERT_TRUE(click_text(session, "Edit event…", ".panel-menu")) << session.eval("launcher", "return document.body.innerText");
    ASSERT_TRUE(session.wait_until([&] { return shows(session, "Save changes"); }, 5s));
    // The setter is taken from the prototype because a UI library may put its own on the element
    // to track the value, as React does; a plain assignment would update that record and the input
    // event would then be ignored as no change.
    session.eval("launcher", R"(
        const input = document.querySelector('.cal-editor input');
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, 'Lunch with Ana and Bo');
        input.dispatchEvent(new Event('input', { bubbles: true }));
        return null)");
    settle(session);
    session.screenshot("launcher", "launcher-calendar-edit");
    ASSERT_TRUE(click_text(session, "Save changes", ".cal-editor"));
    // The text in an input is not part of innerText, so the new title is found only once it is
    // rendered outside the editor's field.
    ASSERT_TRUE(session.wait_until([&] { return shows(session, "Event updated.") && shows(session, "Lunch with Ana and Bo"); }, 15s))
        << session.eval("launcher", "return document.body.innerText");
    std::ifstream lunch(home / "data" / "calendars" / "work" / "lunch.ics");
    const std::string lunch_after((std::istreambuf_iterator<char>(lunch)), {});
    // The old title is only the beginning of the new one, so the search uses the full new title,
    // which the old file does not contain.
    EXPECT_NE(lunch_after.find("SUMMARY:Lunch with Ana and Bo"), std::string::npos) << lunch_after;
    EXPECT_NE(lunch_after, lunch_before);
    settle(session);
    session.screenshot("launcher", "launcher-calendar-agenda");

    // Deleting asks first; keeping the event leaves its file.
    session.eval("launcher", R"(
        const row = [...document.querySelectorAll('.cal-row-button')].find((b) => b.textContent.includes('Lunch with Ana and Bo'));
        row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 900, clientY: 300 }));
        return null)");
    ASSERT_TRUE(click_text(session, "Delete event…", ".panel-menu")) << session.eval("launcher", "return document.body.innerText");
    ASSERT_TRUE(session.wait_until([&] { return shows(session, "Keep event"); }, 5s));
    settle(session);
    session.screenshot("launcher", "launcher-calendar-delete");
    ASSERT_TRUE(click_text(session, "Keep event", ".cal-editor"));
    ASSERT_TRUE(session.wait_until([&] { return !shows(session, "Keep event"); }, 5s));
    // The question has closed by now, so an event file removed by the wrong button would be
    // missing here.
    EXPECT_TRUE(std::filesystem::exists(home / "data" / "calendars" / "work" / "lunch.ics"));

    // The options: this computer's calendars and the ones shown.
    click(session, ".side-panel-options");
    ASSERT_TRUE(click_text(session, "Choose calendars", ".panel-menu")) << session.eval("launcher", "return document.body.innerText");
    // The offer to stop showing the calendars appears with the setting stored before the reload,
    // which turned them on.
    ASSERT_TRUE(session.wait_until([&] { return shows(session, "Calendars shown") && shows(session, "Stop showing Mac calendars"); }, 10s))
        << session.eval("launcher", "return document.body.innerText");
    settle(session);
    session.screenshot("launcher", "launcher-calendar-options");
    // Covers the time since the reload near the start of this test, which began a new list.
    EXPECT_EQ(violations(session), Json::array());
}

}  // namespace
}  // namespace kova_e2e
