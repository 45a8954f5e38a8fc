// Screen capture in the real program on a real X server: maim takes the
// screen and a selection dragged with xdotool, Escape cancels a selection,
// ffmpeg records until stopped from the status menu and the recording lands
// on the clipboard as a file, and a quit during a recording waits for its
// save; a screen capture opens the annotation editor, whose rectangle is
// saved as an annotated copy beside the screenshot. Pictures of the
// captures, the editor, the Screenshot pane and the status menu go to the
// artifacts.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop_session.hpp"
#include "shared_display.hpp"

namespace kova_e2e {
namespace {

namespace fs = std::filesystem;

// The answer is a pair: index 0 holds the status, 200 on success, and index 1 the command's JSON
// result or its error text.
Json invoke(DesktopSession& session, const std::string& window, const std::string& command,
            const std::string& body = "{}") {
    return call_command(session, window, command, body);
}

// A program's standard output (at most 10 s).
std::string output_of(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    Child child = spawn(argv, env, true);
    ::close(child.in);
    // Polling in steps of 100 ms keeps the deadline in force even when the program prints nothing.
    // On a timeout the output read so far is returned, so callers have to judge the text itself.
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{child.out, POLLIN, 0};
        if (::poll(&p, 1, 100) != 1) continue;
        char chunk[4096];
        auto n = ::read(child.out, chunk, sizeof chunk);
        if (n <= 0) break;
        out.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(child.out);
    wait_exit(child.pid, 5s);
    return out;
}

// Width and height from a PNG's header.
std::pair<int, int> png_size(const fs::path& file) {
    // A PNG starts with an 8-byte signature, then the IHDR chunk's 4-byte length and 4-byte type,
    // which puts the width at byte 16 and the height at byte 20, both big-endian. The bytes 00 00
    // 05 00 give 5 << 8 = 1280. A file that cannot be read leaves the header zeroed and yields 0
    // by 0, which fails the size checks.
    std::ifstream in(file, std::ios::binary);
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    auto be = [&](int at) { return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3]; };
    return {be(16), be(20)};
}

// The duration in seconds as ffprobe reads it, or 0 when it finds none. A result above 0 therefore
// means that the container could be opened and has a length.
double movie_seconds(const fs::path& file) {
    auto text = output_of({"/usr/bin/ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                           file.string()},
                          {});
    // stod stops at the newline after the number, and throws when ffprobe printed nothing or a
    // word such as N/A.
    try {
        return std::stod(text);
    } catch (...) {
        return 0;
    }
}

// Drives captures through the launcher window's commands and follows them by polling
// capture_status. A null stage means that no capture is running; "capturing" and "recording" are
// the stages the tests wait for. The display is shared, so pointer and key input from xdotool goes
// to the same screen that the program draws on.
class CaptureE2E : public SharedDisplayTest {
protected:
    // The program with the launcher on and its window open on a page of its
    // own, from which the capture commands are allowed.
    void start(DesktopSession& session) {
        std::string failure;
        ASSERT_TRUE(open_launcher(session, failure)) << failure;
    }
    // Uses EXPECT and not ASSERT because a fatal assertion can only stand in a function that
    // returns void. Each call is a round trip through the page, so the launcher must be open.
    Json status(DesktopSession& session) {
        auto answer = invoke(session, "launcher", "capture_status");
        EXPECT_EQ(answer[0], 200) << answer.dump();
        return answer[1];
    }
    // Waits for the capture to end; its status then.
    Json finished(DesktopSession& session, std::chrono::milliseconds limit = 20s) {
        // Keeps the last status seen, also when the limit passes, so callers check "latest" or
        // "notice" and can print the whole status. A null stage counts as the end at once, so this
        // may only be called when the capture has already been started.
        Json last;
        session.wait_until([&] { return (last = status(session))["stage"].is_null(); }, limit);
        return last;
    }
    bool stage_is(DesktopSession& session, const std::string& stage, std::chrono::milliseconds limit = 10s) {
        return session.wait_until([&] { return status(session)["stage"] == stage; }, limit);
    }
    // slop takes the pointer a moment after it starts; a drag before that
    // reaches the root window and changes nothing, so it is tried again.
    bool drag_until_done(DesktopSession& session, int x0, int y0, int x1, int y1) {
        // One attempt takes at least 0.7 s before the drag and 0.8 s of pauses within it, then up
        // to 2 s for the stage to change. Leaving "capturing" is the sign that the selection was
        // taken; trying again after that would drag over whatever is on the screen.
        for (int attempt = 0; attempt < 6; ++attempt) {
            std::this_thread::sleep_for(700ms);
            // Press, moves and release are one xdotool command, so the button is not left held
            // between two programs. The stop at the midpoint gives the selection real motion
            // between its corners: from 100,100 to 400,300 it passes 250,200.
            display_->run({"xdotool", "mousemove", std::to_string(x0), std::to_string(y0), "sleep", "0.2", "mousedown",
                           "1", "sleep", "0.2", "mousemove", std::to_string((x0 + x1) / 2), std::to_string((y0 + y1) / 2),
                           "sleep", "0.2", "mousemove", std::to_string(x1), std::to_string(y1), "sleep", "0.2",
                           "mouseup", "1"});
            if (session.wait_until([&] { return status(session)["stage"] != "capturing"; }, 2s)) return true;
        }
        return false;
    }
    // Takes the root window, so menus and dialogs that are windows of their own are in the picture
    // too.
    void snapshot_screen(const std::string& name) {
        display_->run({"import", "-window", "root", (artifacts_dir() / (name + ".png")).string()});
    }
};

TEST_F(CaptureE2E, ScreenAndSelectedAreaAreSavedAndEscapeCancels) {
    TestHome home("capture-shots");
    DesktopSession session(*display_, home);
    start(session);

    // The command answers as soon as the capture has been started, with null as its result. The
    // outcome shows only in the status that finished() waits for.
    auto started = invoke(session, "launcher", "capture_start", R"({"mode":"screen","delay":0})");
    ASSERT_EQ(started, Json::array({200, nullptr}));
    Json s = finished(session);
    ASSERT_TRUE(s["latest"].is_string()) << s.dump();
    EXPECT_EQ(s["error"], "");
    EXPECT_EQ(s["notice"], "Saved locally. Annotate the screenshot or finish to export it.");
    const fs::path folder = s["folder"].get<std::string>();
    const fs::path screen = folder / s["latest"].get<std::string>();
    // The whole screen, so the picture must have the display's size.
    EXPECT_EQ(png_size(screen), std::make_pair(1280, 1024));
    fs::copy_file(screen, artifacts_dir() / "capture-screen.png", fs::copy_options::overwrite_existing);
    // The mask keeps the read, write and execute bits of owner, group and others. Equality with
    // owner_all means mode 0700: nobody but the user can list or open the captures.
    EXPECT_EQ((fs::status(folder).permissions() & fs::perms::all), fs::perms::owner_all);

    ASSERT_EQ(invoke(session, "launcher", "capture_start", R"({"mode":"area","delay":0})")[0], 200);
    // The drag may only start once the selection is due; before that, drag_until_done would take
    // any other stage for a finished selection.
    ASSERT_TRUE(stage_is(session, "capturing"));
    ASSERT_TRUE(drag_until_done(session, 100, 100, 400, 300));
    s = finished(session);
    // "latest" still names the earlier picture if the area capture saved nothing, so a new name is
    // required before the size is read.
    ASSERT_NE(s["latest"], screen.filename().string()) << s.dump();
    auto [w, h] = png_size(folder / s["latest"].get<std::string>());
    // The drag ran from 100,100 to 400,300, so the picture should be 300 by 200. One pixel either
    // way allows for whether the end pixel is counted.
    EXPECT_NEAR(w, 300, 1);
    EXPECT_NEAR(h, 200, 1);
    fs::copy_file(folder / s["latest"].get<std::string>(), artifacts_dir() / "capture-area.png",
                  fs::copy_options::overwrite_existing);

    ASSERT_EQ(invoke(session, "launcher", "capture_start", R"({"mode":"area","delay":0})")[0], 200);
    ASSERT_TRUE(stage_is(session, "capturing"));
    // An Escape pressed before the selection tool listens is lost, so it is sent again, up to six
    // times, until the stage changes.
    bool ended = false;
    for (int attempt = 0; attempt < 6 && !ended; ++attempt) {
        std::this_thread::sleep_for(700ms);
        display_->run({"xdotool", "key", "Escape"});
        ended = session.wait_until([&] { return status(session)["stage"] != "capturing"; }, 2s);
    }
    ASSERT_TRUE(ended);
    s = finished(session);
    EXPECT_EQ(s["notice"], "Capture cancelled.");
    EXPECT_EQ(s["error"], "");

    std::vector<fs::path> files;
    // The two files are the screen and the area picture. The cancelled capture must add none, and
    // anything left over from the work in progress would raise the count.
    for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
    EXPECT_EQ(files.size(), 2u);  // the temporary folders are gone

    // Started from the launcher, it comes back on its screenshot page.
    ASSERT_TRUE(session.wait_until([&] { return visible(session, "launcher"); }));
    session.screenshot("launcher", "capture-launcher-after-capture");
}

// The status menu's recording entry, found by its id (Caffeinate's entries
// come before it).
Json capture_stop(const Json& menu) {
    // Without a match the result is a null value. Looking up a key in it gives null again, so a
    // comparison in a test fails with a readable message.
    for (const auto& entry : menu["entries"])
        if (entry["id"] == "capture-stop") return entry;
    return Json();
}

TEST_F(CaptureE2E, RecordingStoppedFromTheStatusMenuIsPlayableAndOnTheClipboard) {
    TestHome home("capture-record");
    DesktopSession session(*display_, home);
    start(session);

    auto menu = session.request({{"op", "status_menu"}})["ok"];
    ASSERT_TRUE(menu.is_object()) << menu.dump();
    EXPECT_EQ(capture_stop(menu)["id"], "capture-stop");
    EXPECT_EQ(menu["entries"][0]["id"], "capture-stop");
    EXPECT_EQ(menu["entries"][3]["id"], "caffeinate-start");
    // The entry is in the menu at all times and is only shown or hidden: hidden here, visible
    // while recording, hidden again after the save.
    EXPECT_EQ(capture_stop(menu)["visible"], false);

    ASSERT_EQ(session.request({{"op", "status_activate"}, {"item", "capture-record"}})["ok"], nullptr);
    // The stage proves that activating the menu entry really started ffmpeg's recording.
    ASSERT_TRUE(stage_is(session, "recording"));
    // The tray label is awaited separately, as it may change a little after the stage does.
    ASSERT_TRUE(session.wait_until([&] {
        return session.request({{"op", "status_menu"}})["ok"]["label"] == "● REC";
    }));
    menu = session.request({{"op", "status_menu"}})["ok"];
    EXPECT_EQ(capture_stop(menu)["label"], "Stop and Save Recording");
    EXPECT_EQ(capture_stop(menu)["visible"], true);
    EXPECT_EQ(capture_stop(menu)["enabled"], true);
    // The submenu is opened for the picture and closed again before the recording goes on. The
    // pause gives it time to be drawn.
    session.request({{"op", "status_popup"}, {"submenu", "screenshot"}});
    std::this_thread::sleep_for(600ms);
    snapshot_screen("capture-status-menu-recording");
    session.request({{"op", "status_popup"}, {"close", true}});

    // Lets some seconds be recorded, so that the saved movie has a duration above 0.
    std::this_thread::sleep_for(3s);
    ASSERT_EQ(session.request({{"op", "status_activate"}, {"item", "capture-stop"}})["ok"], nullptr);
    // Stopping still has to finish the file and copy it to the clipboard, so the limit is longer
    // than for a screenshot.
    Json s = finished(session, 30s);
    ASSERT_TRUE(s["latest"].is_string()) << s.dump();
    const std::string name = s["latest"];
    EXPECT_EQ(name.rfind("Kova Recording ", 0), 0u) << name;
    EXPECT_TRUE(name.ends_with(".mov")) << name;
    EXPECT_EQ(s["notice"], "Saved and copied to clipboard.");
    EXPECT_EQ(s["canRetry"], true);
    // Unlike a screenshot, a movie cannot be opened in the annotation editor.
    EXPECT_EQ(s["canAnnotate"], false);
    const fs::path movie = fs::path(s["folder"].get<std::string>()) / name;
    EXPECT_GT(movie_seconds(movie), 0.0);  // playable; its length depends on the machine's load

    // xclip finds the X server through DISPLAY, so the variable is handed over explicitly.
    const std::map<std::string, std::string> x{{"DISPLAY", display_->name()}};
    // Programs read copied files from different clipboard targets. text/uri-list holds file URIs,
    // in which the spaces of the name become %20; the GNOME target puts the word "copy" on a line
    // before the URIs.
    auto uris = output_of({"/usr/bin/xclip", "-selection", "clipboard", "-t", "text/uri-list", "-o"}, x);
    EXPECT_NE(uris.find("file://"), std::string::npos) << uris;
    EXPECT_NE(uris.find("Kova%20Recording%20"), std::string::npos) << uris;
    auto gnome = output_of({"/usr/bin/xclip", "-selection", "clipboard", "-t", "x-special/gnome-copied-files", "-o"}, x);
    EXPECT_EQ(gnome.rfind("copy\nfile://", 0), 0u) << gnome;

    ASSERT_TRUE(session.wait_until([&] { return session.request({{"op", "status_menu"}})["ok"]["label"] == ""; }));
    menu = session.request({{"op", "status_menu"}})["ok"];
    EXPECT_EQ(capture_stop(menu)["visible"], false);
    session.request({{"op", "status_popup"}, {"submenu", "screenshot"}});
    std::this_thread::sleep_for(600ms);
    snapshot_screen("capture-status-menu-idle");
    session.request({{"op", "status_popup"}, {"close", true}});
}

// The RGBA pixels of a PNG, through ImageMagick.
std::string rgba_pixels(const fs::path& file) {
    // The rgba format has no header, just 4 bytes per pixel row by row. A 1280 by 1024 picture
    // gives 5,242,880 bytes, so pixels can be found by their offset alone.
    return output_of({"/usr/bin/convert", file.string(), "-depth", "8", "rgba:-"}, {});
}

// Clicks a button of a page by its visible text.
bool click_button(DesktopSession& session, const std::string& window, const std::string& text) {
    // Matches the start of the trimmed text, so a button whose label goes on after the given words
    // is found too. Returns false when no enabled button matches.
    return session.eval(window, "const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim()"
                                ".startsWith(" + Json(text).dump() + ") && !e.disabled); if (!b) return false; "
                                "b.click(); return true;") == true;
}

TEST_F(CaptureE2E, AScreenCaptureOpensTheEditorWhoseRectangleIsSavedBesideTheOriginal) {
    TestHome home("capture-editor");
    // Without the accessibility bridge, which under load holds the start up.
    DesktopSession session(*display_, home, {{"NO_AT_BRIDGE", "1"}});
    start(session);

    ASSERT_EQ(invoke(session, "launcher", "capture_start", R"({"mode":"screen","delay":0})")[0], 200);
    Json s = finished(session);
    ASSERT_TRUE(s["latest"].is_string()) << s.dump();
    const fs::path folder = s["folder"].get<std::string>();
    const std::string original = s["latest"];
    const std::string editor = "screenshot-0";
    ASSERT_TRUE(session.wait_until([&] { return visible(session, editor); }, 20s));
    // The footer and the canvas show that the editor is built. --capture-size shows that the
    // picture has been placed, and the geometry below is computed from it, so it must be set
    // before it is read.
    ASSERT_TRUE(session.wait_until(
        [&] {
            return session.eval(editor, "return !!document.querySelector('.capture-footer') && "
                                        "!!document.querySelector('.excalidraw canvas.interactive') && "
                                        "!!document.querySelector('.capture-editor').style.getPropertyValue("
                                        "'--capture-size')") == true;
        },
        40s));
    std::this_thread::sleep_for(1s);  // the view is fitted on the next frame
    session.screenshot(editor, "capture-editor");

    // Only its ten commands pass the gate.
    EXPECT_EQ(invoke(session, editor, "capture_status")[0], 200);
    // One body with a name, a mode and a delay serves all four commands, so that a refusal comes
    // from the gate and not from a missing field.
    for (const char* refused : {"capture_thumbnail", "capture_reopen", "utility_recent_items", "capture_start"}) {
        auto answer = invoke(session, editor, refused, R"({"name":"x","mode":"area","delay":0})");
        EXPECT_EQ(answer[1], "Unavailable in the screenshot editor.") << refused << answer.dump();
    }

    // Drag a rectangle with the real pointer: the page reports where the
    // pointer lands, which places the drag in scene pixels.
    Json view = session.eval(editor, R"(
        const canvas = document.querySelector('.excalidraw canvas.interactive').getBoundingClientRect();
        const style = document.querySelector('.capture-editor').style;
        const [px, py] = style.getPropertyValue('--capture-position').split(' ').map(parseFloat);
        const [sw] = style.getPropertyValue('--capture-size').split(' ').map(parseFloat);
        window.lastPointer = null;
        window.addEventListener('pointermove', (e) => { window.lastPointer = [e.clientX, e.clientY]; }, true);
        return {left: canvas.left, top: canvas.top, width: canvas.width, height: canvas.height, px, py, zoom: sw / 1280};
    )");
    // zoom is the shown width of the picture divided by its real width of 1280: shown 640 pixels
    // wide, it is 0.5. px and py are the picture's offset within the canvas.
    ASSERT_TRUE(view.is_object()) << view.dump();
    auto window_info = session.window(editor);
    ASSERT_TRUE(window_info);
    const int wx = (*window_info)["x"], wy = (*window_info)["y"];
    // The second, relative move makes sure that the page gets a pointermove even if the pointer
    // already stood at the first position. It ends at 203,203 from the window's corner.
    display_->run({"xdotool", "mousemove", std::to_string(wx + 200), std::to_string(wy + 200)});
    display_->run({"xdotool", "mousemove_relative", "3", "3"});
    Json landed;
    // lastPointer was reset to null above, so an array can only come from the moves just made.
    ASSERT_TRUE(session.wait_until([&] { return (landed = session.eval(editor, "return window.lastPointer")).is_array(); }, 5s));
    // Screen position of the page's origin.
    const double origin_x = wx + 203 - landed[0].get<double>();
    const double origin_y = wy + 203 - landed[1].get<double>();
    const double left = view["left"], top = view["top"], zoom = view["zoom"], px = view["px"], py = view["py"];
    const double cw = view["width"], ch = view["height"];
    // The corners are fractions of the canvas, from 35% to 55% across and from 35% to 60% down, so
    // the drag fits whatever size the window got. The later marks are placed by the same
    // fractions.
    const int x0 = static_cast<int>(origin_x + left + cw * 0.35), y0 = static_cast<int>(origin_y + top + ch * 0.35);
    const int x1 = static_cast<int>(origin_x + left + cw * 0.55), y1 = static_cast<int>(origin_y + top + ch * 0.6);
    display_->run({"xdotool", "mousemove", std::to_string(x0), std::to_string(y0), "sleep", "0.2", "mousedown", "1",
                   "sleep", "0.2", "mousemove", std::to_string((x0 + x1) / 2), std::to_string((y0 + y1) / 2), "sleep",
                   "0.2", "mousemove", std::to_string(x1), std::to_string(y1), "sleep", "0.2", "mouseup", "1"});
    std::this_thread::sleep_for(500ms);
    session.screenshot(editor, "capture-editor-rectangle");

    // The drag in screenshot pixels.
    auto scene = [&](double screen, double origin, double edge, double offset) {
        return (screen - origin - edge - offset) / zoom;
    };
    const double sx0 = scene(x0, origin_x, left, px), sy0 = scene(y0, origin_y, top, py);
    const double sx1 = scene(x1, origin_x, left, px), sy1 = scene(y1, origin_y, top, py);

    // The rectangle the canvas made lies where the pointer went over the
    // picture the page shows: its draft in Recents says where.
    Json rectangle;
    Json last_draft;
    // The draft is saved some time after the drag, so it is polled. capture_draft returns it as a
    // string of JSON text, which is why the answer is parsed a second time; until a draft exists,
    // the result is no string.
    const bool drafted = session.wait_until(
        [&] {
            auto answer = invoke(session, editor, "capture_draft", Json{{"name", original}}.dump());
            last_draft = answer;
            if (answer[0] != 200 || !answer[1].is_string()) return false;
            const Json draft = Json::parse(answer[1].get<std::string>());
            for (const auto& element : draft["scene"]["elements"])
                if (element["type"] == "rectangle") rectangle = element;
            return rectangle.is_object();
        },
        10s);
    if (!drafted) session.screenshot(editor, "capture-editor-undrafted");
    ASSERT_TRUE(drafted) << last_draft.dump().substr(0, 400) << " "
                         << session.eval(editor, "return document.querySelector('[role=alert]')?.textContent ?? ''");
    // Allows 3 pixels on the screen, turned into screenshot pixels, plus 2 for rounding. At zoom
    // 0.5 that is 3 / 0.5 + 2 = 8.
    const double agree = 3 / zoom + 2;
    EXPECT_NEAR(rectangle["x"].get<double>(), sx0, agree);
    EXPECT_NEAR(rectangle["y"].get<double>(), sy0, agree);
    EXPECT_NEAR(rectangle["x"].get<double>() + rectangle["width"].get<double>(), sx1, agree);
    EXPECT_NEAR(rectangle["y"].get<double>() + rectangle["height"].get<double>(), sy1, agree);

    // An arrow dragged inside the rectangle is a capture mark, drawn with its
    // short open head.
    session.eval(editor, "document.querySelector('[data-testid=\"toolbar-arrow\"]').click(); return null;");
    // From the lower left to the upper right, a quarter of the rectangle's size in from its edges.
    // Staying inside matters for the pixel check further down, which expects no change beyond the
    // rectangle.
    const int ax0 = x0 + (x1 - x0) / 4, ay0 = y0 + (y1 - y0) * 3 / 4, ax1 = x0 + (x1 - x0) * 3 / 4, ay1 = y0 + (y1 - y0) / 4;
    display_->run({"xdotool", "mousemove", std::to_string(ax0), std::to_string(ay0), "sleep", "0.2", "mousedown", "1",
                   "sleep", "0.2", "mousemove", std::to_string((ax0 + ax1) / 2), std::to_string((ay0 + ay1) / 2), "sleep",
                   "0.2", "mousemove", std::to_string(ax1), std::to_string(ay1), "sleep", "0.2", "mouseup", "1"});
    Json arrow;
    // Waits for the mark as well as the arrow, because a draft may hold the arrow before
    // customData has been added to it.
    ASSERT_TRUE(session.wait_until(
        [&] {
            auto answer = invoke(session, editor, "capture_draft", Json{{"name", original}}.dump());
            if (answer[0] != 200 || !answer[1].is_string()) return false;
            const Json draft = Json::parse(answer[1].get<std::string>());
            for (const auto& element : draft["scene"]["elements"])
                if (element["type"] == "arrow") arrow = element;
            return arrow.is_object() && arrow.value("customData", Json::object()).value("kovaCaptureMark", false);
        },
        10s))
        << arrow.dump();
    std::this_thread::sleep_for(500ms);
    session.screenshot(editor, "capture-editor-arrow");

    // An arrow placed with two clicks inside the rectangle: the first starts it, the footer asks
    // for the tip (the canvas's own hint hidden), the second ends it with
    // exactly two points. Escape cancels a started one.
    auto state_line = [&] { return session.eval(editor, "return document.querySelector('.capture-state').textContent"); };
    // Reads the arrows from the current draft in the order in which they were drawn. An unreadable
    // or absent draft gives an empty list, so a wait on the count simply goes on.
    auto arrows = [&] {
        std::vector<Json> found;
        auto answer = invoke(session, editor, "capture_draft", Json{{"name", original}}.dump());
        if (answer[0] != 200 || !answer[1].is_string()) return found;
        const Json draft = Json::parse(answer[1].get<std::string>());
        for (const auto& element : draft["scene"]["elements"])
            if (element["type"] == "arrow") found.push_back(element);
        return found;
    };
    // Takes fractions of the canvas, like the corners of the rectangle, and turns them into a
    // screen position.
    auto click_at = [&](double fx, double fy) {
        const int x = static_cast<int>(origin_x + left + cw * fx), y = static_cast<int>(origin_y + top + ch * fy);
        display_->run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "sleep", "0.2", "click", "1"});
    };
    // The arrow tool is chosen anew before each arrow. The state line confirms that it is active;
    // a click before that would go to another tool.
    session.eval(editor, "document.querySelector('[data-testid=\"toolbar-arrow\"]').click(); return null;");
    ASSERT_TRUE(session.wait_until([&] { return state_line() == "Drag an arrow or click its two ends"; }, 10s))
        << state_line();
    click_at(0.42, 0.44);
    ASSERT_TRUE(session.wait_until([&] { return state_line() == "Click to place the tip · Esc to cancel"; }, 10s))
        << state_line();
    EXPECT_EQ(session.eval(editor, "const hint = document.querySelector('.HintViewer');"
                                   "return !hint || getComputedStyle(hint).display === 'none'"),
              true);
    // Moves the pointer without a click, so that the picture shows the arrow following it towards
    // the tip.
    display_->run({"xdotool", "mousemove", std::to_string(static_cast<int>(origin_x + left + cw * 0.46)),
                   std::to_string(static_cast<int>(origin_y + top + ch * 0.49))});
    session.screenshot(editor, "capture-editor-arrow-waiting-for-tip");
    click_at(0.48, 0.52);
    std::vector<Json> drawn;
    // The first arrow is the dragged one, so exactly two must be there, and the new one, at index
    // 1, must already carry its mark.
    ASSERT_TRUE(session.wait_until(
        [&] {
            drawn = arrows();
            return drawn.size() == 2 && drawn[1].value("customData", Json::object()).value("kovaCaptureMark", false);
        },
        10s))
        << (drawn.empty() ? Json() : drawn.back()).dump();
    const Json& two_clicks = drawn[1];
    EXPECT_EQ(two_clicks["points"].size(), 2u) << two_clicks.dump();
    EXPECT_TRUE(two_clicks.value("customData", Json::object()).value("kovaCaptureMark", false)) << two_clicks.dump();
    // Points are stored relative to the arrow's start, in screenshot pixels, so the second point
    // is the distance between the clicks: 0.48 - 0.42 = 0.06 of the width and 0.52 - 0.44 = 0.08
    // of the height. Multiplying by the zoom compares them in screen pixels, within 4.
    EXPECT_NEAR(two_clicks["points"][1][0].get<double>() * zoom, cw * 0.06, 4) << two_clicks.dump();
    EXPECT_NEAR(two_clicks["points"][1][1].get<double>() * zoom, ch * 0.08, 4) << two_clicks.dump();
    EXPECT_NE(state_line(), "Click to place the tip · Esc to cancel");
    session.screenshot(editor, "capture-editor-arrow-two-clicks");

