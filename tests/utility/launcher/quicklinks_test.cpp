// Quicklink targets, names, order and opening; opening web addresses.

#include <gtest/gtest.h>

#include "fakes/applications/fake_application_index.hpp"
#include "support/test_app.hpp"
#include "utility/quicklinks/quicklinks.hpp"
#include "utility/utility_state.hpp"
#include "utility_test_support.hpp"

namespace kova_desktop::utility {
namespace {

using testing::error_text;

testing::FakeApplicationIndex& opener(testing::TestApp& t) {
    return dynamic_cast<testing::FakeApplicationIndex&>(*t.app().platform().applications);
}

TEST(QuicklinkTargets, OnlyWebAddressesAndExistingAbsolutePaths) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "folder");
    write_text(dir.path() / "file.txt", "x");
    std::filesystem::create_symlink(dir.path() / "file.txt", dir.path() / "link");
    const std::string refused = "Use an HTTP(S) URL or an existing absolute file/folder path";
    const std::string padded = "https://example.com/" + std::string(4096 - 20, 'a');
    ASSERT_EQ(padded.size(), 4096u);
    struct Case {
        std::string target;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"https://example.com", ""},
        {"HTTPS://EXAMPLE.COM/a", ""},
        {"http://127.0.0.1:8080/x?y=1", ""},
        {padded, ""},
        {padded + "a", "Target is too long"},
        {std::string(5000, '/'), "Target is too long"},
        {"https://user@example.com", refused},
        {"https://user:secret@example.com", refused},
        {"https://:secret@example.com", refused},
        {"ftp://example.com/file", refused},
        {"file:///etc/passwd", refused},
        {"javascript:alert(1)", refused},
        {"example.com", refused},
        {(dir.path() / "folder").string(), ""},
        {(dir.path() / "file.txt").string(), ""},
        {(dir.path() / "link").string(), ""},
        {(dir.path() / "missing").string(), refused},
        {"folder", refused},
        {"./file.txt", refused},
        {"", refused},
    };
    for (const auto& c : cases) {
        Status status = validate_link_target(c.target);
        EXPECT_EQ(status ? "" : status.error().message, c.error) << c.target.substr(0, 80);
    }
}

TEST(QuicklinkTargets, WebAddressesOpenInTheParsersForm) {
    struct Case {
        std::string url;
        std::string answer;  // the address opened, or the error
        bool ok;
    };
    const std::vector<Case> cases = {
        {"https://example.com", "https://example.com/", true},
        {"HTTP://example.com/a?b=c#d", "http://example.com/a?b=c#d", true},
        {"example.com", "Invalid URL", false},
        {"not a url", "Invalid URL", false},
        {"ftp://example.com/", "Only HTTP(S) links are allowed", false},
        {"https://me@example.com/", "Only HTTP(S) links are allowed", false},
        {"https://me:pw@example.com/", "Only HTTP(S) links are allowed", false},
        {"HTTPS://WWW.Example.COM/Path", "https://www.example.com/Path", true},
        {"http://EXAMPLE.com:8080", "http://example.com:8080/", true},
        {"mailto:someone@example.com", "Only HTTP(S) links are allowed", false},
        {"MAILTO:someone@example.com", "Only HTTP(S) links are allowed", false},
        {"javascript:alert(1)", "Only HTTP(S) links are allowed", false},
        {"data:text/html,<b>hi</b>", "Only HTTP(S) links are allowed", false},
        {"tel:+15551234", "Only HTTP(S) links are allowed", false},
        {"https://exa mple.com/", "Invalid URL", false},
        {"1http:x", "Invalid URL", false},
        {":nothing", "Invalid URL", false},
    };
    for (const auto& c : cases) {
        auto address = checked_web_address(c.url);
        ASSERT_EQ(address.ok(), c.ok) << c.url;
        EXPECT_EQ(c.ok ? *address : address.error().message, c.answer) << c.url;
    }
}

