// Snippets, folder suggestions and Slack channels in the real program under
// Xvfb: a text copied by another client is saved as a snippet and pasted
// from the Snippets page into a text entry of another process, the
// Quicklinks page suggests folders from the recently used files of the
// session, and Slack mode lists the channels of a Slack data folder and
// hands the chosen one's slack: link to the desktop. Pictures of the pages
// go to the artifacts.

#include <unistd.h>

#include <ctime>
#include <fstream>
#include <thread>

#include "desktop_session.hpp"
#include "line_reader.hpp"
#include "shared_display.hpp"
#include "utility/slack/slack_fixture.hpp"

namespace kova_e2e {
namespace {

namespace fs = std::filesystem;

// Sends the command as the page of the given window, which matters because the same command can be
// answered for one window and refused for another. The answer is read throughout as a pair: the
// status at index 0 and the result, or the error text, at index 1.
Json invoke(DesktopSession& session, const std::string& window, const std::string& command, const Json& body) {
    return call_command(session, window, command, body.dump());
}

// Each test makes its own TestHome and DesktopSession, and these helpers work on the session they
// are given; only the display is shared. A fatal gtest assertion needs a function returning void,
// so the helpers that return a value report failure through that value.
class LauncherSourcesE2E : public SharedDisplayTest {
protected:
    // The launcher on, clipboard capture on, and the main page taking commands.
    void start(DesktopSession& session) {
        // A window can be on screen before its page has loaded, so both are awaited before the
        // first command goes through it.
        ASSERT_TRUE(session.wait_until([&] {
            return visible(session, "main") && own_page_loaded(session, "main");
        }));
        // The outer "input" key is the command's argument name; the settings to change sit inside
        // it.
        auto on = invoke(session, "main", "utility_update_settings",
                         {{"input", {{"launcherEnabled", true}, {"capturePaused", false}}}});
        ASSERT_EQ(on[0], 200) << on.dump();
    }

    void copy_text(const std::string& text) {
        // The process id keeps test processes running at the same time from overwriting each
        // other's file. Calls within one process reuse the name, as each removes its file at the
        // end.
        auto file = fs::temp_directory_path() / ("kova-sources-clip-" + std::to_string(::getpid()) + ".txt");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before xclip opens it. No newline is added, so the clipboard holds exactly the
        // text that entry_id later compares.
        std::ofstream(file, std::ios::binary) << text;
        // xclip reads the file first and then stays in the background to serve the selection, so
        // the file can be removed once this call returns.
        ASSERT_EQ(display_->run({"xclip", "-selection", "clipboard", "-i", file.string()}), 0);
        fs::remove(file);
    }

    // Finds the entry whose text is exactly equal and returns its id. A refused command and a
    // missing entry both give nullopt, so a caller that polls simply tries again.
    static std::optional<std::string> entry_id(DesktopSession& session, const std::string& text) {
        auto answer = invoke(session, "main", "utility_clipboard_list",
                             {{"input", {{"query", ""}, {"kind", "all"}, {"limit", 100}}}});
        if (answer[0] != 200) return std::nullopt;
        for (const auto& entry : answer[1])
            if (entry["text"] == text) return entry["id"].get<std::string>();
        return std::nullopt;
    }

    // Copies until the watcher captured the text: its first reading after
    // the switch only sets its baseline.
    std::string captured(DesktopSession& session, const std::string& text) {
        // Twenty rounds of up to 1.5 seconds each give the watcher about half a minute in all.
        for (int attempt = 0; attempt < 20; ++attempt) {
            // Copying again in each round makes a new xclip the owner of the selection, so the
            // watcher gets a fresh change to notice.
            copy_text(text);
            std::optional<std::string> id;
            // The condition stores its finding in id, so id holds a value whenever the wait
            // succeeds and can be dereferenced.
            if (session.wait_until([&] { return (id = entry_id(session, text)).has_value(); }, 1500ms)) return *id;
        }
        ADD_FAILURE() << "the copy was not captured: " << text;
        // Callers can tell the failure by the empty id.
        return "";
    }

