// The desktop helper program against a real GTK window on Xvfb: a private
// session bus starts the real accessibility bus, the fixture window
// registers on it, and every call runs the helper as the application does.

#include <gtest/gtest.h>

// Before Xlib, which takes the name Status for a macro.
#include "utility/desktop_tools/ax_snapshot.hpp"
#include "utility/desktop_tools/reminder_rows.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <poll.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "../shared_display.hpp"
#include "helper_process.hpp"


namespace kova_e2e {
namespace {

const std::string fixture_title = "Helper fixture";
// The name under which the helper lists the fixture; start_fixture and the --app filters rely on
// this exact text.
const std::string fixture_app = "Agent-desktop-fixture";

// Shares one display, runtime folder and session bus across the suite, since the buses are slow to
// start. Each test gets its own home folder and, when it calls start_fixture, its own fixture
// process, so controls changed by one test do not show in the next.
class AgentDesktopTest : public SharedDisplayTest {
protected:
    // The base class must come first: it provides display_, which the bus and the helper calls
    // below need.
    static void SetUpTestSuite() {
        SharedDisplayTest::SetUpTestSuite();
        runtime_ = new TestHome("agent-desktop-runtime");
        std::filesystem::permissions(runtime_->path(), std::filesystem::perms::owner_all);
        // The session bus starts the accessibility bus on demand, as a
        // desktop session does.
        int fds[2];
        // The bus address comes back through this pipe: the daemon prints it to descriptor 3, and
        // the write end is handed to spawn for that.
        ASSERT_EQ(::pipe(fds), 0);
        bus_ = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=3"},
                     {{"DISPLAY", display_->name()}, {"XDG_RUNTIME_DIR", runtime_->path().string()}}, false, fds[1]);
        ::close(fds[1]);
        // With this process's copy of the write end closed above, a daemon that dies ends the read
        // instead of leaving it waiting. The address is read byte by byte up to the line end, with
        // at most 10 s of waiting for each byte.
        std::string address;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (::poll(&p, 1, 10000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') address += c;
        ::close(fds[0]);
        ASSERT_FALSE(address.empty()) << "dbus-daemon did not start";
        bus_address_ = address;
        // The accessibility bus and its registry start on first use; a
        // window that comes up while they are still starting may miss its
        // registration, so they are woken before any window is shown.
        auto deadline = std::chrono::steady_clock::now() + 60s;
        // A helper call that exits with 0 shows that the accessibility bus answers. Failures are
        // expected while it starts and are repeated every 100 ms, up to the deadline.
        while (run_helper({"list-windows", "--timeout-ms", "3500"},
                          {{"DISPLAY", display_->name()}, {"DBUS_SESSION_BUS_ADDRESS", bus_address_},
                           {"XDG_RUNTIME_DIR", runtime_->path().string()}})
                   .exit_code != 0) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the accessibility bus did not start";
            std::this_thread::sleep_for(100ms);
        }
    }
    static void TearDownTestSuite() {
        // The accessibility bus started by the session bus is in its group.
        terminate_group(bus_);
        // Processes end before the things they use: the bus first, then its runtime folder, then
        // the display.
        stop(bus_);
        delete runtime_;
        runtime_ = nullptr;
        SharedDisplayTest::TearDownTestSuite();
    }

