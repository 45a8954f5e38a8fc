// The clipboard watcher's ticks and the store step against an in-memory
// clipboard, and the copy commands that write it: what enters the history,
// when, and what the windows are told.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "fakes/clipboard/fake_clipboard_access.hpp"
#include "support/test_app.hpp"
#include "utility/clipboard/capture_store.hpp"
#include "utility/clipboard/clipboard_state.hpp"
#include "utility/clipboard/pasting.hpp"
#include "utility/clipboard/watcher.hpp"
#include "utility/utility_state.hpp"
#include "utility/png_fixture.hpp"

namespace kova_desktop::utility {
namespace {

using testing::FakeClipboardAccess;
using testing::error_text;
using Copy = FakeClipboardAccess::Copy;

Copy text_copy(std::string text) {
    Copy copy;
    copy.targets = {"UTF8_STRING"};
    copy.text = std::move(text);
    copy.source = "Gedit";
    return copy;
}

class ClipboardWatcherTest : public ::testing::Test {
protected:
    ClipboardWatcherTest() : app_(options()) {}

    testing::TestAppOptions options() {
        testing::TestAppOptions o;
        o.platform.clipboard = clipboard_;
        return o;
    }

    UtilityState& state() { return *app_.app().state<UtilityState>(); }

    void settings(const Json& input) {
        auto outcome = app_.call("utility_update_settings", Json{{"input", input}}.dump());
        ASSERT_TRUE(outcome.ok()) << error_text(outcome);
    }

    // One tick on the main thread (this one), then the store step.
    void tick() {
        clipboard_tick(app_.app());
        app_.runtime().blocking().wait_idle();
    }

    // Runs what the watcher posted to the main thread (this one) and the
    // store steps that followed, until nothing is left.
    void settle() {
        do app_.runtime().blocking().wait_idle();
        while (app_.runtime().main().run_pending() > 0);
    }

    bool timer_armed() { return app_.app().state<ClipboardState>()->watcher_timer_armed(); }

    void capture_on() {
        settings({{"launcherEnabled", true}, {"capturePaused", false}});
        tick();  // the baseline
    }

    Json list() {
        auto outcome = app_.call("utility_clipboard_list", R"({"input":{"query":"","kind":"all","limit":100}})");
        EXPECT_TRUE(outcome.ok()) << error_text(outcome);
        return outcome.ok() ? outcome.json() : Json::array();
    }

    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const auto& entry : list())
            if (entry["text"].is_string()) out.push_back(entry["text"]);
        return out;
    }

    Json entry_with(const std::string& text) {
        for (const auto& entry : list())
            if (entry["text"] == text) return entry;
        return nullptr;
    }

    std::shared_ptr<FakeClipboardAccess> clipboard_ = std::make_shared<FakeClipboardAccess>();
    testing::TestApp app_;
};

TEST_F(ClipboardWatcherTest, CapturesOnlyWhatIsCopiedWhileCaptureIsOn) {
    clipboard_->copy_from_other(text_copy("there at start"));
    capture_on();
    clipboard_->copy_from_other(text_copy("copied with capture on"));
    tick();
    EXPECT_EQ(texts(), std::vector<std::string>{"copied with capture on"});
    EXPECT_EQ(entry_with("copied with capture on")["source"], "Gedit");
    EXPECT_EQ(app_.events().named("utility-clipboard-changed").size(), 1u);

    // Paused: the count is followed, so resuming does not capture the copy.
    settings({{"capturePaused", true}});
    clipboard_->copy_from_other(text_copy("copied during the pause"));
    tick();
    settings({{"capturePaused", false}});
    tick();
    clipboard_->copy_from_other(text_copy("copied after resuming"));
    tick();

    // Launcher off: nothing is followed, and switching it on takes a fresh
    // baseline.
    settings({{"launcherEnabled", false}});
    clipboard_->copy_from_other(text_copy("copied while off"));
    tick();
    settings({{"launcherEnabled", true}});
    tick();
    tick();
    EXPECT_EQ(texts(), (std::vector<std::string>{"copied after resuming", "copied with capture on"}));
    clipboard_->copy_from_other(text_copy("copied when on again"));
    tick();
    EXPECT_EQ(texts().front(), "copied when on again");
}

TEST_F(ClipboardWatcherTest, ASnapshotReadAsCaptureIsPausedIsDropped) {
    capture_on();
    clipboard_->during_read = [&] { state().capture_paused = true; };
    clipboard_->copy_from_other(text_copy("read as the pause began"));
    tick();
    EXPECT_TRUE(texts().empty());
    EXPECT_TRUE(app_.events().named("utility-clipboard-changed").empty());
}