    // Standard output of a short program on the test's display.
    static std::string output_of(const std::vector<std::string>& argv) {
        Child child = spawn(argv, {{"DISPLAY", display_->name()}}, true);
        ::close(child.in);
        // The number of a closed descriptor can be handed out again, so the field must not keep
        // it.
        child.in = -1;
        std::string out;
        char chunk[512];
        // Output may arrive in pieces, so it is gathered until end of file or an error, and only
        // then is the child stopped. Nothing is trimmed: a trailing newline stays in the result,
        // and callers must expect it.
        for (ssize_t n; (n = ::read(child.out, chunk, sizeof chunk)) > 0;) out.append(chunk, static_cast<std::size_t>(n));
        stop(child);
        return out;
    }

    static void show_launcher(DesktopSession& session) {
        ASSERT_EQ(invoke(session, "main", "utility_show_launcher", Json::object())[0], 200);
        // The window being visible is not enough, as its page may not have rendered yet; the
        // sidebar shows that it has.
        ASSERT_TRUE(session.wait_until([&] {
            return visible(session, "launcher") &&
                   session.eval("launcher", "return document.querySelector('.utility-sidebar') !== null") == true;
        }, 20s));
        // The page asked for with the opening is taken after the first render.
        std::this_thread::sleep_for(1500ms);
    }

    // Types into the launcher's search field as React hears it, and presses Enter there.
    static void search_and_enter(DesktopSession& session, const std::string& text) {
        // React puts its own value property on the input to track changes, and a plain assignment
        // would make it ignore the input event as no change. Calling the prototype's setter goes
        // around that. Json(text).dump() yields a quoted and escaped script literal, and the 300
        // ms pause lets the results follow the text before Enter acts on them. Without a search
        // field nothing happens, so callers repeat the call while polling.
        session.eval("launcher", R"(
            const field = document.querySelector('.utility-search-field');
            if (!field) return false;
            Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, )" +
                                     Json(text).dump() + R"();
            field.dispatchEvent(new Event('input', {bubbles: true}));
            await new Promise((resolve) => setTimeout(resolve, 300));
            field.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}));
            return true;)");
    }
};