    session.eval(editor, "document.querySelector('[data-testid=\"toolbar-arrow\"]').click(); return null;");
    ASSERT_TRUE(session.wait_until([&] { return state_line() == "Drag an arrow or click its two ends"; }, 10s));
    // At 80% down this start lies below the rectangle, which ends at 60%. An arrow left behind
    // here would also show up in the pixel comparison.
    click_at(0.45, 0.8);
    ASSERT_TRUE(session.wait_until([&] { return state_line() == "Click to place the tip · Esc to cancel"; }, 10s));
    display_->run({"xdotool", "key", "Escape"});
    ASSERT_TRUE(session.wait_until([&] { return state_line() != "Click to place the tip · Esc to cancel"; }, 10s));
    EXPECT_TRUE(visible(session, editor)) << "Escape with a started arrow hides the editor";
    // Still the dragged arrow and the one made by clicks: the cancelled one has left nothing in
    // the draft.
    EXPECT_EQ(arrows().size(), 2u);

    // Through the real bridge, a JSON body keeps its headers: the receipt is
    // read and the editor learns that the image goes as bytes.
    const Json json_finish = session.eval(
        editor, "const r = await fetch('ipc://localhost/capture_finish', {method: 'POST', headers: "
                "{'content-type': 'application/json', 'x-kova-capture': " + Json(original).dump() +
                    "}, body: '{}'}); return [r.status, await r.json()];");
    EXPECT_NE(json_finish[0], 200) << json_finish.dump();
    EXPECT_EQ(json_finish[1], "Send the exported PNG as binary data.") << json_finish.dump();
    EXPECT_TRUE(session.window(editor)) << "a refused finish leaves the editor open";

