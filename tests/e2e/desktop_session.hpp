#pragma once
// Starts the real program on its own X server (Xvfb) with a window manager
// (openbox) and drives it through the test driver of test builds.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kova_e2e {

using Json = nlohmann::json;
using namespace std::chrono_literals;

struct Child {
    int pid = -1;
    int in = -1;   // its standard input (ours to write)
    int out = -1;  // its standard output (ours to read)
};

// Runs argv with env added; optionally with pipes to its stdin/stdout, its
// fd 3 on extra_fd and its standard error on err_fd.
Child spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, bool pipes,
            int extra_fd = -1, int err_fd = -1);
// Waits at most `limit` for the child to end; its exit status or nullopt.
std::optional<int> wait_exit(int pid, std::chrono::milliseconds limit);
void stop(Child& child);
// SIGTERM to the child's own process group.
void terminate_group(const Child& child);

class X11Display {
public:
    X11Display(int width, int height);
    ~X11Display();
    const std::string& name() const { return name_; }
    // Runs a program on this display and waits for it (xdotool and friends).
    int run(const std::vector<std::string>& argv);

private:
    Child xvfb_;
    Child wm_;
    std::string name_;
};

class DesktopSession {
public:
    // home: folder for XDG dirs; the program runs with the driver on.
    // stderr_file: where the program's standard error goes (inherited when empty).
    DesktopSession(X11Display& display, const std::filesystem::path& home,
                   std::map<std::string, std::string> extra_env = {}, const std::filesystem::path& stderr_file = {});
    ~DesktopSession();

    Json request(Json message, std::chrono::milliseconds limit = 20s);
    Json eval(const std::string& window, const std::string& script);
    Json windows();
    std::optional<Json> window(const std::string& label);
    // Polls `check` until it holds or the limit passes.
    bool wait_until(const std::function<bool()>& check, std::chrono::milliseconds limit = 15s);
    void screenshot(const std::string& window, const std::string& name);
    std::map<std::string, std::string> env() const { return env_; }
    std::optional<int> wait_exit(std::chrono::milliseconds limit);
    int pid() const { return program_.pid; }

private:
    std::string read_line(std::chrono::milliseconds limit);
    X11Display& display_;
    std::map<std::string, std::string> env_;
    Child program_;
    std::string buffer_;
    int next_id_ = 1;
};

std::filesystem::path artifacts_dir();

// An empty HOME of its own for one test's program, removed when the test
// ends. Declare it before the session: the program must have quit (and
// stopped writing into it) before the folder goes.
class TestHome {
public:
    explicit TestHome(const std::string& name);
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;
    const std::filesystem::path& path() const { return path_; }
    operator const std::filesystem::path&() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& part) const { return path_ / part; }

private:
    std::filesystem::path path_;
};
// Whether the window with this label exists and is shown.
bool visible(DesktopSession& session, const std::string& label);

// Whether the window shows one of the application's own pages, fully
// loaded. A new web view reads as loaded while it still holds its first
// blank page, whose calls the bridge refuses.
bool own_page_loaded(DesktopSession& session, const std::string& label);

// "NAME=value" entries (a fake service's environment) as the map a session
// starts with.
std::map<std::string, std::string> environment_map(const std::vector<std::string>& entries);

// Calls a command from a window's page through the command bridge and
// answers [HTTP status, answer], once the page takes scripts. The page must
// be of the application's own origin and allow a raw fetch of the bridge.
Json call_command(DesktopSession& session, const std::string& window, const std::string& command,
                  const std::string& body = "{}");

// Waits for the main window's page, turns the launcher on and opens it on a
// page of its own, from which the launcher's commands are allowed. False
// (with what went wrong in `failure`) when a step does not happen in time.
bool open_launcher(DesktopSession& session, std::string& failure);

// Shows the launcher's chat page. The launcher opens on the page it was
// asked for and may take that page a moment after it shows, so AI is
// pressed until the chat page stays; false when it does not within 30 s.
bool show_chat_page(DesktopSession& session);

// Whether every button of the shown chat page's composer keeps its label on
// one line (a wrapped label makes its button taller than one line of text).
bool composer_labels_on_one_line(DesktopSession& session, const std::string& window);

// Makes a shell script the desktop's web browser for a program started on
// this home: it runs with the address as "$1".
void install_browser(const std::filesystem::path& home, const std::string& script);

// Tests that keep a signed-in session run a second time under the test
// keyring (with-unlocked-keyring); outside it they skip.
bool under_test_keyring();
// Stores a session cookie where the program looks for its session; false
// (with the tool's complaint in `error`) when the keyring refused it.
bool save_test_session(const std::string& cookie_value, std::string& error);
// The program reaches the test keyring on this process's bus.
void add_test_keyring(std::map<std::string, std::string>& env);

}  // namespace kova_e2e