// Follows one text from the clipboard through a saved snippet into another process. The target
// window must be active before the launcher opens, since the paste is expected to land there.
TEST_F(LauncherSourcesE2E, ASnippetSavedFromTheClipboardIsPastedIntoAnotherProcess) {
    TestHome home("sources-snippet");
    DesktopSession session(*display_, home);
    start(session);
    const std::string text = "Kind regards, the Kova team";
    const std::string id = captured(session, text);
    ASSERT_FALSE(id.empty());

    // The peer reports its progress as events: "mapped" once its window is up, and later "text"
    // with what its entry received.
    LineProcess target({KOVA_CLIPBOARD_PEER, "entry", "Snippet target"}, {{"DISPLAY", display_->name()}});
    ASSERT_TRUE(target.until("mapped", 10s));
    // Being mapped does not yet mean having the focus, so the active window is polled by its
    // title. The newline is the one xdotool prints after the name.
    ASSERT_TRUE(session.wait_until(
        [&] { return output_of({"xdotool", "getactivewindow", "getwindowname"}) == "Snippet target\n"; }, 5s));
    show_launcher(session);

    // The spaces around the name are deliberate: the page is expected to list it as "Sign-off".
    auto saved = invoke(session, "launcher", "utility_save_snippet", {{"id", id}, {"name", "  Sign-off "}});
    ASSERT_EQ(saved[0], 200) << saved.dump();
    // A second snippet so the page shows its order.
    const std::string other = captured(session, "123 Example Street, Springfield");
    // Saved second but expected first in the list, which shows that the order is by name and not
    // by time of saving.
    ASSERT_EQ(invoke(session, "launcher", "utility_save_snippet", {{"id", other}, {"name", "Address"}})[0], 200);
    // Snippets belong to the launcher and the chat window only.
    auto refused = invoke(session, "main", "utility_snippets", Json::object());
    // start() has already switched the launcher on, so it is the asking window that brings the
    // refusal.
    EXPECT_EQ(refused[0], 400);
    EXPECT_EQ(refused[1], "Enable the Kova launcher to use snippets.");

    // The search is entered again only while the Snippets page is absent, so an open page is left
    // alone. Joining the names into one string checks content and order in a single comparison.
    const bool listed = session.wait_until([&] {
        if (session.eval("launcher", "return document.querySelector('.utility-snippets') !== null") != true)
            search_and_enter(session, "snippets");
        return session.eval("launcher", R"(
            return [...document.querySelectorAll('.utility-snippets .utility-row-name')].map((n) => n.textContent).join('|');)") ==
               "Address|Sign-off";
    }, 20s);
    // Taken before the assertion, so that a failed run leaves a picture too.
    session.screenshot("launcher", "launcher-snippets-page");
    ASSERT_TRUE(listed) << session.eval("launcher", "return document.querySelector('main')?.innerText ?? ''").dump();
    // Deleting a snippet asks first; cancelling keeps it.
    const char* delete_dialog = "return !!document.querySelector('dialog[open][aria-label=\"Delete snippet\"]')";
    // The optional click does nothing if the button is missing; the wait for the dialog then
    // reports it.
    session.eval("launcher", "document.querySelector('button[aria-label=\"Delete Address\"]')?.click(); return null");
    ASSERT_TRUE(session.wait_until([&] { return session.eval("launcher", delete_dialog) == true; }, 10s));
    // A frame callback runs before that frame is painted. The second one therefore runs after the
    // dialog has had a frame to appear in, and the picture shows it.
    session.eval("launcher", "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
    session.screenshot("launcher", "launcher-snippets-delete");
    session.eval("launcher", R"(
        [...document.querySelectorAll('dialog[open] button')].find((b) => b.textContent.trim() === 'Cancel')?.click();
        return null)");
    ASSERT_TRUE(session.wait_until([&] { return session.eval("launcher", delete_dialog) == false; }, 10s));
    EXPECT_EQ(session.eval("launcher", R"(
        return [...document.querySelectorAll('.utility-snippets .utility-row-name')].map((n) => n.textContent).join('|');)"),
              "Address|Sign-off");
    const Json paste_label = session.eval("launcher", R"(
        return [...document.querySelectorAll('.utility-snippet-main')].find((b) => b.textContent.includes('Sign-off'))
            ?.querySelector('.utility-snippet-use')?.textContent ?? '';)");
    // Checked before the click, so that a display without pasting fails here with its reason and
    // not later as a timeout.
    ASSERT_EQ(paste_label, "Paste") << "pasting is not available under this display";

    session.eval("launcher", R"(
        [...document.querySelectorAll('.utility-snippet-main')].find((b) => b.textContent.includes('Sign-off')).click();
        return true;)");
    auto typed = target.until("text", 10s);
    ASSERT_TRUE(typed) << "nothing was pasted";
    // Equality with the whole text also rules out an added newline or a partial paste.
    EXPECT_EQ((*typed)["text"], text);
    EXPECT_TRUE(session.wait_until([&] { return !visible(session, "launcher"); }, 5s));

    // The snippet outlives its clipboard entry.
    ASSERT_EQ(invoke(session, "main", "utility_clipboard_action", {{"input", {{"id", id}, {"action", "delete"}}}})[0], 200);
    show_launcher(session);
    // The snippet goes by the id of the clipboard entry it was saved from, so the id just deleted
    // from the clipboard list must still find it.
    auto copied = invoke(session, "launcher", "utility_snippet_action", {{"id", id}, {"action", "copy"}});
    EXPECT_EQ(copied[0], 200) << copied.dump();
    EXPECT_EQ(output_of({"xclip", "-selection", "clipboard", "-o"}), text);
}

// Formats a time in UTC, as the closing Z states: 0 becomes "1970-01-01T00:00:00Z". That is 20
// characters plus the terminator, well within the buffer.
std::string iso(std::time_t t) {
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
    return text;
}

// The files and the recent list are written before the session starts, so the program finds them
// from its first reading on.
TEST_F(LauncherSourcesE2E, TheQuicklinksPageSuggestsFoldersFromRecentFiles) {
    TestHome home("sources-folders");
    // Resolves symbolic links in the home path, so the list names the files by their real
    // location.
    const fs::path root = fs::canonical(home.path());
    for (const char* folder : {"Documents/Taxes", "Projects/kova-site", "Music", "Notes", "Desktop", "node_modules/x"})
        fs::create_directories(root / folder);
    // Files used lately, as the session's list of recently used files has them.
    const std::time_t now = std::time(nullptr);
    // Scores: kova-site used today and yesterday 120 + 90; Taxes today and
    // two days ago 120 + 72; Notes today 120; nothing inside node_modules.
    struct Use {
        // Path relative to the home folder.
        const char* file;
        // Seconds before now, so 2 * 86400 means two days ago.
        std::time_t ago;
    };
    std::string bookmarks;
    for (const Use& use : {Use{"Documents/Taxes/2024.pdf", 60}, Use{"Documents/Taxes/receipts.pdf", 2 * 86400},
                           Use{"Projects/kova-site/index.html", 120}, Use{"Projects/kova-site/style.css", 86400},
                           Use{"Notes/todo.txt", 180}, Use{"node_modules/x/index.js", 60}}) {
        std::ofstream(root / use.file) << "x";
        const std::string when = iso(now - use.ago);
        // All three times are the same, so the result does not depend on which of them is read.
        bookmarks += "<bookmark href=\"file://" + (root / use.file).string() + "\" added=\"" + when + "\" modified=\"" +
                     when + "\" visited=\"" + when + "\"/>\n";
    }
    fs::create_directories(root / "data");
    std::ofstream(root / "data" / "recently-used.xbel")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\">\n" << bookmarks << "</xbel>\n";

    DesktopSession session(*display_, home);
    start(session);
    // A saved quicklink gives the page something to list ahead of the suggestions.
    ASSERT_EQ(invoke(session, "main", "utility_link_save",
                     {{"input", {{"name", "Team wiki"}, {"target", "https://wiki.example.com/start"}}}})[0],
              200);
    show_launcher(session);

    auto answer = invoke(session, "launcher", "utility_folder_suggestions", Json::object());
    ASSERT_EQ(answer[0], 200) << answer.dump();
    EXPECT_EQ(answer[1]["enabled"], true);
    EXPECT_EQ(answer[1]["unavailable"], false);
    std::vector<std::string> names;
    for (const auto& folder : answer[1]["folders"]) names.push_back(folder["name"]);
    // Highest score first: 210, 192 and 120. Music and Desktop exist but hold no used file, and
    // node_modules/x is left out although its file is among the most recent.
    EXPECT_EQ(names, (std::vector<std::string>{"kova-site", "Taxes", "Notes"}));

    // Saved quicklinks and suggestions are rows of the same list, so this one string shows the
    // order of both and a folder's move between them.
    const auto folder_names = R"(
        return [...document.querySelectorAll('.utility-links li .utility-row-name')].map((n) => n.textContent).join('|');)";
    // The first script returns true whether or not it had to click, so the && only puts opening
    // the page before reading it.
    const bool listed = session.wait_until([&] {
        return session.eval("launcher", R"(
            if (!document.querySelector('.utility-links'))
                document.querySelector('.utility-sidebar button[aria-label^="Quicklinks"]')?.click();
            return true;)") == true &&
               session.eval("launcher", folder_names) == "Team wiki|kova-site|Taxes|Notes";
    }, 20s);
    session.screenshot("launcher", "launcher-quicklinks-page");
    ASSERT_TRUE(listed) << session.eval("launcher", "return document.querySelector('main')?.innerText ?? ''").dump();

    // Pinning makes the folder a saved quicklink and takes it out of the suggestions.
    session.eval("launcher", R"(document.querySelector('button[aria-label="Pin Notes"]').click(); return true;)");
    // Notes moves from the end, as the weakest suggestion, to the front, ahead of "Team wiki"
    // among the saved links.
    EXPECT_TRUE(session.wait_until([&] { return session.eval("launcher", folder_names) == "Notes|Team wiki|kova-site|Taxes"; }, 10s))
        << session.eval("launcher", folder_names).dump();
    session.screenshot("launcher", "launcher-quicklinks-pinned");

    // The quicklink dialog, to add one and to edit one; Cancel leaves the list as it was.
    const char* link_dialog = "return !!document.querySelector('dialog[open][aria-label=\"Edit quicklink\"]')";
    // Each pair holds the aria-label of the button to press and the name of the picture. Adding
    // and editing open a dialog with the same label, so one probe serves both.
    const std::pair<const char*, const char*> openers[] = {
        {"＋ Add quicklink", "launcher-quicklink-add"},
        {"Edit Team wiki", "launcher-quicklink-edit"},
    };
    for (const auto& [opener, shot] : openers) {
        SCOPED_TRACE(opener);
        // Dumping the label as JSON gives it the double quotes that the attribute selector needs.
        session.eval("launcher", "document.querySelector('button[aria-label=" + Json(opener).dump() + "]')?.click(); return null");
        ASSERT_TRUE(session.wait_until([&] { return session.eval("launcher", link_dialog) == true; }, 10s));
        session.eval("launcher", "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
        session.screenshot("launcher", shot);
        session.eval("launcher", R"(
            [...document.querySelectorAll('dialog[open] button')].find((b) => b.textContent.trim() === 'Cancel')?.click();
            return null)");
        // The dialog must be gone before the next round, or that round would take the old one for
        // its own.
        ASSERT_TRUE(session.wait_until([&] { return session.eval("launcher", link_dialog) == false; }, 10s));
    }
    EXPECT_EQ(session.eval("launcher", folder_names), "Notes|Team wiki|kova-site|Taxes");
}

namespace fx = kova_desktop::testing::slack_fixture;

// A Slack data folder with two signed-in workspaces and their visits.
void write_slack_folder(const fs::path& data) {
    // The first letter of the id picks the kind: "G0LEADS" is marked is_group, "C0OPS" is_channel.
    auto channel = [](const std::string& id, const std::string& name) {
        return Json{{"id", id}, {"name", name}, {"is_member", true}, {id[0] == 'G' ? "is_group" : "is_channel", true}};
    };
    // Builds the state of one workspace, with its channels keyed by id. C0RANDOM gets a priority
    // of 0.8 in both workspaces, but only Acme has that channel.
    auto state = [](const std::string& team, const std::string& team_name, const std::vector<Json>& channels) {
        Json s = {{"selfTeamIds", {{"teamId", team}, {"defaultWorkspaceId", team}}},
                  {"bootData", {{"user_id", "U0ME"}}},
                  {"teams", {{team, {{"name", team_name}}}}},
                  {"channelsPriority", {{"C0RANDOM", 0.8}}},
                  {"channels", Json::object()}};
        for (const auto& c : channels) s["channels"][c["id"].get<std::string>()] = c;
        return s;
    };
    // The short names here differ from the team names in the states below. The rows are expected
    // to show "Acme Corp" and "Beta Labs", so the names must come from the states.
    const fx::Workspace acme{"T0ACME", "U0ME", "Acme"};
    const fx::Workspace beta{"T0BETA", "U0ME", "Beta"};
    fx::write_root_state(data, {acme, beta});
    fx::Store store(fx::store_folder(data));
    // Each state is stored under a key made from its own team and user, so the two workspaces do
    // not overwrite each other.
    for (const auto& [w, s] : {std::pair{acme, state("T0ACME", "Acme Corp",
                                                      {channel("C0GENERAL", "general"), channel("C0DESIGN", "design"),
                                                       channel("C0RANDOM", "random"), channel("G0LEADS", "leads")})},
                               std::pair{beta, state("T0BETA", "Beta Labs",
                                                     {channel("C0OPS", "ops"), channel("C0ANN", "announcements")})}})
        store.put(fx::state_record_key(1, 1, 1, w.team_id, w.user_id),
                  fx::record_value(fx::envelope(fx::v8_serialize(s.dump()))));
    std::string log;
    // One log line per visit, so the counts become 5, 3, 2 and 1. C0RANDOM and C0ANN get none,
    // which covers channels without visits.
    for (const auto& [team, id, times] : {std::tuple{"T0ACME", "C0GENERAL", 5}, std::tuple{"T0BETA", "C0OPS", 3},
                                          std::tuple{"T0ACME", "C0DESIGN", 2}, std::tuple{"T0ACME", "G0LEADS", 1}})
        for (int i = 0; i < times; ++i) log += fx::visit_line(team, id);
    fx::write_console_log(data, "webapp-console.log", log);
}

// Sets the launcher's search text as React hears it.
void type_query(DesktopSession& session, const std::string& text) {
    // Unlike search_and_enter this presses no key, so the results stay up to be read. A missing
    // field is passed over silently, and callers find out by polling the rows.
    session.eval("launcher", R"(
        const field = document.querySelector('.utility-search-field');
        if (!field) return false;
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, )" +
                                 Json(text).dump() + R"();
        field.dispatchEvent(new Event('input', {bubbles: true}));
        return true;)");
}