    ASSERT_TRUE(click_button(session, editor, "Save to folder"));
    // The editor closes once the save has gone through, so its window disappearing is the sign to
    // read the status. On a failure the printed status carries the error.
    ASSERT_TRUE(session.wait_until([&] { return !session.window(editor); }, 20s)) << status(session).dump();
    s = status(session);
    EXPECT_EQ(s["error"], "");
    EXPECT_EQ(s["notice"], "Screenshot saved locally.");
    const std::string annotated = s["latest"];
    EXPECT_NE(annotated.find(" annotated-"), std::string::npos) << annotated;
    ASSERT_TRUE(fs::exists(folder / annotated));
    ASSERT_TRUE(fs::exists(folder / original));
    // The copy has the screenshot's full size, whatever the zoom of the view it was drawn in.
    EXPECT_EQ(png_size(folder / annotated), png_size(folder / original));
    fs::copy_file(folder / annotated, artifacts_dir() / "capture-annotated.png", fs::copy_options::overwrite_existing);

    const std::string before = rgba_pixels(folder / original), after = rgba_pixels(folder / annotated);
    ASSERT_EQ(before.size(), after.size());
    ASSERT_EQ(before.size(), 1280u * 1024u * 4u);
    // Starts as an empty box, with the minimum above the maximum, so the first changed pixel sets
    // all four sides. A max_x that is still -1 means that no pixel changed.
    int min_x = 1280, min_y = 1024, max_x = -1, max_y = -1;
    for (std::size_t i = 0; i < before.size(); i += 4) {
        if (before.compare(i, 4, after, i, 4) == 0) continue;
        // Four bytes make one pixel. Offset 5132 is pixel 1283, which lies at x = 1283 % 1280 = 3
        // and y = 1283 / 1280 = 1.
        const int x = static_cast<int>((i / 4) % 1280), y = static_cast<int>((i / 4) / 1280);
        min_x = std::min(min_x, x), max_x = std::max(max_x, x);
        min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    }
    ASSERT_GE(max_x, 0) << "the annotated copy equals the screenshot";
    // The stroke is a few pixels wide and centred on the rectangle's edge.
    const double slack = 4 / zoom + 4;
    EXPECT_GE(min_x, sx0 - slack);
    EXPECT_LE(max_x, sx1 + slack);
    EXPECT_GE(min_y, sy0 - slack);
    EXPECT_LE(max_y, sy1 + slack);
    // The rectangle's outline was drawn, not just a speck inside it.
    EXPECT_GT(max_x - min_x, (sx1 - sx0) * 0.8);
    EXPECT_GT(max_y - min_y, (sy1 - sy0) * 0.8);