    // The folder is named after the test and serves as the helper's home, so references saved by
    // one test are not found by another.
    void SetUp() override {
        session_ = std::make_unique<TestHome>("agent-desktop-" +
                                              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::permissions(session_->path(), std::filesystem::perms::owner_all);
    }
    // A test may fail before it has a fixture; the pid tells whether there is a process to end.
    void TearDown() override {
        if (fixture_.pid > 0) {
            terminate_group(fixture_);
            stop(fixture_);
        }
    }

    // The fixture and the helper are started with this same map, so they meet on one display and
    // one bus. HOME and the helper's own folders point into the test's folder.
    std::map<std::string, std::string> session_env() const {
        return {{"DISPLAY", display_->name()},
                {"DBUS_SESSION_BUS_ADDRESS", bus_address_},
                {"XDG_RUNTIME_DIR", runtime_->path().string()},
                {"HOME", session_->path().string()},
                {"TMPDIR", session_->path().string()},
                {"AGENT_DESKTOP_HOME", session_->path().string()},
                {"AGENT_DESKTOP_SESSION", "kova-0123456789abcdef0123456789abcdef"},
                {"AGENT_DESKTOP_MACOS_HELPER_PATH", std::string(AGENT_DESKTOP) + "-macos-helper"}};
    }

    // Every call is a process of its own. What a snapshot found reaches a later call through the
    // record in the session folder, not through memory.
    HelperRun helper(const std::vector<std::string>& arguments) { return run_helper(arguments, session_env()); }

    // Starts the fixture window and waits until the helper lists it as
    // readable; returns its listed entry. On a loaded machine the toolkit
    // takes a while to show the window and to register it with the
    // accessibility registry, so the limits only bound a failure. A window
    // that is listed but stays unreadable missed its registration; such a
    // fixture is started once more.
    Json start_fixture(const std::string& app = fixture_app, const std::vector<std::string>& mode = {}) {
        std::string last;
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (fixture_.pid > 0) {
                terminate_group(fixture_);
                stop(fixture_);
                // A line left over from the first fixture, such as its "ready", would otherwise be
                // taken for the answer of the second.
                fixture_output_.clear();
            }
            std::vector<std::string> argv = {AGENT_DESKTOP_FIXTURE, fixture_title};
            argv.insert(argv.end(), mode.begin(), mode.end());
            fixture_ = spawn(argv, session_env(), true);
            std::string ready = fixture_line(60s);
            // A window that was not shown at all is not tried again; the second attempt is for one
            // that is listed but unreadable.
            if (ready != "ready") {
                ADD_FAILURE() << "the fixture window was not shown: " << ready;
                return Json::object();
            }
            // Remembers that the window was seen. After the deadline this separates a missed
            // registration, where a restart can help, from a window the helper did not list.
            bool listed = false;
            auto deadline = std::chrono::steady_clock::now() + 60s;
            while (std::chrono::steady_clock::now() < deadline) {
                auto run = helper({"list-windows", "--timeout-ms", "3500", "--app", app});
                // Exactly one window must match, so that entry 0 is surely the fixture.
                if (run.exit_code == 0 && run.reply["data"].size() == 1) {
                    if (run.reply["data"][0]["accessible"] == true) return run.reply["data"][0];
                    listed = true;
                }
                last = run.output;
                std::this_thread::sleep_for(100ms);
            }
            if (!listed) break;
        }
        // A function that returns a value cannot use ASSERT, so the failure is recorded and an
        // empty object returned. Callers must therefore check for "id" before they go on.
        ADD_FAILURE() << "the fixture window did not become readable; the helper last answered " << last;
        return Json::object();
    }

    // The window's snapshot as the application asks for it: the reply's data.
    Json read_snapshot(const Json& window, const std::string& app = fixture_app) {
        // The window is named by application and id together, as the helper requires; a failed
        // call is recorded and the reply's data returned as it is.
        auto run = helper({"snapshot", "--app", app, "--window-id", window["id"], "--max-depth", "22", "--timeout-ms",
                           "6000"});
        EXPECT_EQ(run.exit_code, 0) << run.output;
        return run.reply["data"];
    }

