// Clipboard history and pasting in the real program under Xvfb with openbox:
// copies made by other X clients enter the history (or, when private, do
// not), and a paste reaches a text entry of another process only while its
// window has focus.

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "desktop_session.hpp"
#include "line_reader.hpp"

namespace kova_e2e {
namespace {

// A page of the application's own origin that posts to the command bridge.
const char* kBridgePage = R"(<!doctype html><html><body><script>
window.invokeRaw = async (name, args) => {
  const r = await fetch('ipc://localhost/' + encodeURIComponent(name), {
    method: 'POST', headers: {'content-type': 'application/json'}, body: JSON.stringify(args ?? {})});
  return {status: r.status, body: await r.json()};
};
</script></body></html>)";

// Standard output of a short program on the test's display.
std::string output_of(X11Display& display, const std::vector<std::string>& argv) {
    Child child = spawn(argv, {{"DISPLAY", display.name()}}, true);
    ::close(child.in);
    child.in = -1;
    std::string out;
    char chunk[4096];
    pollfd p{child.out, POLLIN, 0};
    while (::poll(&p, 1, 10000) == 1) {
        auto n = ::read(child.out, chunk, sizeof chunk);
        if (n <= 0) break;
        out.append(chunk, static_cast<std::size_t>(n));
    }
    stop(child);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}


class ClipboardHistoryE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ = new X11Display(1280, 900); }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }

    void start(DesktopSession& session) {
        ASSERT_TRUE(session.wait_until([&] { return visible(session, "main") && own_page_loaded(session, "main"); }, 30s));
        session.request({{"op", "load_html"}, {"window", "main"}, {"html", kBridgePage}, {"base", "kova://localhost/index.html"}});
        ASSERT_TRUE(session.wait_until([&] { return session.eval("main", "return typeof window.invokeRaw") == "function"; }));
        auto on = invoke(session, "utility_update_settings", {{"input", {{"launcherEnabled", true}, {"capturePaused", false}}}});
        ASSERT_EQ(on["status"], 200) << on.dump();
        // The first reading after the switch only sets the baseline: copy
        // until a copy is captured, then the watcher is known to be reading.
        for (int attempt = 0; attempt < 20; ++attempt) {
            const std::string warm = "warm-up " + std::to_string(attempt);
            copy_text(warm);
            if (session.wait_until([&] { return has_text(session, warm); }, 1500ms)) return;
        }
        FAIL() << "no copy was captured";
    }

    static Json invoke(DesktopSession& session, const std::string& command, const Json& args) {
        return session.eval("main", "return await window.invokeRaw(" + Json(command).dump() + ", " + args.dump() + ")");
    }

    static Json entries(DesktopSession& session) {
        auto answer = invoke(session, "utility_clipboard_list",
                             {{"input", {{"query", ""}, {"kind", "all"}, {"limit", 100}}}});
        return answer["status"] == 200 ? answer["body"] : Json::array();
    }

    static std::optional<Json> entry_with_text(DesktopSession& session, const std::string& text) {
        for (const auto& entry : entries(session))
            if (entry["text"] == text) return entry;
        return std::nullopt;
    }

    static bool has_text(DesktopSession& session, const std::string& text) {
        return entry_with_text(session, text).has_value();
    }

    void copy_file(const std::filesystem::path& file, const std::string& target = "") {
        std::vector<std::string> argv = {"xclip", "-selection", "clipboard"};
        if (!target.empty()) argv.insert(argv.end(), {"-t", target});
        argv.insert(argv.end(), {"-i", file.string()});
        ASSERT_EQ(display_->run(argv), 0);
    }

    void copy_text(const std::string& text) {
        auto file = std::filesystem::temp_directory_path() / ("kova-clip-" + std::to_string(::getpid()) + ".txt");
        std::ofstream(file, std::ios::binary) << text;
        copy_file(file);
        std::filesystem::remove(file);
    }

    // Copies `text` after a private copy and waits until it is captured:
    // every tick in between saw the private copy and kept nothing of it.
    void settle_with(DesktopSession& session, const std::string& text) {
        std::this_thread::sleep_for(1s);  // four ticks with the private copy in place
        copy_text(text);
        ASSERT_TRUE(session.wait_until([&] { return has_text(session, text); }, 5s)) << text;
    }

    // The active window's title, as the window manager says.
    static std::string active_title() { return output_of(*display_, {"xdotool", "getactivewindow", "getwindowname"}); }


    static X11Display* display_;
};
X11Display* ClipboardHistoryE2E::display_ = nullptr;

TEST_F(ClipboardHistoryE2E, OtherClientsCopiesAreCapturedExceptPrivateOnes) {
    TestHome home("clipboard-capture");
    DesktopSession session(*display_, home);
    start(session);

    copy_text("copied by another client");
    ASSERT_TRUE(session.wait_until([&] { return has_text(session, "copied by another client"); }, 5s));
    EXPECT_EQ(entry_with_text(session, "copied by another client")->at("kind"), "text");

    {
        // Marked with the password-manager hint.
        LineProcess peer({KOVA_CLIPBOARD_PEER, "conceal", "correct horse battery staple"}, {{"DISPLAY", display_->name()}});
        ASSERT_TRUE(peer.until("ready", 10s));
        settle_with(session, "after the concealed copy");
    }
    {
        // Copied from a password manager's application.
        LineProcess vault({KOVA_CLIPBOARD_PEER, "copy-as", "KeePassXC", "vault entry text"}, {{"DISPLAY", display_->name()}});
        ASSERT_TRUE(vault.until("copied", 10s));
        settle_with(session, "after the password manager's copy");
    }
    const std::string token = "token: ghp_" + std::string(36, 'a');
    copy_text(token);
    settle_with(session, "after the token");

    for (const auto& entry : entries(session)) {
        const std::string text = entry["text"].is_string() ? entry["text"].get<std::string>() : "";
        EXPECT_EQ(text.find("correct horse"), std::string::npos);
        EXPECT_EQ(text.find("vault entry"), std::string::npos);
        EXPECT_EQ(text.find("ghp_"), std::string::npos);
    }
    // Nothing secret reached a file either: the store and its folder.
    for (const auto& file : std::filesystem::recursive_directory_iterator(home.path())) {
        if (!file.is_regular_file()) continue;
        std::ifstream in(file.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find("correct horse battery"), std::string::npos) << file.path();
        EXPECT_EQ(bytes.find("ghp_aaaaaaaa"), std::string::npos) << file.path();
        EXPECT_EQ(bytes.find("vault entry text"), std::string::npos) << file.path();
    }
}