    // A crop: a drag with the selection tool proposes it, Enter applies it,
    // and the saved copy is that part of the screenshot with the rectangle
    // kept from the draft, as the first copy shows it.
    ASSERT_EQ(invoke(session, "launcher", "capture_edit", Json{{"name", original}}.dump())[0], 200);
    // The second editor window gets the next number, although the first one is closed.
    const std::string again = "screenshot-1";
    ASSERT_TRUE(session.wait_until([&] { return visible(session, again); }, 20s));
    ASSERT_TRUE(session.wait_until(
        [&] {
            return session.eval(again, "return !!document.querySelector('.excalidraw canvas.interactive') && "
                                       "!!document.querySelector('[data-testid=\"toolbar-selection\"]')") == true;
        },
        40s));
    std::this_thread::sleep_for(1s);
    // Crops are drawn with the selection tool, so it is chosen explicitly.
    session.eval(again, "document.querySelector('[data-testid=\"toolbar-selection\"]').click(); return null;");
    auto placed = session.window(again);
    ASSERT_TRUE(placed);
    // origin_x - wx is the distance from a window's corner to its page. Adding the new window's
    // position moves the measured origin there without measuring again.
    const int ax = (*placed)["x"], ay = (*placed)["y"];
    // The same window size and place as the first editor: the same origin.
    const int c0x = static_cast<int>(origin_x - wx + ax + left + cw * 0.45);
    const int c0y = static_cast<int>(origin_y - wy + ay + top + ch * 0.4);
    // A drag of 120 by 80 screen pixels; at zoom 0.5 that is a crop of about 240 by 160 screenshot
    // pixels.
    const int c1x = c0x + 120, c1y = c0y + 80;
    display_->run({"xdotool", "mousemove", std::to_string(c0x), std::to_string(c0y), "sleep", "0.2", "mousedown", "1",
                   "sleep", "0.2", "mousemove", std::to_string(c0x + 60), std::to_string(c0y + 40), "sleep", "0.2",
                   "mousemove", std::to_string(c1x), std::to_string(c1y), "sleep", "0.2", "mouseup", "1"});
    // Enter applies the crop only once it has been proposed, so the hint in the state line is
    // awaited before the key is pressed.
    ASSERT_TRUE(session.wait_until(
        [&] { return session.eval(again, "return document.querySelector('.capture-state')?.textContent ?? ''")
                         .get<std::string>()
                         .find("Enter to crop") != std::string::npos; },
        5s));
    session.screenshot(again, "capture-editor-crop-proposal");
    display_->run({"xdotool", "key", "Return"});
    Json crop;
    // The draft has no crop object until the crop is applied. Its x, y, width and height are the
    // values the saved copy is checked against.
    ASSERT_TRUE(session.wait_until(
        [&] {
            auto answer = invoke(session, again, "capture_draft", Json{{"name", original}}.dump());
            if (answer[0] != 200 || !answer[1].is_string()) return false;
            crop = Json::parse(answer[1].get<std::string>()).value("crop", Json());
            return crop.is_object();
        },
        10s));
    session.screenshot(again, "capture-editor-cropped");
    ASSERT_TRUE(click_button(session, again, "Save to folder"));
    ASSERT_TRUE(session.wait_until([&] { return !session.window(again); }, 20s)) << status(session).dump();
    const std::string cropped = status(session)["latest"];
    ASSERT_NE(cropped, annotated);
    EXPECT_EQ(png_size(folder / cropped), std::make_pair(crop["width"].get<int>(), crop["height"].get<int>()));
    // ImageMagick takes the part as WIDTHxHEIGHT+X+Y, for example 240x160+600+400. It is cut from
    // the annotated copy, since the cropped one must show the same marks.
    const std::string region = output_of({"/usr/bin/convert", (folder / annotated).string(), "-crop",
                                          std::to_string(crop["width"].get<int>()) + "x" +
                                              std::to_string(crop["height"].get<int>()) + "+" +
                                              std::to_string(crop["x"].get<int>()) + "+" +
                                              std::to_string(crop["y"].get<int>()),
                                          "-depth", "8", "rgba:-"},
                                         {});
    // Compared inside EXPECT_TRUE so that a failure prints the message and not two whole pictures
    // of raw bytes.
    EXPECT_TRUE(region == rgba_pixels(folder / cropped)) << "the cropped copy differs from that part of the first copy";