TEST(QuicklinkTargets, PathsBecomeFileUris) {
    EXPECT_EQ(link_target_uri("/home/me/My Notes/#1 ü.txt"), "file:///home/me/My%20Notes/%231%20%C3%BC.txt");
    EXPECT_EQ(link_target_uri("https://example.com/a b"), "https://example.com/a b");
}

class Quicklinks : public ::testing::Test {
protected:
    store::Connection& db() { return **guard; }
    void SetUp() override {
        ASSERT_TRUE(t.setup_status().ok());
        guard.emplace(std::move(t.app().state<UtilityState>()->store.lock()).value());
    }
    void TearDown() override { guard.reset(); }

    testing::TestApp t;
    TempDir dir;
    std::optional<runtime::NamedLock<store::Connection>::Guard> guard;
};

TEST_F(Quicklinks, NamesAreTrimmedAndAtMost120Characters) {
    struct Case {
        std::string name;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"   ", false},
        {"", false},
        {"\u3000\t", false},
        {std::string(120, 'a'), true},
        {std::string(121, 'a'), false},
        {[] { std::string s; for (int i = 0; i < 120; ++i) s += "ü"; return s; }(), true},
        {[] { std::string s; for (int i = 0; i < 121; ++i) s += "ü"; return s; }(), false},
        {" Docs ", true},
    };
    for (const auto& c : cases) {
        Status saved = save_link(db(), {c.name, "https://example.com", std::nullopt});
        EXPECT_EQ(saved.ok(), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(saved.error().message, "Enter a name of at most 120 characters");
        }
    }
    EXPECT_EQ(query_text(db(), "SELECT name FROM quicklinks WHERE name LIKE 'Docs%'"), "Docs");
}

TEST_F(Quicklinks, SaveInsertsOrReplacesAndListsByNameIgnoringCase) {
    ASSERT_TRUE(save_link(db(), {"banana", "https://b.example", std::string("link_b")}).ok());
    ASSERT_TRUE(save_link(db(), {"Apple", "https://a.example", std::nullopt}).ok());
    ASSERT_TRUE(save_link(db(), {"cherry", "https://c.example", std::string("anything")}).ok());
    ASSERT_TRUE(save_link(db(), {"Blueberry", "https://bb.example", std::string("link_b")}).ok());
    auto links = list_links(db());
    ASSERT_TRUE(links.ok());
    ASSERT_EQ(links->size(), 3u);
    EXPECT_EQ((*links)[0].name, "Apple");
    EXPECT_EQ((*links)[1].name, "Blueberry");
    EXPECT_EQ((*links)[1].target, "https://bb.example");
    EXPECT_EQ((*links)[2].id, "anything");
    EXPECT_EQ((*links)[0].id.size(), 5u + 32u);
    EXPECT_EQ((*links)[0].id.rfind("link_", 0), 0u);
    EXPECT_EQ((*links)[0].id.find_first_not_of("0123456789abcdef", 5), std::string::npos);
}

TEST_F(Quicklinks, PinningAFolderTwiceAddsOneLinkNamedAfterIt) {
    ASSERT_TRUE(insert_quicklink_if_new(db(), "/srv/projects/Kova").ok());
    ASSERT_TRUE(insert_quicklink_if_new(db(), "/srv/projects/Kova").ok());
    ASSERT_TRUE(insert_quicklink_if_new(db(), "/srv/other/").ok());
    EXPECT_EQ(query_int(db(), "SELECT count(*) FROM quicklinks"), 2);
    EXPECT_EQ(query_text(db(), "SELECT name FROM quicklinks WHERE target='/srv/projects/Kova'"), "Kova");
    EXPECT_EQ(query_text(db(), "SELECT name FROM quicklinks WHERE target='/srv/other/'"), "other");
    EXPECT_EQ(insert_quicklink_if_new(db(), std::string("/srv/\xff")).error().message, "Invalid local path");
}

