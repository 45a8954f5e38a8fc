// Which listed windows may be chosen, their target ids and their order.

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "fakes/agent_desktop/fake_helper.hpp"
#include "utility/desktop_tools/desktop_windows.hpp"

namespace kova_desktop {
namespace {

using namespace utility::desktop_tools;
using testing::FakeHelper;

// Checks how window listings from a desktop helper turn into selectable targets. A listing starts
// as JSON from listed(), which passes the rules as it stands, and tests alter it to break a single
// rule. accept() decodes one listing and hands it to listed_window_target together with kOwnPid,
// the process id that counts as our own. The later tests cover reading a whole list, sorting
// targets, and verifying a chosen target against a scripted fake helper.
constexpr std::uint32_t kOwnPid = 4242;

Json listed(const std::string& id = "w-12", const std::string& app = "Notes", const std::string& title = "Todo",
            std::uint32_t pid = 501) {
    return {{"id", id},   {"app_name", app}, {"title", title}, {"pid", pid}, {"process_instance", "abc"},
            {"visible", true}, {"accessible", true}};
}

// An undecodable listing is recorded as a test failure here, so a case that expects a window to be
// left out passes only when a rule refused it, not when its JSON was malformed.
std::optional<DesktopWindow> accept(const Json& window) {
    auto decoded = json::decode<ListedWindow>(window);
    EXPECT_TRUE(decoded) << window.dump();
    if (!decoded) return std::nullopt;
    return listed_window_target(std::move(decoded).value(), kOwnPid);
}

std::string sha_prefix(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    // Sixteen digits plus the terminator. Each snprintf writes two digits and a null, which the
    // next round overwrites; the eighth round starts at 14 and puts its null in out[16].
    char out[17];
    for (int i = 0; i < 8; ++i) std::snprintf(out + 2 * i, 3, "%02x", digest[i]);
    return std::string(out, 16);
}

TEST(WindowTargets, TheTargetIdJoinsTheWindowNumberAndTheProcessRun) {
    auto window = accept(listed("w-007"));
    ASSERT_TRUE(window);
    // The number is parsed, so "007" becomes 7, and the hash covers the pid and process instance
    // joined by a colon. window_id, in contrast, keeps the spelling from the listing.
    EXPECT_EQ(window->target_id, "w-7-" + sha_prefix("501:abc"));
    EXPECT_EQ(window->window_id, "w-007");
    EXPECT_EQ(window->pid, 501u);
    // The same window of the same run keeps its id; a restarted process gets another.
    EXPECT_EQ(accept(listed("w-7"))->target_id, window->target_id);
    // A leading plus is accepted by the number parser and does not alter the id.
    EXPECT_EQ(accept(listed("w-+7"))->target_id, window->target_id);
    Json restarted = listed("w-7");
    restarted["process_instance"] = "abd";
    EXPECT_NE(accept(restarted)->target_id, window->target_id);
}

TEST(WindowTargets, WindowsThatBreakARuleAreLeftOut) {
    // Each case starts from a fresh valid listing and changes one key, so a refusal can be traced
    // to that key.
    auto with = [](const char* key, Json value) {
        Json w = listed();
        w[key] = std::move(value);
        return w;
    };
    auto without = [](const char* key) {
        Json w = listed();
        w.erase(key);
        return w;
    };
    struct Case {
        const char* name;
        Json window;
        bool kept;
    };
    // The number must lie between 1 and 4294967295, the largest 32-bit unsigned value. A missing
    // or null "visible" counts as visible, while the process instance must be present and not
    // empty. The excluded application names match by exact case, so "keychain access" is kept.
    const std::vector<Case> cases = {
        {"window 0", with("id", "w-0"), false},
        {"no number", with("id", "w-"), false},
        {"sign alone", with("id", "w-+"), false},
        {"negative", with("id", "w--3"), false},
        {"blank inside", with("id", "w- 3"), false},
        {"too large", with("id", "w-4294967296"), false},
        {"largest", with("id", "w-4294967295"), true},
        {"another prefix", with("id", "x-3"), false},
        {"own process", with("pid", kOwnPid), false},
        {"pid 0", with("pid", 0u), false},
        {"no instance", without("process_instance"), false},
        {"null instance", with("process_instance", nullptr), false},
        {"empty instance", with("process_instance", ""), false},
        {"no visible", without("visible"), true},
        {"visible null", with("visible", nullptr), true},
        {"hidden", with("visible", false), false},
        {"not accessible", with("accessible", false), false},
        {"app of 160 characters", with("app_name", std::string(160, 'a')), true},
        {"app of 160 two-byte characters", with("app_name", [] {
             std::string s;
             // This character takes two bytes in UTF-8, so the name is 320 bytes long but 160
             // characters; a limit counted in bytes would refuse it.
             for (int i = 0; i < 160; ++i) s += "\u00e9";
             return s;
         }()), true},
        {"app of 161 characters", with("app_name", std::string(161, 'a')), false},
        {"empty app", with("app_name", ""), false},
        {"title of 500", with("title", std::string(500, 't')), true},
        {"title of 501", with("title", std::string(501, 't')), false},
        {"empty title", with("title", ""), true},
        {"Keychain Access", with("app_name", "Keychain Access"), false},
        {"Passwords", with("app_name", "Passwords"), false},
        {"1Password", with("app_name", "1Password"), false},
        {"Bitwarden", with("app_name", "Bitwarden"), false},
        {"keychain access", with("app_name", "keychain access"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(accept(c.window).has_value(), c.kept);
    }
}

TEST(WindowTargets, OneUnreadableElementSpoilsTheWholeList) {
    // Unlike "visible", "accessible" is required for decoding, so its absence is a read error
    // rather than a left-out window.
    Json no_accessible = listed();
    no_accessible.erase("accessible");
    Json wrong_pid = listed();
    wrong_pid["pid"] = -1;
    // A listing may also be an array, with its values in the field order that listed() uses; the
    // null stands for "visible".
    Json as_array = Json::array({"w-3", "Mail", "Inbox", 77u, "i", nullptr, true});
    for (const Json& data : {Json::object(), Json(Json::array({listed(), no_accessible})),
                             Json(Json::array({wrong_pid})), Json("windows")}) {
        auto read = read_listed_windows(data, kOwnPid);
        ASSERT_FALSE(read) << data.dump();
        EXPECT_EQ(read.error().message, "Cannot read the list of Mac windows.");
    }
    // "w-0" decodes but breaks a rule, so it is dropped alone and the other two survive.
    auto read = read_listed_windows(Json::array({listed("w-0"), as_array, listed()}), kOwnPid);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ((*read)[0].app, "Mail");
    EXPECT_EQ((*read)[1].app, "Notes");
}

TEST(WindowTargets, TheRememberedApplicationComesFirstThenAppAndTitleAsBytes) {
    std::vector<DesktopWindow> windows = {
        {"1", "Notes", "b", "w-1", 10}, {"2", "Mail", "z", "w-2", 20},  {"3", "Editor", "x", "w-3", 30},
        {"4", "Mail", "a", "w-4", 20},  {"5", "editor", "a", "w-5", 40}, {"6", "Editor", "x", "w-6", 30},
        {"7", "Notes", "a", "w-7", 10},
    };
    sort_windows(windows, 30);
    std::vector<std::string> order;
    for (const auto& w : windows) order.push_back(w.target_id);
    // Pid 30 brings 3 and 6 to the front. Mail then precedes Notes, with titles deciding within
    // each, and "editor" comes last because lower-case letters have higher byte values than
    // capitals.
    EXPECT_EQ(order, (std::vector<std::string>{"3", "6", "4", "2", "7", "1", "5"}));
}

TEST(WindowTargets, VerifyingFindsTheSameWindowOrSaysItChanged) {
    FakeHelper helper;
    auto session = prepare_desktop_session(helper.running_program());
    ASSERT_TRUE(session);
    auto window = accept(listed());
    ASSERT_TRUE(window);
    // The answers are used up in order, one per verification, so the three checks below must keep
    // this sequence. The second answer differs only in its title, which is enough to count as
    // changed.
    helper.script("list-windows", {FakeHelper::ok(Json::array({listed()})),
                                   FakeHelper::ok(Json::array({listed("w-12", "Notes", "Renamed")})),
                                   FakeHelper::fail("PERM_DENIED")});
    EXPECT_TRUE(verify_window_target(**session, *window));
    EXPECT_EQ(verify_window_target(**session, *window).error().message,
              "The selected window changed or closed. Select it again.");
    // A helper failure keeps its own message and code instead of being reported as a changed
    // window.
    EXPECT_EQ(verify_window_target(**session, *window).error().message,
              "Allow Kova in macOS Privacy & Security for Accessibility or Screen Recording. (PERM_DENIED)");
    EXPECT_EQ(helper.command_lines()[0],
              (std::vector<std::string>{"list-windows", "--timeout-ms", "3500", "--app", "Notes"}));
}

}  // namespace
}  // namespace kova_desktop