    // The launcher's Screenshot pane, with the screenshot in Recents (the
    // annotated copy is the latest capture, not a Recents entry).
    ASSERT_EQ(invoke(session, "main", "utility_show_launcher")[0], 200);
    ASSERT_TRUE(session.wait_until([&] { return visible(session, "launcher"); }));
    // The script can run again and again: it clicks the sidebar button only while the pane is not
    // shown, then counts the pictures. Exactly one must be there, so the annotated and cropped
    // copies may not appear as entries.
    const bool shown = session.wait_until(
        [&] {
            return session.eval("launcher", R"(
                if (!document.querySelector('.package-screenshot'))
                    document.querySelector('.utility-sidebar button[aria-label^="Screenshot"]')?.click();
                return document.querySelectorAll('.capture-recent img').length;)") == 1;
        },
        40s);
    // Taken before the check, so that the picture exists for a failure too.
    session.screenshot("launcher", "capture-screenshot-pane");
    EXPECT_TRUE(shown) << session.eval("launcher", "return document.querySelector('main')?.innerText ?? ''").dump();
}

TEST_F(CaptureE2E, TheFolderDialogChoosesWhereCapturesGo) {
    TestHome home("capture-folder");
    // The folder exists before the dialog opens, so it can be picked by its path. Its name has a
    // space, which has to survive the dialog and the saved setting.
    fs::create_directories(home / "Shots here");
    DesktopSession session(*display_, home);
    start(session);

    // Opening the folder creates the default one, where the dialog starts;
    // being a whole call, it also waits until the page is done loading.
    ASSERT_EQ(invoke(session, "launcher", "capture_open_folder")[0], 200);
    // The call waits for the dialog: its answer is collected later.
    session.eval("launcher", "window.folderAnswer = undefined; fetch('ipc://localhost/capture_folder', {method: "
                             "'POST', headers: {'content-type': 'application/json'}, body: '{}'}).then(async (r) => "
                             "{ window.folderAnswer = [r.status, await r.json()]; }, (e) => { window.folderAnswer = "
                             "['failed', String(e)]; }); return null;");
    X11Display& x = *display_;
    // xdotool search exits with 0 when a window with that title exists.
    auto dialog_shown = [&] { return x.run({"xdotool", "search", "--name", "Save Kova captures in"}) == 0; };
    if (!session.wait_until(dialog_shown, 10s)) {
        snapshot_screen("capture-folder-dialog-missing");
        FAIL() << "no dialog; answer: " << session.eval("launcher", "return window.folderAnswer ?? null").dump();
    }
    std::this_thread::sleep_for(500ms);
    // The shell is needed to pass the first window found on to windowactivate. --sync waits until
    // the window is active, so the keys that follow reach the dialog.
    x.run({"sh", "-c", "xdotool windowactivate --sync $(xdotool search --name 'Save Kova captures in' | head -1)"});
    snapshot_screen("capture-folder-dialog");
    // Ctrl+L opens the GTK dialog's location entry, into which the path is typed.
    x.run({"xdotool", "key", "ctrl+l"});
    x.run({"xdotool", "type", "--delay", "20", (home / "Shots here").string()});
    // End leaves the completion the entry offers; Return picks the folder.
    std::this_thread::sleep_for(500ms);
    x.run({"xdotool", "key", "End", "Return"});
    Json answer;
    // The page holds undefined until the call is answered. It is read as null, so any other value
    // ends the wait, including the "failed" pair of a broken request.
    session.wait_until([&] { return !(answer = session.eval("launcher", "return window.folderAnswer ?? null")).is_null(); },
                       10s);
    ASSERT_FALSE(answer.is_null());
    EXPECT_EQ(answer, Json::array({200, nullptr}));
    EXPECT_EQ(status(session)["folder"], (home / "Shots here").string());

    // The status could name the folder without it being used, so a real capture has to land in it.
    ASSERT_EQ(invoke(session, "launcher", "capture_start", R"({"mode":"screen","delay":0})")[0], 200);
    Json s = finished(session);
    ASSERT_TRUE(s["latest"].is_string()) << s.dump();
    EXPECT_TRUE(fs::exists(home / "Shots here" / s["latest"].get<std::string>()));
}

TEST_F(CaptureE2E, QuitDuringARecordingWaitsForItsSave) {
    TestHome home("capture-quit");
    DesktopSession session(*display_, home);
    start(session);
    // Read while the program still runs, as no command can be asked after the quit.
    const fs::path folder = status(session)["folder"].get<std::string>();

    ASSERT_EQ(invoke(session, "launcher", "capture_start", R"({"mode":"record","delay":0})")[0], 200);
    ASSERT_TRUE(stage_is(session, "recording"));
    std::this_thread::sleep_for(2s);
    session.request({{"op", "quit"}});
    // The exit code must be 0 within 30 s, which leaves time for ffmpeg to finish the file first.
    ASSERT_EQ(session.wait_exit(30s), 0);

    std::vector<fs::path> movies;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".mov") movies.push_back(e.path());
    // One movie and no more: the recording was saved under its final name before the program
    // ended.
    ASSERT_EQ(movies.size(), 1u);
    EXPECT_GT(movie_seconds(movies[0]), 0.0);  // playable; its length depends on the machine's load
}

}  // namespace
}  // namespace kova_e2e