TEST(QuicklinkCommands, OpenChecksTheStoredTargetAgainAndUsesTheOpener) {
    testing::TestApp t;
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "My Folder");
    std::string folder = (dir.path() / "My Folder").string();
    ASSERT_TRUE(t.call("utility_link_save", R"({"input":{"name":"Folder","target":")" + folder + R"(","id":"link_f"}})").ok());
    ASSERT_TRUE(t.call("utility_link_save", R"({"input":["Site","https://example.com","link_s"]})").ok());

    EXPECT_TRUE(t.call("utility_link_open", R"({"input":{"id":"link_f"}})").ok());
    EXPECT_TRUE(t.call("utility_link_open", R"({"input":{"id":"link_s"}})").ok());
    EXPECT_EQ(error_text(t.call("utility_link_open", R"({"input":{"id":"nope"}})")), "Quicklink unavailable");

    std::filesystem::remove(dir.path() / "My Folder");
    EXPECT_EQ(error_text(t.call("utility_link_open", R"({"input":{"id":"link_f"}})")),
              "Use an HTTP(S) URL or an existing absolute file/folder path");
    opener(t).refuse(true);
    // The opener's reason follows, so the user learns what to install or choose.
    EXPECT_EQ(error_text(t.call("utility_link_open", R"({"input":{"id":"link_s"}})")),
              "Quicklink could not be opened: refused by the test");
    EXPECT_EQ(error_text(t.call("utility_open_url", R"({"input":{"url":"https://example.com"}})")),
              "Link could not be opened");
    opener(t).refuse(false);
    EXPECT_TRUE(t.call("utility_open_url", R"({"input":{"url":"HTTPS://Example.com"}})").ok());
    EXPECT_EQ(error_text(t.call("utility_open_url", R"({"input":{"url":"file:///etc/passwd"}})")),
              "Only HTTP(S) links are allowed");

    auto opened = opener(t).opened();
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], link_target_uri(folder));
    EXPECT_TRUE(opened[0].ends_with("/My%20Folder")) << opened[0];
    EXPECT_EQ(opened[1], "https://example.com");
    EXPECT_EQ(opened[2].rfind("https://", 0), 0u);

    ASSERT_TRUE(t.call("utility_link_delete", R"({"input":{"id":"link_s"}})").ok());
    ASSERT_TRUE(t.call("utility_link_delete", R"({"input":{"id":"link_s"}})").ok());
    auto list = t.call("utility_links_list");
    ASSERT_TRUE(list.ok());
    EXPECT_EQ(list.json_text(), R"([{"id":"link_f","name":"Folder","target":")" + folder + R"("}])");
}

TEST(QuicklinkCommands, AnOpenedLocalQuicklinkBecomesARecentItemAWebAddressDoesNot) {
    testing::TestApp t;
    ASSERT_TRUE(t.setup_status().ok());
    t.app().state<UtilityState>()->launcher_enabled.store(true);
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "Reports");
    const std::string folder = std::filesystem::canonical(dir.path() / "Reports").string();
    ASSERT_TRUE(t.call("utility_link_save", R"({"input":["Reports",")" + folder + R"(","link_r"]})").ok());
    ASSERT_TRUE(t.call("utility_link_save", R"({"input":["Site","https://example.com","link_s"]})").ok());
    ASSERT_TRUE(t.call("utility_link_open", R"({"input":{"id":"link_r"}})").ok());
    ASSERT_TRUE(t.call("utility_link_open", R"({"input":{"id":"link_s"}})").ok());

    auto db = t.app().state<UtilityState>()->store.lock();
    auto rows = (*db)->prepare("SELECT path,kind FROM recent_local_items");
    ASSERT_TRUE(rows.ok());
    std::vector<std::string> recent;
    while (rows->step().value()) recent.push_back(rows->text(0) + " " + rows->text(1));
    EXPECT_EQ(recent, std::vector<std::string>{folder + " folder"});
}

}  // namespace
}  // namespace kova_desktop::utility
