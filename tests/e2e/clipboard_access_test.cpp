// The GTK clipboard service against other X clients: xclip and a GTK peer
// on the test's own X server.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include "desktop_session.hpp"
#include "line_reader.hpp"
#include "native/clipboard_access.hpp"

namespace kova_e2e {
namespace {

using kova_desktop::native::ClipboardAccess;
using kova_desktop::native::ClipboardData;
using kova_desktop::native::ClipboardOffer;

// Runs GTK's loop (which serves and reads the clipboard) until `check` holds.
bool pump_until(const std::function<bool()>& check, std::chrono::milliseconds limit = 5s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!check()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

void pump_for(std::chrono::milliseconds span) {
    pump_until([] { return false; }, span);
}

class ClipboardAccessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        display_ = new X11Display(800, 600);
        setenv("DISPLAY", display_->name().c_str(), 1);
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        access_ = kova_desktop::native::make_linux_clipboard_access().release();
    }
    static void TearDownTestSuite() {
        delete access_;
        delete display_;
    }

    // Runs a program on the test's display while GTK keeps serving our side;
    // its output up to its exit (xclip leaves a child behind that serves its
    // copy and keeps the pipe open).
    static std::string run_pumping(const std::vector<std::string>& argv, const std::string& input = "") {
        Child child = spawn(argv, {{"DISPLAY", display_->name()}}, true);
        if (!input.empty()) (void)!::write(child.in, input.data(), input.size());
        ::close(child.in);
        child.in = -1;
        std::string out;
        auto drain = [&] {
            pollfd p{child.out, POLLIN, 0};
            while (::poll(&p, 1, 0) == 1) {
                char chunk[4096];
                auto n = ::read(child.out, chunk, sizeof chunk);
                if (n <= 0) return;
                out.append(chunk, static_cast<std::size_t>(n));
            }
        };
        pump_until([&] {
            drain();
            return ::waitpid(child.pid, nullptr, WNOHANG) == child.pid;
        });
        drain();
        child.pid = -1;
        stop(child);
        return out;
    }

    static ClipboardOffer offer() {
        std::optional<ClipboardOffer> got;
        access_->read_offer([&](ClipboardOffer o) { got = std::move(o); });
        EXPECT_TRUE(pump_until([&] { return got.has_value(); }));
        return got.value_or(ClipboardOffer{});
    }

    static ClipboardData text(std::size_t limit) {
        std::optional<ClipboardData> got;
        access_->read_text(limit, [&](ClipboardData d) { got = std::move(d); });
        EXPECT_TRUE(pump_until([&] { return got.has_value(); }));
        return got.value_or(ClipboardData{});
    }

    static ClipboardData data(const std::string& target, std::size_t limit) {
        std::optional<ClipboardData> got;
        access_->read(target, limit, [&](ClipboardData d) { got = std::move(d); });
        EXPECT_TRUE(pump_until([&] { return got.has_value(); }));
        return got.value_or(ClipboardData{});
    }

    static bool offers(const ClipboardOffer& o, const std::string& target) {
        return std::find(o.targets.begin(), o.targets.end(), target) != o.targets.end();
    }

    static X11Display* display_;
    static ClipboardAccess* access_;
};
X11Display* ClipboardAccessTest::display_ = nullptr;
ClipboardAccess* ClipboardAccessTest::access_ = nullptr;

TEST_F(ClipboardAccessTest, AnotherClientsCopyAdvancesTheCounterAndReadsBack) {
    const auto before = access_->change_count();
    run_pumping({"xclip", "-selection", "clipboard", "-i"}, "copied by xclip");
    ASSERT_TRUE(pump_until([&] { return access_->change_count() == before + 1; }));

    auto o = offer();
    EXPECT_TRUE(offers(o, "UTF8_STRING") || offers(o, "STRING"));
    EXPECT_FALSE(offers(o, "x-kde-passwordManagerHint"));

    auto read = text(1024);
    EXPECT_EQ(read.outcome, ClipboardData::Outcome::read);
    EXPECT_EQ(read.bytes, "copied by xclip");
    // Longer than the limit: refused by its length.
    EXPECT_EQ(text(14).outcome, ClipboardData::Outcome::too_large);
    EXPECT_EQ(text(15).outcome, ClipboardData::Outcome::read);
}

TEST_F(ClipboardAccessTest, OurOwnWriteCountsOnceAndIsServedToOthers) {
    auto count = access_->write(std::string("caf\xC3\xA9 \xFF end"), false);
    ASSERT_TRUE(count.ok());
    EXPECT_EQ(*count, access_->change_count());
    // The window system's report of our own write comes later and is not
    // counted again.
    pump_for(400ms);
    EXPECT_EQ(access_->change_count(), *count);
    EXPECT_EQ(run_pumping({"xclip", "-selection", "clipboard", "-o"}), "caf\xC3\xA9 \xEF\xBF\xBD end");

    // A second write of ours, then another client's copy: one step each.
    auto again = access_->write("second", false);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *count + 1);
    run_pumping({"xclip", "-selection", "clipboard", "-i"}, "theirs");
    ASSERT_TRUE(pump_until([&] { return access_->change_count() == *again + 1; }));
    pump_for(300ms);
    EXPECT_EQ(access_->change_count(), *again + 1);
}