TEST_F(ClipboardHistoryE2E, ImagesFromOtherClientsAreStoredWithThumbnails) {
    TestHome home("clipboard-image");
    DesktopSession session(*display_, home);
    start(session);

    // A PNG, then a TIFF that is stored converted to PNG.
    const auto png = home / "picture.png";
    const auto tiff = home / "picture.tiff";
    ASSERT_EQ(display_->run({"convert", "-size", "300x200", "xc:#3366cc", png.string()}), 0);
    ASSERT_EQ(display_->run({"convert", "-size", "64x48", "xc:#cc6633", tiff.string()}), 0);

    auto images = [&] {
        Json found = Json::array();
        for (const auto& entry : entries(session))
            if (entry["kind"] == "image") found.push_back(entry);
        return found;
    };
    copy_file(png, "image/png");
    ASSERT_TRUE(session.wait_until([&] { return images().size() == 1; }, 5s));
    copy_file(tiff, "image/tiff");
    ASSERT_TRUE(session.wait_until([&] { return images().size() == 2; }, 5s));

    auto list = images();
    // Newest first.
    EXPECT_EQ(list[0]["width"], 64);
    EXPECT_EQ(list[0]["height"], 48);
    EXPECT_EQ(list[1]["width"], 300);
    EXPECT_EQ(list[1]["height"], 200);
    for (const auto& image : list) {
        ASSERT_TRUE(image["thumbnailPath"].is_string()) << image.dump();
        EXPECT_TRUE(std::filesystem::is_regular_file(image["thumbnailPath"].get<std::string>()));
        std::ifstream in(image["imagePath"].get<std::string>(), std::ios::binary);
        char magic[8] = {};
        in.read(magic, 8);
        EXPECT_EQ(std::string(magic, 8), "\x89PNG\r\n\x1a\n");
    }
}

TEST_F(ClipboardHistoryE2E, PasteTypesIntoTheRememberedWindowOnly) {
    TestHome home("clipboard-paste");
    DesktopSession session(*display_, home);
    start(session);
    copy_text("pasted from the history");
    ASSERT_TRUE(session.wait_until([&] { return has_text(session, "pasted from the history"); }, 5s));
    const std::string id = entry_with_text(session, "pasted from the history")->at("id");

    {
        LineProcess target({KOVA_CLIPBOARD_PEER, "entry", "Paste target"}, {{"DISPLAY", display_->name()}});
        ASSERT_TRUE(target.until("mapped", 10s));
        ASSERT_TRUE(session.wait_until([&] { return active_title() == "Paste target"; }, 5s));

        ASSERT_EQ(invoke(session, "utility_show_launcher", Json::object())["status"], 200);
        ASSERT_TRUE(session.wait_until([&] { return visible(session, "launcher"); }));
        auto pasted = invoke(session, "utility_clipboard_action", {{"input", {{"id", id}, {"action", "paste"}}}});
        EXPECT_EQ(pasted["status"], 200) << pasted.dump();
        auto typed = target.until("text", 5s);
        ASSERT_TRUE(typed);
        EXPECT_EQ((*typed)["text"], "pasted from the history");
        EXPECT_FALSE(visible(session, "launcher"));
        // Our own write was not captured again.
        EXPECT_EQ(entry_with_text(session, "pasted from the history")->at("copyCount"), 1);
    }

    // The remembered window goes away while the launcher is up: the paste
    // fails and nothing is typed into the window that has focus instead.
    LineProcess bystander({KOVA_CLIPBOARD_PEER, "entry", "Bystander"}, {{"DISPLAY", display_->name()}});
    ASSERT_TRUE(bystander.until("mapped", 10s));
    {
        LineProcess target({KOVA_CLIPBOARD_PEER, "entry", "Gone target"}, {{"DISPLAY", display_->name()}});
        ASSERT_TRUE(target.until("mapped", 10s));
        ASSERT_TRUE(session.wait_until([&] { return active_title() == "Gone target"; }, 5s));
        ASSERT_EQ(invoke(session, "utility_show_launcher", Json::object())["status"], 200);
        ASSERT_TRUE(session.wait_until([&] { return visible(session, "launcher"); }));
        target.end();
    }
    // The window goes with its program, a moment later.
    ASSERT_TRUE(session.wait_until([&] { return display_->run({"xdotool", "search", "--name", "^Gone target$"}) != 0; }, 10s));
    auto failed = invoke(session, "utility_clipboard_action", {{"input", {{"id", id}, {"action", "paste"}}}});
    EXPECT_EQ(failed["status"], 400);
    EXPECT_EQ(failed["body"], "Open the launcher from the app you want to paste into");
    EXPECT_FALSE(bystander.until("text", 1s)) << "keys reached the window that had focus instead";
}


}  // namespace
}  // namespace kova_e2e