TEST_F(ClipboardWatcherTest, SecretsAreSkippedQuietlyAndStoreFailuresAreReported) {
    capture_on();
    clipboard_->copy_from_other(text_copy("export KEY=sk-ant-api03-" + std::string(20, 'x')));
    tick();
    EXPECT_TRUE(texts().empty());
    // Skipped by the store's own rules: still a change as far as windows know.
    EXPECT_EQ(app_.events().named("utility-clipboard-changed").size(), 1u);

    Copy broken;
    broken.targets = {"image/png"};
    broken.data["image/png"] = "\x89PNG\r\n\x1a\n not really";
    clipboard_->copy_from_other(broken);
    tick();
    EXPECT_EQ(app_.events().named("utility-capture-error"), std::vector<Json>{"Clipboard image could not be decoded"});

    state().store.poison();
    clipboard_->copy_from_other(text_copy("while the store is broken"));
    tick();
    EXPECT_EQ(app_.events().named("utility-capture-error").back(), "Clipboard storage lock");
}

TEST_F(ClipboardWatcherTest, ImagesAreStoredAsPngWithTheirSizeAndThumbnail) {
    capture_on();
    auto png = testing::black_png(120, 90);
    Copy image = text_copy("a cell's text");
    image.targets.push_back("image/png");
    image.data["image/png"] = std::string(png.begin(), png.end());
    clipboard_->copy_from_other(image);
    tick();
    auto entries = list();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["kind"], "image");
    EXPECT_EQ(entries[0]["width"], 120);
    EXPECT_EQ(entries[0]["height"], 90);
    EXPECT_TRUE(entries[0]["text"].is_null());
    ASSERT_TRUE(entries[0]["thumbnailPath"].is_string());
    EXPECT_TRUE(std::filesystem::is_regular_file(entries[0]["thumbnailPath"].get<std::string>()));
}

TEST_F(ClipboardWatcherTest, CopyingAnEntryBackIsNotCapturedButCopyingTextIs) {
    capture_on();
    clipboard_->copy_from_other(text_copy("alpha"));
    tick();
    const std::string id = entry_with("alpha")["id"];

    auto copied = app_.call("utility_clipboard_action", Json{{"input", {{"id", id}, {"action", "copy"}}}}.dump());
    ASSERT_TRUE(copied.ok()) << error_text(copied);
    ASSERT_EQ(clipboard_->writes.size(), 1u);
    EXPECT_EQ(clipboard_->writes[0].bytes, "alpha");
    EXPECT_FALSE(clipboard_->writes[0].is_image);
    EXPECT_EQ(state().last_change_count.load(), clipboard_->change_count());
    tick();
    EXPECT_EQ(entry_with("alpha")["copyCount"], 1);

    // A plain copy of text is seen by the watcher like any other copy.
    ASSERT_TRUE(app_.call("utility_copy_text", R"({"input":{"text":"alpha"}})").ok());
    tick();
    EXPECT_EQ(entry_with("alpha")["copyCount"], 2);

    const std::string mib(1'048'576, 'm');
    EXPECT_TRUE(app_.call("utility_copy_text", Json{{"input", {{"text", mib}}}}.dump()).ok());
    EXPECT_EQ(error_text(app_.call("utility_copy_text", Json{{"input", {{"text", mib + "m"}}}}.dump())),
              "Text exceeds 1 MiB");

    clipboard_->refuse_writes = true;
    EXPECT_EQ(error_text(app_.call("utility_copy_text", R"({"input":{"text":"x"}})")), "Could not write the clipboard");
    EXPECT_EQ(error_text(app_.call("utility_clipboard_action", Json{{"input", {{"id", id}, {"action", "copy"}}}}.dump())),
              "Could not write the clipboard");
}