// The Slack folder has to be in place before the program starts, and the opened link is checked
// through the driver without a real Slack.
TEST_F(LauncherSourcesE2E, SlackModeListsTheLocalChannelsAndOpensOne) {
    TestHome home("sources-slack");
    write_slack_folder(home / "config" / "Slack");
    DesktopSession session(*display_, home);
    start(session);
    show_launcher(session);

    // Turns each row into "name / detail", with an empty detail if the row has none.
    const auto rows = R"(
        return [...document.querySelectorAll('.utility-results .utility-row')].map((row) =>
            row.querySelector('.utility-row-name').textContent + ' / ' +
            (row.querySelector('.utility-row-detail')?.textContent ?? '')).join('|');)";
    // Visits decide the order across both workspaces: 5, 3, 2, 1. Of the two channels without
    // visits, random comes first, in line with its priority of 0.8. One visit reads "visit", and
    // none leaves the count out.
    const std::string expected =
        "#general / Acme Corp · 5 recent visits|#ops / Beta Labs · 3 recent visits|"
        "#design / Acme Corp · 2 recent visits|#leads / Acme Corp · 1 recent visit|#random / Acme Corp|"
        "#announcements / Beta Labs";
    const bool listed = session.wait_until([&] {
        // Typed again only if the field does not hold the text, so that polling does not keep
        // restarting the search. The trailing space belongs to the query.
        if (session.eval("launcher", "return document.querySelector('.utility-search-field')?.value ?? ''") != "slack ")
            type_query(session, "slack ");
        return session.eval("launcher", rows) == expected;
    }, 20s);
    session.screenshot("launcher", "launcher-slack-channels");
    ASSERT_TRUE(listed) << session.eval("launcher", rows).dump();
    EXPECT_EQ(session.eval("launcher", "return document.querySelector('.utility-root-note')?.textContent ?? ''"),
              "Slack channels on this Mac · Frequent matches first");

    type_query(session, "slack des");
    // Enter must wait for the narrowed list; sent too early, it could act on #general, the first
    // row of the full one.
    ASSERT_TRUE(session.wait_until([&] { return session.eval("launcher", rows) == "#design / Acme Corp · 2 recent visits"; }, 10s))
        << session.eval("launcher", rows).dump();
    session.eval("launcher", R"(
        document.querySelector('.utility-search-field').dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}));
        return true;)");
    // The driver's opener records what the program hands to the desktop.
    const auto opened = [&] { return session.request({{"op", "opener"}})["ok"]["opened"]; };
    // The link is handed over some time after the key press, so the record is polled until it has
    // an entry.
    EXPECT_TRUE(session.wait_until([&] { return !opened().empty(); }, 10s))
        << session.eval("launcher", "return document.querySelector('main')?.innerText ?? ''").dump();
    // Comparing the whole array also proves that nothing else was opened. The link carries the
    // team and channel ids, not the names shown in the row.
    EXPECT_EQ(opened(), Json::array({"slack://channel?team=T0ACME&id=C0DESIGN"}));
    EXPECT_TRUE(session.wait_until([&] { return !visible(session, "launcher"); }, 5s));
}

}  // namespace
}  // namespace kova_e2e