    // The next line the fixture printed, or "" after the limit.
    std::string fixture_line(std::chrono::milliseconds limit = 10s) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            // One read can bring several lines, so the buffer is looked at first. If "checked:1"
            // and "checked:0" arrive together, the first call returns one and the second takes the
            // other without waiting.
            auto newline = fixture_output_.find('\n');
            if (newline != std::string::npos) {
                std::string line = fixture_output_.substr(0, newline);
                fixture_output_.erase(0, newline + 1);
                return line;
            }
            // The time left is worked out anew on each round, so output arriving in small pieces
            // does not stretch the limit.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fixture_.out, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) return "";
            char chunk[4096];
            auto n = ::read(fixture_.out, chunk, sizeof chunk);
            // The fixture has closed its output or the read failed; no further line will come.
            if (n <= 0) return "";
            fixture_output_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // The fixture reads commands as lines. It carries them out in its own time, so callers wait
    // for its answering line before relying on the effect.
    void tell_fixture(const std::string& command) {
        std::string line = command + "\n";
        ASSERT_EQ(::write(fixture_.in, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }

    static inline TestHome* runtime_ = nullptr;
    static inline Child bus_;
    static inline std::string bus_address_;
    std::unique_ptr<TestHome> session_;
    Child fixture_;
    std::string fixture_output_;
};

// The first element of the snapshot tree with this role and name.
const Json* find_node(const Json& node, const std::string& role, const std::string& name) {
    // Depth first, a node before its children; a missing role or name counts as empty. The result
    // points into the given tree, so that tree must stay alive and unchanged while the pointer is
    // used.
    if (node.value("role", "") == role && node.value("name", "") == name) return &node;
    if (node.contains("children"))
        for (const auto& child : node["children"])
            if (const Json* found = find_node(child, role, name)) return found;
    return nullptr;
}

// On failure the text returned still has the form of a reference, so the calls that follow run and
// fail in an ordinary way instead of reading through a null pointer.
std::string reference_of(const Json& tree, const std::string& role, const std::string& name) {
    const Json* node = find_node(tree, role, name);
    if (!node || !node->contains("ref_id")) {
        ADD_FAILURE() << "no " << role << " named " << name << " with a reference";
        return "@s0:e1";
    }
    return (*node)["ref_id"];
}

// A file that cannot be opened gives an empty text, which the callers' comparisons have to catch.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Exit code 1 stands for a request that could not be carried out; wrong command lines pass 2. The
// default of true for "ok" makes a reply without that member fail the check.
void expect_failure(const HelperRun& run, const std::string& code, int exit_code = 1) {
    EXPECT_EQ(run.exit_code, exit_code) << run.output;
    EXPECT_EQ(run.reply.value("ok", true), false) << run.output;
    EXPECT_EQ(run.reply["error"]["code"], code) << run.output;
    // One JSON object and nothing else on standard output.
    EXPECT_EQ(run.output.back(), '\n');
    // The first line end is also the last character, so the output is a single line.
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1);
}

TEST_F(AgentDesktopTest, ListWindowsFindsTheFixtureWindow) {
    Json window = start_fixture();
    ASSERT_TRUE(window.contains("id")) << "no fixture window";
    ASSERT_TRUE(window.is_object());
    EXPECT_EQ(window["app_name"], fixture_app);
    EXPECT_EQ(window["title"], fixture_title);
    // The listed pid is that of the process started here, not of some other program using the same
    // title.
    EXPECT_EQ(window["pid"], fixture_.pid);
    EXPECT_EQ(window["visible"], true);
    ASSERT_TRUE(window["process_instance"].is_string());
    EXPECT_FALSE(window["process_instance"].get<std::string>().empty());
    ASSERT_TRUE(window["id"].is_string());
    // The id is "w-" followed by the X window number; other tests cut off these two characters to
    // ask the X server about the window.
    EXPECT_EQ(window["id"].get<std::string>().rfind("w-", 0), 0u);

    // The same window in the unfiltered list; another application's name
    // lists nothing.
    auto all = helper({"list-windows", "--timeout-ms", "3500"});
    ASSERT_EQ(all.exit_code, 0) << all.output;
    // Compares whole entries, so the id and the process_instance must also be the same across two
    // helper processes.
    EXPECT_NE(std::find(all.reply["data"].begin(), all.reply["data"].end(), window), all.reply["data"].end());
    auto other = helper({"list-windows", "--timeout-ms", "3500", "--app", "No such application"});
    ASSERT_EQ(other.exit_code, 0) << other.output;
    // A name without windows is a success with an empty list, not an error.
    EXPECT_EQ(other.reply["data"], Json::array());
}

// Checks both halves of a snapshot: the controls that can be operated carry references, while the
// password field gives away neither its text nor a way to address it.
TEST_F(AgentDesktopTest, SnapshotShowsTheControlsWithReferencesAndNoSecret) {
    Json window = start_fixture();
    ASSERT_TRUE(window.contains("id")) << "no fixture window";
    auto run = helper({"snapshot", "--app", fixture_app, "--window-id", window["id"], "--max-depth", "22", "--timeout-ms",
                       "6000"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const Json& data = run.reply["data"];
    EXPECT_EQ(data["app"], fixture_app);
    EXPECT_EQ(data["window"], Json({{"id", window["id"]}, {"title", fixture_title}}));
    EXPECT_EQ(data["complete"], true);
    std::string snapshot_id = data["snapshot_id"];
    ASSERT_FALSE(snapshot_id.empty());
    EXPECT_LE(snapshot_id.size(), 79u);
    const Json& tree = data["tree"];
    EXPECT_EQ(tree["role"], "window");
    EXPECT_EQ(tree["name"], fixture_title);

    // A reference is "@", the snapshot id, ":e" and a number, so it names the snapshot it came
    // from.
    const std::string prefix = "@" + snapshot_id + ":e";
    for (auto [role, name] : {std::pair{"textfield", "Name"}, {"checkbox", "Subscribe"}, {"button", "Send"}}) {
        SCOPED_TRACE(name);
        const Json* node = find_node(tree, role, name);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ((*node)["ref_id"].get<std::string>().rfind(prefix, 0), 0u);
        EXPECT_TRUE((*node)["bounds"]["width"].get<int>() > 0);
    }
    const Json* button = find_node(tree, "button", "Send");
    ASSERT_NE(button, nullptr);
    EXPECT_NE(std::find((*button)["available_actions"].begin(), (*button)["available_actions"].end(), "click"),
              (*button)["available_actions"].end());
    EXPECT_NE(find_node(tree, "statictext", "Beta"), nullptr);

    // The password field shows that it is secret, and nothing of its text.
    const Json* password = find_node(tree, "securetextfield", "Password");
    ASSERT_NE(password, nullptr);
    EXPECT_NE(std::find((*password)["states"].begin(), (*password)["states"].end(), "secure"), (*password)["states"].end());
    EXPECT_FALSE(password->contains("value"));
    EXPECT_FALSE(password->contains("ref_id"));
    // Searches the complete output and not just the field's node, since the text could also slip
    // out through another element.
    EXPECT_EQ(run.output.find("fixture-secret-value"), std::string::npos);

    // The references are kept in the session folder, owner-only, and hold
    // no text of the window.
    auto record = session_->path() / "agent-desktop-refs" / (snapshot_id + ".json");
    // The record is named after the snapshot id; this is how a later call finds the elements
    // behind a reference.
    ASSERT_TRUE(std::filesystem::is_regular_file(record));
    EXPECT_EQ(std::filesystem::status(record).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(file_text(record).find("Subscribe"), std::string::npos);
}

// The fixture prints a line for each change it notices. The checks read these lines in order, so
// the effect is seen from the application's side, and a surplus line would upset the next
// comparison.
TEST_F(AgentDesktopTest, ActionsReachTheFixtureControls) {
    Json window = start_fixture();
    ASSERT_TRUE(window.contains("id")) << "no fixture window";
    Json tree = read_snapshot(window)["tree"];
    std::string entry = reference_of(tree, "textfield", "Name");
    std::string check = reference_of(tree, "checkbox", "Subscribe");
    std::string send = reference_of(tree, "button", "Send");
    const Json* beta = find_node(tree, "statictext", "Beta");
    ASSERT_NE(beta, nullptr);

    // Runs a call that must succeed and returns its data.
    auto ok = [&](const std::vector<std::string>& arguments) {
        auto result = helper(arguments);
        EXPECT_EQ(result.exit_code, 0) << result.output;
        EXPECT_EQ(result.reply["ok"], true) << result.output;
        return result.reply["data"];
    };
    // Everything after "--" is an argument and not an option, so a text that itself starts with
    // two dashes can be set.
    ok({"set-value", "--timeout-ms", "4000", "--", entry, "--hello there"});
    EXPECT_EQ(fixture_line(), "text:--hello there");
    EXPECT_EQ(ok({"get", entry, "--property", "value"}), Json({{"ref", entry}, {"value", "--hello there"}}));
    // Typing inserts at the caret and keeps what the entry held.
    ok({"type", "--timeout-ms", "4000", "--", entry, "\u00e9!"});
    // Looks for both pieces separately, since the place of the caret decides how they are joined.
    std::string typed = fixture_line();
    EXPECT_NE(typed.find("\u00e9!"), std::string::npos) << typed;
    EXPECT_NE(typed.find("--hello there"), std::string::npos) << typed;
    // The entry holds the focus after typing and the button does not; both can take it, so both
    // answers are applicable.
    EXPECT_EQ(ok({"is", entry, "--property", "focused"}), Json({{"ref", entry}, {"result", true}, {"applicable", true}}));
    EXPECT_EQ(ok({"is", send, "--property", "focused"}), Json({{"ref", send}, {"result", false}, {"applicable", true}}));

    ok({"click", "--timeout-ms", "4000", "--", send});
    EXPECT_EQ(fixture_line(), "clicked:Send");
    // Checking twice toggles once; unchecking toggles back.
    ok({"check", "--timeout-ms", "4000", "--", check});
    ok({"check", "--timeout-ms", "4000", "--", check});
    ok({"uncheck", "--timeout-ms", "4000", "--", check});
    // Three calls give two lines: the second check finds the box already checked and changes
    // nothing. A second toggle would have printed "checked:0" and the uncheck would then have
    // found nothing to do.
    EXPECT_EQ(fixture_line(), "checked:1");
    EXPECT_EQ(fixture_line(), "checked:0");
    // The list row that holds the label.
    std::string label_ref = (*beta)["ref_id"];
    // An empty name finds the list without a name of its own.
    auto list = find_node(tree, "list", "");
    ASSERT_NE(list, nullptr);
    // Children count from 0, so this is the second row. The row is selected, not the label inside
    // it.
    ok({"select", "--timeout-ms", "4000", "--", (*list)["children"][1]["ref_id"]});
    EXPECT_EQ(fixture_line(), "selected:Beta");
    std::string more = reference_of(tree, "togglebutton", "More");
    // Works like the check box above: expanding twice changes the state once, so two lines follow
    // from three calls.
    ok({"expand", "--timeout-ms", "4000", "--", more});
    ok({"expand", "--timeout-ms", "4000", "--", more});
    ok({"collapse", "--timeout-ms", "4000", "--", more});
    EXPECT_EQ(fixture_line(), "expanded:1");
    EXPECT_EQ(fixture_line(), "expanded:0");
    // A label cannot be checked; the fixture hears nothing of it.
    expect_failure(helper({"check", "--timeout-ms", "4000", "--", label_ref}), "UNSUPPORTED");

    // Return reaches the focused entry once the window is brought forward.
    ok({"press", "return", "--app", fixture_app, "--window-id", window["id"], "--headed"});
    // As the next line read, this also shows that the refused check before it printed nothing.
    EXPECT_EQ(fixture_line(), "activated");
}

// An element without a text interface gets typed text as key presses, and
// only while it has the keyboard focus.
TEST_F(AgentDesktopTest, TypingIntoAKeyOnlyControlNeedsItsFocus) {
    Json window = start_fixture();
    ASSERT_TRUE(window.contains("id")) << "no fixture window";
    // Used before and after the focus moves, because a snapshot describes the window at the moment
    // it is taken.
    auto take_snapshot = [&] {
        auto run = helper({"snapshot", "--app", fixture_app, "--window-id", window["id"], "--timeout-ms", "6000"});
        EXPECT_EQ(run.exit_code, 0) << run.output;
        return run.reply["data"]["tree"];
    };
    Json tree = take_snapshot();
    const Json* keys = find_node(tree, "canvas", "Keys");
    ASSERT_NE(keys, nullptr) << tree.dump();
    expect_failure(helper({"type", "--timeout-ms", "4000", "--", (*keys)["ref_id"], "a"}), "UNSUPPORTED");

    // The fixture gives its canvas the focus itself; its answer must arrive before the second
    // snapshot, or that one may still show the old state.
    tell_fixture("focus-keys");
    ASSERT_EQ(fixture_line(), "keys focused");
    Json focused = take_snapshot();
    std::string reference = reference_of(focused, "canvas", "Keys");
    auto typed = helper({"type", "--timeout-ms", "4000", "--", reference, "a\u00e9!"});
    ASSERT_EQ(typed.exit_code, 0) << typed.output;
    EXPECT_EQ(fixture_line(), "key:a");
    EXPECT_EQ(fixture_line(), "key:\u00e9");
    EXPECT_EQ(fixture_line(), "key:!");
}

TEST_F(AgentDesktopTest, ReferencesOfReplacedControlsAreStale) {
    Json window = start_fixture();
    ASSERT_TRUE(window.contains("id")) << "no fixture window";
    auto run = helper({"snapshot", "--app", fixture_app, "--window-id", window["id"], "--max-depth", "22", "--timeout-ms",
                       "6000"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    std::string snapshot_id = run.reply["data"]["snapshot_id"];
    std::string send = reference_of(run.reply["data"]["tree"], "button", "Send");

    // Puts a new button in the place of the old one with the same name, so a helper that looked up
    // its target by name alone would click the wrong object.
    tell_fixture("rebuild");
    ASSERT_EQ(fixture_line(), "rebuilt");
    // The old reference with three sub-commands, then a number the snapshot does not have, a
    // snapshot that does not exist, and an id shaped like a path. Since records are files named
    // after the id, such an id must not lead out of their folder. The answer is the same for all
    // six.
    const std::vector<std::vector<std::string>> calls = {
        {"click", "--timeout-ms", "4000", "--", send},
        {"get", send, "--property", "value"},
        {"is", send, "--property", "focused"},
        {"click", "--timeout-ms", "4000", "--", "@" + snapshot_id + ":e99999"},
        {"click", "--timeout-ms", "4000", "--", "@s0123456789abcdef:e1"},
        {"click", "--timeout-ms", "4000", "--", "@../../etc/passwd:e1"},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.back());
        expect_failure(helper(call), "STALE_REF");
    }
    // The new button is there and works through a new snapshot.
    EXPECT_EQ(fixture_line(500ms), "");
    // The 500 ms of silence before this show that none of the refused clicks reached the new
    // button.
    auto fresh = helper({"snapshot", "--app", fixture_app, "--window-id", window["id"], "--timeout-ms", "6000"});
    ASSERT_EQ(fresh.exit_code, 0) << fresh.output;
    auto click = helper({"click", "--timeout-ms", "4000", "--", reference_of(fresh.reply["data"]["tree"], "button", "Send")});
    EXPECT_EQ(click.exit_code, 0) << click.output;
    EXPECT_EQ(fixture_line(), "clicked:Send");
}

TEST_F(AgentDesktopTest, ScreenshotWritesAPictureOfTheWindowsSize) {
    Json window = start_fixture();
    ASSERT_TRUE(window.contains("id")) << "no fixture window";
    auto path = session_->path() / "window.png";
    auto run = helper({"screenshot", "--app", fixture_app, "--window-id", window["id"], "--", path.string()});
    ASSERT_EQ(run.exit_code, 0) << run.output;

    // The expected size is taken from the X server directly, so the picture is not measured
    // against the helper's own figures.
    Display* x = XOpenDisplay(display_->name().c_str());
    ASSERT_NE(x, nullptr);
    XWindowAttributes attributes{};
    // substr(2) drops the "w-" and leaves the decimal window number.
    ASSERT_TRUE(XGetWindowAttributes(x, std::stoul(window["id"].get<std::string>().substr(2)), &attributes));
    XCloseDisplay(x);
    std::string png = file_text(path);
    // The height ends at byte 24, so a shorter text must stop the test before it is read.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // PNG stores numbers with the highest byte first: 00 00 01 40 is 1 * 256 + 64 = 320. Without
    // the casts, bytes from 0x80 up could count as negative and spoil the sum. The width starts at
    // 16, after 8 bytes of signature, 4 of length and 4 of chunk name; the height follows at 20.
    auto big_endian = [&](std::size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(big_endian(16), attributes.width);
    EXPECT_EQ(big_endian(20), attributes.height);
    // Keeps the picture with the test's artifacts and replaces the one from an earlier run.
    std::filesystem::copy_file(path, artifacts_dir() / "agent-desktop-fixture-window.png",
                               std::filesystem::copy_options::overwrite_existing);

    // The picture is only ever a new file: an existing file is left alone
    // and a link is not followed.
    auto existing = helper({"screenshot", "--app", fixture_app, "--window-id", window["id"], "--", path.string()});
    EXPECT_EQ(existing.reply["ok"], false) << existing.output;
    EXPECT_EQ(file_text(path), png);
    auto target = session_->path() / "elsewhere.png";
    // The link's target does not exist, so a helper that followed the link would create it; its
    // absence is checked below.
    std::filesystem::create_symlink(target, session_->path() / "link.png");
    auto linked = helper({"screenshot", "--app", fixture_app, "--window-id", window["id"], "--",
                          (session_->path() / "link.png").string()});
    EXPECT_EQ(linked.reply["ok"], false) << linked.output;
    EXPECT_FALSE(std::filesystem::exists(target));
}

// A PNG file's pixels as RGB rows, with its size.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    // Pixel (x, y) starts at byte (y * width + x) * 3. The position is not checked, so callers
    // must stay inside the width and height.
    bool black_at(int x, int y) const {
        const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return p[0] == 0 && p[1] == 0 && p[2] == 0;
    }
};

// Uses libpng's simplified reading: the first call reads the header, the second the pixels.
Picture read_png(const std::string& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return picture;
    // The format must be set before the size is worked out, since PNG_IMAGE_SIZE depends on the
    // bytes per pixel.
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return {};
    // The size is set after the pixels have been read, so a failure leaves it at 0 and the
    // callers' size checks notice.
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    return picture;
}

// Whether some 16 by 16 square of the picture is all black.
bool has_black_block(const Picture& picture) {
    // The squares start at multiples of 8, which saves trying every position; a black area 23
    // pixels wide and high is sure to hold one. A picture smaller than 16 either way has none.
    for (int top = 0; top + 16 <= picture.height; top += 8)
        for (int left = 0; left + 16 <= picture.width; left += 8) {
            bool black = true;
            // black also ends both loops, so a square is given up at its first other pixel.
            for (int y = top; black && y < top + 16; ++y)
                for (int x = left; black && x < left + 16; ++x) black = picture.black_at(x, y);
            if (black) return true;
        }
    return false;
}

// The window's own content is photographed: the part under another window
// shows the window, not what covers it.
TEST_F(AgentDesktopTest, APictureOfACoveredWindowShowsTheWholeWindow) {
    Json window = start_fixture();
    ASSERT_TRUE(window.contains("id")) << "no fixture window";
    // The fixture lays a black window over itself; this colour is what the checks on the screen
    // and on the picture look for.
    tell_fixture("cover");
    ASSERT_EQ(fixture_line(60s), "covered");

    Display* x = XOpenDisplay(display_->name().c_str());
    ASSERT_NE(x, nullptr);
    Window xid = std::stoul(window["id"].get<std::string>().substr(2));
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(x, xid, &attributes));
    int left = 0, top = 0;
    Window child = None;
    // Turns the window's corner into screen coordinates. The position in the attributes is
    // relative to the parent, which need not be the root window.
    XTranslateCoordinates(x, xid, DefaultRootWindow(x), 0, 0, &left, &top, &child);
    // The cover lies over the window's right half once the screen shows
    // black there.
    auto screen_black = [&] {
        // Reads one pixel in the middle of the right half: for a window 400 wide at left = 100, x
        // is 100 + 300 = 400.
        XImage* image = XGetImage(x, DefaultRootWindow(x), left + attributes.width * 3 / 4, top + attributes.height / 2, 1, 1,
                                  AllPlanes, ZPixmap);
        // XGetImage can return null, which counts as not black and is tried again.
        bool black = image && XGetPixel(image, 0, 0) == 0;
        if (image) XDestroyImage(image);
        return black;
    };
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!screen_black() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    // Looked at once more, because the loop also ends at the deadline.
    bool covered = screen_black();
    // Closed before the assertion, which would leave the test with the connection open.
    XCloseDisplay(x);
    ASSERT_TRUE(covered) << "the cover did not come over the window";

    auto path = session_->path() / "covered.png";
    auto run = helper({"screenshot", "--app", fixture_app, "--window-id", window["id"], "--", path.string()});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // The helper states where its pixels came from; "window" means the window's own content and
    // not a cut from the screen.
    EXPECT_EQ(run.reply["data"]["source"], "window");
    Picture picture = read_png(file_text(path));
    EXPECT_EQ(picture.width, attributes.width);
    EXPECT_EQ(picture.height, attributes.height);
    // This holds for an empty picture too, so it means something only together with the size
    // checks above.
    EXPECT_FALSE(has_black_block(picture));
    std::filesystem::copy_file(path, artifacts_dir() / "agent-desktop-covered-window.png",
                               std::filesystem::copy_options::overwrite_existing);
}

// The id and the application must both fit: an unknown id, the right id under another
// application's name, and a number without "w-" are answered alike.
TEST_F(AgentDesktopTest, WindowsThatAreNotListedAreNotFound) {
    Json window = start_fixture();
    ASSERT_TRUE(window.contains("id")) << "no fixture window";
    std::string id = window["id"];
    auto path = (session_->path() / "window.png").string();
    const std::vector<std::vector<std::string>> calls = {
        {"snapshot", "--app", fixture_app, "--window-id", "w-1", "--timeout-ms", "6000"},
        {"snapshot", "--app", "Another application", "--window-id", id, "--timeout-ms", "6000"},
        {"snapshot", "--app", fixture_app, "--window-id", "7", "--timeout-ms", "6000"},
        {"screenshot", "--app", fixture_app, "--window-id", "w-1", "--", path},
        {"press", "return", "--app", "Another application", "--window-id", id, "--headed"},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call[0] + " " + call[2] + " " + call[4]);
        expect_failure(helper(call), "WINDOW_NOT_FOUND");
    }
    // A refused screenshot leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Two windows of one process with the same title in the same place cannot
// be told apart on the accessibility bus.
TEST_F(AgentDesktopTest, TwoWindowsThatLookTheSameAreAmbiguous) {
    Json window = start_fixture();
    ASSERT_TRUE(window.contains("id")) << "no fixture window";
    // The fixture opens its second window and reports it, so the helper is not called while there
    // is still just one.
    tell_fixture("twin");
    ASSERT_EQ(fixture_line(), "twin");
    // The id does name one X window, but nothing on the accessibility side says which of the two
    // belongs to it. The helper fails instead of reading one by chance.
    expect_failure(helper({"snapshot", "--app", fixture_app, "--window-id", window["id"], "--timeout-ms", "6000"}),
                   "AMBIGUOUS_TARGET");
}

TEST_F(AgentDesktopTest, AnApplicationThatDoesNotAnswerTimesOut) {
    Json window = start_fixture();
    ASSERT_TRUE(window.contains("id")) << "no fixture window";
    tell_fixture("freeze");
    // The fixture reports this before it stops answering, so the helper surely meets a frozen
    // application.
    ASSERT_EQ(fixture_line(), "frozen");
    auto started = std::chrono::steady_clock::now();
    auto run = helper({"snapshot", "--app", fixture_app, "--window-id", window["id"], "--timeout-ms", "700"});
    auto took = std::chrono::steady_clock::now() - started;
    expect_failure(run, "TIMEOUT");
    // The limit of 700 ms covers the reading; the remaining time allows for starting and ending
    // the helper process.
    EXPECT_LT(took, 2500ms);
}

// A combo box's item is chosen through the combo box, and a spin button
// takes its number through its value, so the application hears both; each
// is read back, and a change the application did not take is a failure.
TEST_F(AgentDesktopTest, ChoicesAndNumbersReachTheApplicationOrFail) {
    Json window = start_fixture();
    ASSERT_TRUE(window.contains("id")) << "no fixture window";
    Json tree = read_snapshot(window)["tree"];
    const Json* size = find_node(tree, "combobox", "Size");
    ASSERT_NE(size, nullptr) << tree.dump();
    // Searched below its own combo box, so an item of the same name elsewhere cannot be picked.
    // The pointers lead into tree, which stays alive to the end of the test.
    std::string large = reference_of(*size, "menuitem", "Large");
    std::string count = reference_of(tree, "spinbutton", "Count");
    const Json* fixed = find_node(tree, "combobox", "Fixed");
    ASSERT_NE(fixed, nullptr);
    std::string two = reference_of(*fixed, "menuitem", "Two");

    auto selected = helper({"select", "--timeout-ms", "4000", "--", large});
    EXPECT_EQ(selected.exit_code, 0) << selected.output;
    EXPECT_EQ(fixture_line(), "size:Large");
    auto set = helper({"set-value", "--timeout-ms", "4000", "--", count, "42"});
    EXPECT_EQ(set.exit_code, 0) << set.output;
    EXPECT_EQ(fixture_line(), "count:42");
    // The value comes back as text, though it was set as a number.
    EXPECT_EQ(helper({"get", count, "--property", "value"}).reply["data"]["value"], "42");

    // Refused or clamped by the application: nothing it shows is taken for
    // the asked change.
    expect_failure(helper({"select", "--timeout-ms", "4000", "--", two}), "FAILED");
    expect_failure(helper({"set-value", "--timeout-ms", "4000", "--", count, "1000"}), "FAILED");
    // The application cut 1000 down to 100 and reported that. The value changed, but not to the
    // one asked for, so the call above failed. As the next line read, it also shows that the
    // refused choice printed nothing.
    EXPECT_EQ(fixture_line(), "count:100");
    // The command line has the right form, so the text "many" is refused with exit code 1 and not
    // with the 2 of a wrong command line.
    expect_failure(helper({"set-value", "--timeout-ms", "4000", "--", count, "many"}), "INVALID_ARGUMENTS");
}

// The reminders list of another application, read by the real helper, gives
// the core its rows: the focused draft, the other editable titles, and no
// title field outside the row shape.
TEST_F(AgentDesktopTest, ARemindersListGivesTheCoreItsRows) {
    namespace tools = kova_desktop::utility::desktop_tools;
    // The fixture is started in its reminders mode, under the application name the snapshots below
    // ask for.
    Json window = start_fixture("Reminders", {"reminders"});
    ASSERT_TRUE(window.contains("id")) << "no reminders window";
    tools::ReminderRows rows;
    Json data;
    // The draft shows as focused once the window has the keyboard focus.
    auto deadline = std::chrono::steady_clock::now() + 30s;
    // The rows and the snapshot are replaced together, so the references compared below come from
    // the same reading as the tree.
    do {
        data = read_snapshot(window, "Reminders");
        rows = tools::collect_reminder_rows(data["tree"]);
    } while (rows.focused_titles.empty() && std::chrono::steady_clock::now() < deadline);

    ASSERT_EQ(rows.focused_titles.size(), 1u) << data.dump();
    // The map goes from reference to title: second is the title, and first is compared with the
    // rendered element below.
    EXPECT_EQ(rows.focused_titles.begin()->second, "Buy milk");
    // Counts how often each editable title occurs; the focused draft is counted here as well.
    EXPECT_EQ(rows.editable_titles, (std::map<std::string, int>{{"Buy milk", 1}, {"Call Anna", 1}}));
    EXPECT_TRUE(rows.saved_titles.empty());
    // Having an editable title in the list is not enough: "Call Anna" is refused because the focus
    // is on another row.
    EXPECT_TRUE(tools::check_reminder_title(rows, "Buy milk").ok());
    EXPECT_FALSE(tools::check_reminder_title(rows, "Call Anna").ok());

    auto rendered = tools::render_ax_snapshot(data["tree"], "target", data["snapshot_id"], data["complete"] == true);
    const Json& first = rendered.json["elements"][0];
    EXPECT_EQ(first["ref"], rows.focused_titles.begin()->first);
    // The rendering marks the draft on the same element that the row collection found, so both
    // readings of the tree agree on it.
    EXPECT_EQ(first["reminderDraft"], true);
    EXPECT_EQ(first["role"], "textfield");
}

// Without an X display nothing can be read or operated: every sub-command
// answers PERM_DENIED and starts no bus of its own.
TEST(AgentDesktopWithoutDisplay, EverySubCommandAnswersPermissionDenied) {
    TestHome home("agent-desktop-no-display");
    // Command lines of the right form, so that the refusal comes from the missing display and not
    // from the arguments.
    const std::vector<std::vector<std::string>> calls = {
        {"list-windows", "--timeout-ms", "3500"},
        {"snapshot", "--app", "Notes", "--window-id", "w-1", "--max-depth", "22", "--timeout-ms", "6000"},
        {"screenshot", "--app", "Notes", "--window-id", "w-1", "--", (home / "window.png").string()},
        {"click", "--timeout-ms", "4000", "--", "@s1:e1"},
        {"set-value", "--timeout-ms", "4000", "--", "@s1:e1", "text"},
        {"type", "--timeout-ms", "4000", "--", "@s1:e1", "text"},
        {"check", "--timeout-ms", "4000", "--", "@s1:e1"},
        {"uncheck", "--timeout-ms", "4000", "--", "@s1:e1"},
        {"select", "--timeout-ms", "4000", "--", "@s1:e1"},
        {"expand", "--timeout-ms", "4000", "--", "@s1:e1"},
        {"collapse", "--timeout-ms", "4000", "--", "@s1:e1"},
        {"is", "@s1:e1", "--property", "focused"},
        {"get", "@s1:e1", "--property", "value"},
        {"press", "return", "--app", "Reminders", "--window-id", "w-1", "--headed"},
    };
    // Neither DISPLAY nor a bus address is passed on; the folders keep the helper's files inside
    // the test's home.
    std::map<std::string, std::string> env = {{"HOME", home.path().string()},
                                              {"AGENT_DESKTOP_HOME", home.path().string()},
                                              {"TMPDIR", home.path().string()}};
    for (const auto& call : calls) {
        SCOPED_TRACE(call.front());
        expect_failure(run_helper(call, env), "PERM_DENIED");
    }
    EXPECT_FALSE(std::filesystem::exists(home / "window.png"));
}

TEST(AgentDesktopCommandLine, WrongCommandLinesAreRefusedBeforeAnythingIsRead) {
    // In order: no sub-command, an unknown one, an option without its value, a limit of zero, a
    // number with letters after it, a repeated option, a missing window id, a missing reference, a
    // missing text, and an unknown option.
    const std::vector<std::vector<std::string>> calls = {
        {},
        {"dance"},
        {"list-windows", "--timeout-ms"},
        {"list-windows", "--timeout-ms", "0"},
        {"list-windows", "--timeout-ms", "12abc"},
        {"list-windows", "--app", "A", "--app", "B"},
        {"snapshot", "--app", "Notes"},
        {"click", "--timeout-ms", "4000"},
        {"set-value", "--timeout-ms", "4000", "--", "@s1:e1"},
        {"screenshot", "--app", "Notes", "--window-id", "w-1", "--color", "red", "--", "/tmp/x.png"},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.empty() ? "(none)" : call.front());
        // No display is given here either, yet the answer is INVALID_ARGUMENTS and not
        // PERM_DENIED: the command line is judged first. Exit code 2 sets it apart from a request
        // that failed.
        expect_failure(run_helper(call, {}), "INVALID_ARGUMENTS", 2);
    }
}

}  // namespace
}  // namespace kova_e2e