TEST_F(ClipboardWatcherTest, AnImageEntryIsCopiedBackAsItsPng) {
    capture_on();
    auto png = testing::black_png(8, 8);
    Copy image;
    image.targets = {"image/png"};
    image.data["image/png"] = std::string(png.begin(), png.end());
    clipboard_->copy_from_other(image);
    tick();
    auto entry = list().at(0);
    ASSERT_TRUE(app_.call("utility_clipboard_action", Json{{"input", {{"id", entry["id"]}, {"action", "copy"}}}}.dump()).ok());
    ASSERT_EQ(clipboard_->writes.size(), 1u);
    EXPECT_TRUE(clipboard_->writes[0].is_image);
    EXPECT_EQ(clipboard_->writes[0].bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");

    std::filesystem::remove(entry["imagePath"].get<std::string>());
    EXPECT_EQ(error_text(app_.call("utility_clipboard_action", Json{{"input", {{"id", entry["id"]}, {"action", "copy"}}}}.dump())),
              "Clipboard image unavailable");
}

// The window system's owner-change reports drive capture: no tick is run by
// hand here, and with every change reported no timer is left armed.
TEST_F(ClipboardWatcherTest, ReportedChangesAreCapturedAndAnIdleWatcherArmsNoTimer) {
    clipboard_->copy_from_other(text_copy("there at start"));
    settings({{"launcherEnabled", true}, {"capturePaused", false}});
    settle();
    clipboard_->copy_from_other(text_copy("reported copy"));
    settle();
    EXPECT_EQ(texts(), std::vector<std::string>{"reported copy"});
    EXPECT_FALSE(timer_armed());
    EXPECT_EQ(app_.runtime().main().run_pending(), 0u);

    settings({{"capturePaused", true}});
    settle();
    clipboard_->copy_from_other(text_copy("copied during the pause"));
    settle();
    EXPECT_FALSE(timer_armed());
    settings({{"capturePaused", false}});
    settle();
    EXPECT_EQ(texts(), std::vector<std::string>{"reported copy"});

    // Our own copy back from the history is reported too, and not captured.
    const std::string id = entry_with("reported copy")["id"];
    ASSERT_TRUE(app_.call("utility_clipboard_action", Json{{"input", {{"id", id}, {"action", "copy"}}}}.dump()).ok());
    settle();
    EXPECT_EQ(entry_with("reported copy")["copyCount"], 1);
    EXPECT_FALSE(timer_armed());
}

TEST_F(ClipboardWatcherTest, ACopyMadeDuringAReadIsReadOnceTheReadEnds) {
    settings({{"launcherEnabled", true}, {"capturePaused", false}});
    settle();
    clipboard_->during_read = [&] {
        clipboard_->during_read = nullptr;
        clipboard_->copy_from_other(text_copy("copied while the first was read"));
    };
    clipboard_->copy_from_other(text_copy("first"));
    settle();
    EXPECT_EQ(texts(), std::vector<std::string>{"copied while the first was read"});
}

// Where nothing reports a change the timer stays: a clipboard without
// owner-change reports, and a timed Caffeinate session until it ends.
TEST(ClipboardWatcherTimer, ArmedOnlyWhereNoReportExists) {
    auto wait_for = [](testing::TestApp& app, const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < limit) {
            app.runtime().main().run_pending();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    for (bool reports : {false, true}) {
        SCOPED_TRACE(reports ? "changes reported" : "no reports");
        auto clipboard = std::make_shared<FakeClipboardAccess>();
        clipboard->reports_changes = reports;
        testing::TestAppOptions options;
        options.platform.clipboard = clipboard;
        testing::TestApp app(options);
        auto& state = *app.app().state<ClipboardState>();
        app.runtime().main().run_pending();
        EXPECT_EQ(state.watcher_timer_armed(), !reports);
        if (!reports) continue;

        ASSERT_TRUE(app.call("utility_update_settings", R"({"input":{"launcherEnabled":true}})").ok());
        app.runtime().main().run_pending();
        EXPECT_FALSE(state.watcher_timer_armed());
        auto caffeinate = [&](const std::string& input) {
            return app.call("launcher_caffeinate", R"({"input":)" + input + "}", "launcher");
        };
        ASSERT_TRUE(caffeinate(R"({"action":"start","seconds":3600})").ok());
        app.runtime().main().run_pending();
        EXPECT_TRUE(state.watcher_timer_armed());
        ASSERT_TRUE(caffeinate(R"({"action":"stop"})").ok());
        // The armed timer fires once more and is not armed again.
        EXPECT_TRUE(wait_for(app, [&] { return !state.watcher_timer_armed(); }));
    }
}

TEST(ClipboardImageDecoding, SidesUpTo16384PixelsAreDecodedAndReencoded) {
    auto bytes = [](const std::vector<std::uint8_t>& png) { return std::span<const std::uint8_t>(png); };
    auto widest = decode_clipboard_image(bytes(testing::black_png(16'384, 1)));
    ASSERT_TRUE(widest.ok()) << widest.error().message;
    EXPECT_EQ(widest->width, 16'384u);
    EXPECT_EQ(widest->height, 1u);
    EXPECT_EQ(widest->png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(decode_clipboard_image(bytes(testing::black_png(1, 16'385))).error().message,
              "Clipboard image could not be decoded");
    EXPECT_EQ(decode_clipboard_image({}).error().message, "Clipboard image could not be decoded");
}

}  // namespace
}  // namespace kova_desktop::utility

namespace kova_desktop::utility {
namespace {

// X11 needs no permission to paste: asking for paste access succeeds while
// the paste keys can be sent and says so in the usual sentence when they
// cannot. The storage button shows the store's images folder.
TEST_F(ClipboardWatcherTest, PasteAccessFollowsThePasteKeysAndTheStoreIsRevealed) {
    EXPECT_TRUE(app_.call("utility_request_paste_access").ok());
    clipboard_->keys_available = false;
    EXPECT_EQ(error_text(app_.call("utility_request_paste_access")), kPasteKeysUnavailable);

    auto* opener = dynamic_cast<testing::RecordingOpener*>(app_.app().platform().opener.get());
    ASSERT_NE(opener, nullptr);
    ASSERT_TRUE(app_.call("utility_reveal_clipboard_storage").ok());
    ASSERT_EQ(opener->revealed().size(), 1u);
    // The database is what is shown selected, in the folder that holds the images' folder too.
    EXPECT_EQ(opener->revealed()[0], state().clipboard_folder.parent_path() / "utilities.sqlite");
    EXPECT_TRUE(std::filesystem::is_regular_file(opener->revealed()[0]));
}

}  // namespace
}  // namespace kova_desktop::utility
