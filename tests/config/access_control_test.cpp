/*
 * Checks which window may call which plugin command under the built-in access rules. The rules
 * come in two stages: a catalogue of permissions, and a table in which the capabilities are
 * resolved into rows of windows per command key. The first tests pin the size and content of both,
 * and later ones ask for decisions by key, window label and page origin. Most share one set of
 * rules built on first use, while the pattern and broken-reference tests build their own input.
 * Adding a permission or a grant therefore means updating the pinned counts as well.
 */
#include "config/access_control.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kova_desktop::config {
namespace {

// The static is built inside whichever test asks first, so a build error is reported there. It is
// const, so no test can alter the rules for the next one.
const AccessControl& access() {
    static const AccessControl built = [] {
        auto result = builtin_access_control();
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
        return std::move(result).value();
    }();
    return built;
}

const std::vector<std::string> kApplicationWindows = {"main", "launcher", "chat", "desktop-settings", "downloads",
                                                      "updates"};

// Fixes the origin to the application's own pages; the test for other origins calls check directly
// instead.
Status call(std::string_view key, std::string_view window) {
    return access().check(key, window, PageOrigin::application());
}

TEST(PermissionCatalogue, HoldsEveryFamilyWithAllowAndDenyPermissions) {
    const auto& catalogue = access().catalogue;
    EXPECT_EQ(catalogue.size(), 16u);
    std::size_t total = 0, allow = 0, deny = 0;
    for (const auto& [name, manifest] : catalogue) {
        for (const auto& [id, permission] : manifest.permissions) {
            ++total;
            // rfind with start position 0 can match only at the beginning, so this is a prefix
            // test. Since 189 + 188 = 377, every permission id starts with one of the two
            // prefixes.
            if (id.rfind("allow-", 0) == 0) ++allow;
            if (id.rfind("deny-", 0) == 0) ++deny;
        }
    }
    EXPECT_EQ(total, 377u);
    EXPECT_EQ(allow, 189u);
    EXPECT_EQ(deny, 188u);

    const auto& dialog = catalogue.at("dialog").permissions;
    // The three ids all lead to the one command "message", so granting any of them allows the same
    // call.
    for (const char* id : {"allow-ask", "allow-confirm", "allow-message"})
        EXPECT_EQ(dialog.at(id).commands_allowed, std::vector<std::string>{"message"}) << id;
    // This permission names no command and carries only a scope, so counting its commands would
    // make it look empty.
    const auto& urls = catalogue.at("opener").permissions.at("allow-default-urls");
    EXPECT_TRUE(urls.commands_allowed.empty());
    ASSERT_TRUE(urls.scope_allow.has_value());
    EXPECT_EQ(urls.scope_allow->size(), 4u);
    EXPECT_EQ(catalogue.at("autostart").permissions.at("allow-is-enabled").commands_allowed,
              std::vector<std::string>{"is_enabled"});
}

// 97 command keys hold 99 rows because the screenshot grant adds a second row to listen and to
// unlisten. The per-service counts below add up to the same 97.
TEST(CapabilityTable, ResolvesTheTwoGrantsIntoTheExpectedRows) {
    const auto& table = access().table;
    std::size_t rows = 0;
    for (const auto& [key, grants] : table.allowed) rows += grants.size();
    EXPECT_EQ(table.allowed.size(), 97u);
    EXPECT_EQ(rows, 99u);
    EXPECT_TRUE(table.denied.empty());
    EXPECT_TRUE(table.command_scopes.empty());
    EXPECT_FALSE(table.app_command_check);

    std::map<std::string, std::size_t> per_service;
    for (const auto& [key, grants] : table.allowed) {
        auto bar = key.find('|');
        // "plugin:" is seven characters long. In "plugin:event|listen" the bar is at 12, so five
        // characters from position 7 give "event".
        ++per_service[key.substr(7, bar - 7)];
    }
    EXPECT_EQ(per_service, (std::map<std::string, std::size_t>{{"app", 8}, {"autostart", 3}, {"event", 4},
                                                                {"image", 5}, {"menu", 22}, {"path", 8},
                                                                {"resources", 1}, {"tray", 12}, {"webview", 4},
                                                                {"window", 30}}));

    // The two grants stay separate rows: first the application windows in alphabetical order, then
    // the screenshot pattern. Merging them would change the row count checked for a single window
    // further down.
    const auto& listen = table.allowed.at("plugin:event|listen");
    ASSERT_EQ(listen.size(), 2u);
    std::vector<std::string> first;
    for (const auto& p : listen[0].windows) first.push_back(p.text());
    EXPECT_EQ(first, (std::vector<std::string>{"chat", "desktop-settings", "downloads", "launcher", "main", "updates"}));
    ASSERT_EQ(listen[1].windows.size(), 1u);
    EXPECT_EQ(listen[1].windows[0].text(), "screenshot-*");
}

TEST(AccessCheck, ApplicationWindowsMayCallTheirGrantedCommands) {
    // Every key is tried from every application window, 21 keys by 6 windows, so a grant that
    // misses one window is caught.
    const std::vector<std::string> granted = {
        "plugin:app|version", "plugin:app|name", "plugin:app|identifier", "plugin:app|shell_version",
        "plugin:autostart|enable", "plugin:autostart|is_enabled", "plugin:event|listen", "plugin:event|unlisten",
        "plugin:event|emit", "plugin:event|emit_to", "plugin:image|from_bytes", "plugin:menu|popup",
        "plugin:path|resolve_directory", "plugin:resources|close", "plugin:tray|set_tooltip",
        "plugin:webview|webview_size", "plugin:window|close", "plugin:window|start_dragging",
        "plugin:window|inner_size", "plugin:window|internal_toggle_maximize", "plugin:window|theme",
    };
    for (const auto& window : kApplicationWindows)
        for (const auto& key : granted) EXPECT_TRUE(call(key, window).ok()) << window << " " << key;
}

TEST(AccessCheck, RefusesWhatNoGrantAllowsWithTheAclSentence) {
    struct Case {
        const char* key;
        const char* window;
    };
    // Commands without a grant, services that do not exist and windows outside a grant all get the
    // same sentence, which repeats the key but not the reason. Labels are case-sensitive and must
    // match in full, so "Main" and "launcher2" fail.
    const Case refused[] = {
        {"plugin:window|hide", "main"},          {"plugin:window|show", "main"},
        {"plugin:window|set_size", "launcher"},  {"plugin:window|minimize", "main"},
        {"plugin:window|set_position", "chat"},  {"plugin:webview|create_webview", "main"},
        {"plugin:dialog|message", "main"},       {"plugin:global-shortcut|register", "main"},
        {"plugin:opener|open_url", "chat"},      {"plugin:updater|check", "updates"},
        {"plugin:window-state|save_window_state", "main"},
        {"plugin:app|exit", "main"},             {"plugin:nonexistent|thing", "main"},
        // screenshot editors only listen and unlisten
        {"plugin:event|emit", "screenshot-1"},   {"plugin:event|emit_to", "screenshot-abc"},
        {"plugin:window|close", "screenshot-1"}, {"plugin:window|inner_size", "screenshot-1"},
        {"plugin:app|version", "screenshot-1"},
        // labels are matched exactly
        {"plugin:event|listen", "workspace"},    {"plugin:window|close", "workspace"},
        {"plugin:app|version", "Main"},          {"plugin:app|version", "launcher2"},
        {"plugin:app|version", "chatty"},        {"plugin:event|listen", "screenshot"},
        {"plugin:event|listen", ""},             {"plugin:event|listen", "Screenshot-1"},
    };
    for (const auto& c : refused) {
        auto status = call(c.key, c.window);
        ASSERT_FALSE(status.ok()) << c.window << " " << c.key;
        EXPECT_EQ(status.error().message, std::string("Command ") + c.key + " not allowed by ACL");
    }
}

TEST(AccessCheck, ScreenshotEditorsMayListenAndUnlisten) {
    // The bare "screenshot-" passes because the star also matches nothing.
    for (const char* label : {"screenshot-", "screenshot-1", "screenshot-0f3c-a9"}) {
        EXPECT_TRUE(call("plugin:event|listen", label).ok()) << label;
        EXPECT_TRUE(call("plugin:event|unlisten", label).ok()) << label;
    }
    // listen has two rows in the table, but only the one with the pattern fits this label, so one
    // comes back.
    auto rows = allowed_grants(access().table, "plugin:event|listen", "screenshot-7", "screenshot-7",
                               PageOrigin::application());
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->size(), 1u);
}