TEST_F(ClipboardAccessTest, ImagesAreWrittenAsPngAndReadAsOffered) {
    const std::string png = "\x89PNG\r\n\x1a\n pretend image bytes";
    ASSERT_TRUE(access_->write(png, true).ok());
    EXPECT_EQ(run_pumping({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"}), png);

    run_pumping({"xclip", "-selection", "clipboard", "-t", "image/tiff", "-i"}, std::string("II*\0 tiff bytes", 15));
    ASSERT_TRUE(pump_until([&] { return offers(offer(), "image/tiff"); }));
    auto tiff = data("image/tiff", 1024);
    EXPECT_EQ(tiff.outcome, ClipboardData::Outcome::read);
    EXPECT_EQ(tiff.bytes, std::string("II*\0 tiff bytes", 15));
    EXPECT_EQ(data("image/tiff", 8).outcome, ClipboardData::Outcome::too_large);
    EXPECT_EQ(text(1024).outcome, ClipboardData::Outcome::missing);
}

TEST_F(ClipboardAccessTest, TheOfferNamesTheHintAndTheOwnersApplication) {
    {
        LineProcess peer({KOVA_CLIPBOARD_PEER, "conceal", "hunter2"}, {{"DISPLAY", display_->name()}});
        ASSERT_TRUE(peer.until("ready", 10s));
        auto o = offer();
        EXPECT_TRUE(offers(o, "x-kde-passwordManagerHint"));
        EXPECT_TRUE(offers(o, "UTF8_STRING"));
    }
    {
        // The copying window never takes focus: its application is found
        // through the clipboard's owner alone, among the window manager's
        // clients, which list the window a moment after it is mapped.
        LineProcess vault({KOVA_CLIPBOARD_PEER, "copy-as", "KeePassXC", "vault text"}, {{"DISPLAY", display_->name()}});
        ASSERT_TRUE(vault.until("copied", 10s));
        ClipboardOffer o;
        const auto names_vault = [&] {
            o = offer();
            return std::find(o.application_classes.begin(), o.application_classes.end(), "KeePassXC") !=
                   o.application_classes.end();
        };
        EXPECT_TRUE(pump_until(names_vault, 10s)) << ::testing::PrintToString(o.application_classes);
    }
}

TEST_F(ClipboardAccessTest, KeyPressesAreAvailable) { EXPECT_TRUE(access_->can_send_keys()); }

// While a loop runs on one thread, the clipboard called from another ends a
// test build with the call's name, before GTK's state is touched.
TEST_F(ClipboardAccessTest, ACallFromAnotherThreadThanTheLoopsEndsATestBuild) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* message;
        std::function<void()> call;
    };
    const std::vector<Case> cases = {
        {"A clipboard write ran off the main thread", [] { (void)access_->write("words", false); }},
        {"A clipboard text read ran off the main thread", [] { access_->read_text(100, [](ClipboardData) {}); }},
        {"The clipboard's change count ran off the main thread", [] { (void)access_->change_count(); }},
        {"The paste-keys check ran off the main thread", [] { (void)access_->send_paste_keys(); }},
    };
    for (const auto& c : cases) {
        EXPECT_DEATH(
            {
                // What a running loop holds.
                ASSERT_TRUE(g_main_context_acquire(nullptr));
                std::thread(c.call).join();
            },
            c.message);
    }
    // The test's own thread, which runs no loop now, is still served.
    EXPECT_TRUE(access_->write("served", false).ok());
}

}  // namespace
}  // namespace kova_e2e