TEST(AccessCheck, PagesOfAnotherOriginAreRefusedEverywhere) {
    // These windows and this command pass for the application's own origin, so the remote origin
    // alone causes the refusal.
    auto remote = PageOrigin::remote("https://kova.app/");
    for (const auto& window : kApplicationWindows) {
        auto status = access().check("plugin:event|listen", window, remote);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().message, "Command plugin:event|listen not allowed by ACL");
    }
}

TEST(WindowPattern, MatchesWholeLabelsWithStars) {
    struct Case {
        const char* pattern;
        const char* label;
        bool match;
    };
    // A pattern must cover the label from end to end. A star takes any run, even an empty one, and
    // a question mark takes one character. "a*b*c" fails on "aXbY" because nothing is left for the
    // c.
    const Case cases[] = {
        {"screenshot-*", "screenshot-", true}, {"screenshot-*", "screenshot-a-b", true},
        {"screenshot-*", "xscreenshot-a", false}, {"main", "main", true}, {"main", "main2", false},
        {"*", "", true}, {"a*b*c", "aXbYc", true}, {"a*b*c", "aXbY", false}, {"a?c", "abc", true},
    };
    for (const auto& c : cases) {
        auto pattern = WindowPattern::compile(c.pattern);
        ASSERT_TRUE(pattern.ok());
        EXPECT_EQ(pattern->matches(c.label), c.match) << c.pattern << " / " << c.label;
    }
    // Bracket sets are rejected when the pattern is compiled, not treated as ordinary characters.
    EXPECT_FALSE(WindowPattern::compile("screenshot-[0-9]").ok());
}

TEST(CapabilityTable, UnknownReferencesAreBuildDefects) {
    auto catalogue = parse_permission_catalogue(builtin_catalogue_text());
    ASSERT_TRUE(catalogue.ok());
    // The names fail in different ways: an unknown permission of a known service, an unknown
    // service, and a permission given without its service. The capability is otherwise the same
    // each time.
    for (const char* name : {"core:window:allow-fly", "nothing:default", "allow-close"}) {
        Capability capability{"broken", {"main"}, {}, {name}};
        EXPECT_FALSE(resolve_capabilities(*catalogue, {capability}).ok()) << name;
    }
    // The manifest name "a" appears twice in this text, and parsing must fail instead of yielding
    // a catalogue.
    EXPECT_FALSE(parse_permission_catalogue(R"({"manifests":{"a":{"commands":["x"]},"a":{}}})").ok());
}

}  // namespace
}  // namespace kova_desktop::config
