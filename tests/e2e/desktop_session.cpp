/*
 * Starts an X server, a window manager and the desktop program as child processes, and drives that
 * program with JSON messages, one per line, over its standard input and output. Requests carry a
 * rising id and block until the line with the same id comes back; scripts, window lists and
 * screenshots all go through that one path. The helpers further down poll pages with wait_until,
 * which treats a failed script as "not yet". Every child leads its own process group, so a whole
 * group can be ended at once. The display has to outlive the sessions that hold a reference to it.
 */
#include "desktop_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kova_e2e {

// Forks and runs `argv` with `env` laid over the inherited environment. `extra_fd` becomes
// descriptor 3 and `err_fd` descriptor 2 in the child; a negative value leaves that descriptor as
// inherited. A program that cannot be executed does not throw here: it shows up later as exit
// status 127.
Child spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, bool pipes,
            int extra_fd, int err_fd) {
    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1};
    // Close-on-exec keeps these ends out of children started later. One of them holding a write
    // end would keep a reader from ever seeing the end of input. The copies dup2 makes on 0 and 1
    // do not carry the flag and survive the exec.
    if (pipes && (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0))
        throw std::runtime_error("pipe failed");
    int pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::setpgid(0, 0);
        // Nothing outlives the test that started it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (pipes) {
            ::dup2(in_pipe[0], 0);
            ::dup2(out_pipe[1], 1);
        } else {
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
        }
        if (extra_fd >= 0) ::dup2(extra_fd, 3);
        if (err_fd >= 0) ::dup2(err_fd, 2);
        // Set before execvp, which searches the PATH of the environment as it is by then.
        for (const auto& [key, value] : env) ::setenv(key.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    Child child;
    child.pid = pid;
    if (pipes) {
        ::close(in_pipe[0]);
        ::close(out_pipe[1]);
        child.in = in_pipe[1];
        child.out = out_pipe[0];
    }
    return child;
}

// Polls every 20 ms until the child ends and reaps it. A normal end gives the exit code, a signal
// 128 plus its number, so SIGKILL (9) gives 137. Empty means that the time ran out or that waitpid
// failed, for instance because the child was already reaped.
std::optional<int> wait_exit(int pid, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        int status = 0;
        int done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0) return std::nullopt;
        // Tested after waitpid, so even a limit of zero looks at the child once.
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(20ms);
    }
}

// Where a program that should have ended is stuck, when a debugger is
// installed: the failure then says which thread held it up.
void print_stacks(int pid) {
    if (pid <= 1 || ::access("/usr/bin/gdb", X_OK) != 0) return;
    std::fprintf(stderr, "--- threads of the program that did not end ---\n");
    // The shell replaces itself with gdb, so the pid waited for is gdb's own. Output goes to
    // standard error because spawn without pipes sends standard output to /dev/null.
    auto gdb = spawn({"sh", "-c", "exec gdb -p " + std::to_string(pid) + " -batch -nx -ex 'thread apply all bt 25' 1>&2"},
                     {}, false, -1, STDERR_FILENO);
    wait_exit(gdb.pid, 60s);
}

// Only asks the group to end and does not wait; stop has to follow to reap the child.
void terminate_group(const Child& child) {
    // Only the group this test started (each child leads its own group).
    if (child.pid > 1) ::kill(-child.pid, SIGTERM);
}

// Closes the child's input, gives it 3 seconds to end, then kills its group. It sends no SIGTERM
// itself, so a program that does not end at the end of its input needs terminate_group first.
// Fields are set to -1 as they are released, which makes a second call do nothing.
void stop(Child& child) {
    if (child.in >= 0) ::close(child.in), child.in = -1;
    if (child.pid > 1) {
        if (!wait_exit(child.pid, 3s)) {
            ::kill(-child.pid, SIGKILL);
            wait_exit(child.pid, 3s);
        }
        child.pid = -1;
    }
    if (child.out >= 0) ::close(child.out), child.out = -1;
}

X11Display::X11Display(int width, int height) {
    // A program that ended while the test still writes to it must fail that
    // test with what it saw, not end the whole test process.
    ::signal(SIGPIPE, SIG_IGN);
    // A plain pipe, without close-on-exec: should the write end already be descriptor 3, dup2 onto
    // itself changes nothing, and the flag would close it when Xvfb starts.
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    // An X server resets itself whenever its last client leaves, and a
    // client that connects during the reset is turned away. The probes
    // below come and go while the window manager is still connecting, so
    // without -noreset the window manager sometimes cannot open the display
    // and ends at start; later clients (the tests' own windows) could be
    // turned away the same way.
    xvfb_ = spawn({"Xvfb", "-displayfd", "3", "-noreset", "-screen", "0",
                   std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"},
                  {}, false, fds[1]);
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Xvfb writes the number of the display it chose and a newline once it accepts clients. Read
    // byte by byte, "99" and a newline become ":99". Silence for 10 seconds or a closed pipe ends
    // the loop too, and an empty number then means failure.
    while (::poll(&p, 1, 10000) == 1) {
        char c;
        if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    ::close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    name_ = ":" + number;
    // Should the window manager still end at start, it is started again, up
    // to three times.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        wm_ = spawn({"openbox", "--sm-disable"}, {{"DISPLAY", name_}}, false);
        // The window manager is ready once it owns the WM selection.
        for (int i = 0; i < 250; ++i) {
            // Up to 250 probes with 20 ms between them give each attempt at least 5 seconds.
            if (run({"sh", "-c", "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"}) == 0) return;
            int status = 0;
            if (::waitpid(wm_.pid, &status, WNOHANG) == wm_.pid) {
                std::fprintf(stderr, "the window manager of %s ended at start (status %d, attempt %d)\n", name_.c_str(),
                             status, attempt);
                // This waitpid has reaped the process, so its pid may be reused and must not be
                // signalled or waited for again.
                wm_.pid = -1;
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        // A pid still set means the window manager runs but never became ready. A second one
        // beside it would not help, so only one that ended is started again.
        if (wm_.pid > 0) break;
    }
    // Tests that need the window manager (focus, the client list) then fail;
    // say why, so that the failure is not taken for the program's.
    std::fprintf(stderr, "the window manager of %s is not ready\n", name_.c_str());
}

// The window manager goes first, while the server it is connected to still runs.
X11Display::~X11Display() {
    terminate_group(wm_);
    stop(wm_);
    terminate_group(xvfb_);
    stop(xvfb_);
}

// Returns the program's exit code, 128 plus the signal that ended it, or -1 when it was still
// running after 10 seconds and its group was killed. Its standard output is discarded.
int X11Display::run(const std::vector<std::string>& argv) {
    Child child = spawn(argv, {{"DISPLAY", name_}}, false);
    auto status = wait_exit(child.pid, 10s);
    if (!status && child.pid > 1) {
        ::kill(-child.pid, SIGKILL);
        wait_exit(child.pid, 1s);
    }
    return status.value_or(-1);
}

std::filesystem::path artifacts_dir() {
    auto dir = std::filesystem::path(KOVA_BINARY_DIR) / "e2e-artifacts";
    std::filesystem::create_directories(dir);
    return dir;
}

DesktopSession::DesktopSession(X11Display& display, const std::filesystem::path& home,
                               std::map<std::string, std::string> extra_env, const std::filesystem::path& stderr_file)
    : display_(display) {
    std::filesystem::create_directories(home / "runtime");
    // The XDG base directory rules demand a runtime folder that only its owner can access.
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    env_ = {{"DISPLAY", display.name()},
            {"HOME", home.string()},
            {"XDG_RUNTIME_DIR", (home / "runtime").string()},
            {"XDG_CONFIG_HOME", (home / "config").string()},
            {"XDG_DATA_HOME", (home / "data").string()},
            {"XDG_CACHE_HOME", (home / "cache").string()},
            {"KOVA_TEST_DRIVER", "1"},
            // Nothing answers here: the launch start-up finds no service.
            {"KOVA_TEST_SERVICE_ORIGIN", "https://127.0.0.1:9"},
            {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}};
    // Applied last, so a caller can replace any of the defaults above.
    for (auto& [k, v] : extra_env) env_[k] = v;
    int err_fd = -1;
    // Appending lets several sessions share one file. Without a file the program keeps the test's
    // own standard error.
    if (!stderr_file.empty()) err_fd = ::open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    program_ = spawn({KOVA_DESKTOP}, env_, true, -1, err_fd);
    if (err_fd >= 0) ::close(err_fd);
}

DesktopSession::~DesktopSession() {
    terminate_group(program_);
    stop(program_);
}

// After an end the pid is cleared, so the destructor signals nothing. After a timeout the stacks
// are printed and the pid stays, leaving the destructor to end the program.
std::optional<int> DesktopSession::wait_exit(std::chrono::milliseconds limit) {
    auto status = kova_e2e::wait_exit(program_.pid, limit);
    if (status)
        program_.pid = -1;
    else
        print_stacks(program_.pid);
    return status;
}

// Returns one line without its newline. Whatever was read beyond it stays in buffer_ for the next
// call, and so does an unfinished line when the time runs out.
std::string DesktopSession::read_line(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        auto newline = buffer_.find('\n');
        if (newline != std::string::npos) {
            std::string line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw std::runtime_error("the program did not answer in time");
        pollfd p{program_.out, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the deadline decides.
        if (::poll(&p, 1, static_cast<int>(left.count())) != 1) continue;
        char chunk[4096];
        auto n = ::read(program_.out, chunk, sizeof chunk);
        // The output was closed, which is taken as the program's end. The message says -1 when no
        // exit status could be had within 2 seconds.
        if (n <= 0) {
            auto status = kova_e2e::wait_exit(program_.pid, 2s);
            program_.pid = -1;
            throw std::runtime_error("the program ended with status " + std::to_string(status.value_or(-1)));
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

// The limit covers the whole exchange, not each line read.
Json DesktopSession::request(Json message, std::chrono::milliseconds limit) {
    int id = next_id_++;
    message["id"] = id;
    std::string line = message.dump() + "\n";
    // X11Display ignores SIGPIPE, so writing to a program that has ended returns -1 and becomes
    // this exception.
    if (::write(program_.in, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        throw std::runtime_error("cannot write to the program");
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        std::string text;
        try {
            text = read_line(left);
        } catch (const std::runtime_error& e) {
            // Say which request went unanswered: that is what a failure report needs.
            throw std::runtime_error(std::string(e.what()) + ": " + message.dump());
        }
        auto reply = Json::parse(text, nullptr, false);
        // Skips lines that are not JSON and late replies to earlier requests that timed out. If
        // request 4 gave up, its answer may arrive while request 5 waits, and must not be taken
        // for it.
        if (reply.is_discarded() || reply.value("id", -1) != id) continue;
        return reply;
    }
}

Json DesktopSession::eval(const std::string& window, const std::string& script) {
    auto reply = request({{"op", "eval"}, {"window", window}, {"script", script}});
    // Thrown as a runtime_error, the type wait_until counts as "not yet".
    if (reply.contains("error")) throw std::runtime_error("script failed: " + reply["error"].dump());
    return reply["ok"];
}

Json DesktopSession::windows() { return request({{"op", "windows"}})["ok"]; }

std::optional<Json> DesktopSession::window(const std::string& label) {
    for (const auto& w : windows())
        if (w["label"] == label) return w;
    return std::nullopt;
}

bool DesktopSession::wait_until(const std::function<bool()>& check, std::chrono::milliseconds limit) {
    // A script that a page load overtook fails; that poll counts as "not yet".
    auto holds = [&] {
        try {
            return check();
        } catch (const std::runtime_error&) {
            return false;
        }
    };
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (holds()) return true;
        std::this_thread::sleep_for(25ms);
    }
    // One last try outside the guard: an exception now reaches the caller with its cause instead
    // of turning into a bare false.
    return check();
}

void DesktopSession::screenshot(const std::string& window, const std::string& name) {
    request({{"op", "screenshot"}, {"window", window}, {"path", (artifacts_dir() / (name + ".png")).string()}});
}

// The process id keeps test processes running at the same time apart. An earlier process may have
// had the same id, so leftovers are removed first.
TestHome::TestHome(const std::string& name)
    : path_(std::filesystem::temp_directory_path() / ("kova-e2e-" + name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TestHome::~TestHome() {
    // The overload with an error code is used because an exception leaving a destructor would end
    // the test process.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// A window that does not exist counts as not visible.
bool visible(DesktopSession& session, const std::string& label) {
    auto w = session.window(label);
    return w && (*w)["visible"].get<bool>();
}

bool own_page_loaded(DesktopSession& session, const std::string& label) {
    return session.eval(label,
                        "return location.href.startsWith('kova://localhost/') && document.readyState === 'complete'") ==
           true;
}

std::map<std::string, std::string> environment_map(const std::vector<std::string>& entries) {
    std::map<std::string, std::string> out;
    for (const auto& entry : entries) {
        // Splits at the first '=' only: "A=b=c" gives A the value "b=c". An entry without '='
        // becomes a name with an empty value, and a later duplicate wins.
        auto eq = entry.find('=');
        out[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
    }
    return out;
}

// Calls a command from inside the page and returns an array of HTTP status and decoded answer.
// `body` is JSON text; dumping it once more turns it into a quoted script literal, so fetch sends
// exactly that text.
Json call_command(DesktopSession& session, const std::string& window, const std::string& command,
                  const std::string& body) {
    const std::string script = "const r = await fetch('ipc://localhost/" + command +
                               "', {method: 'POST', headers: {'content-type': 'application/json'}, body: " +
                               Json(body).dump() + "}); return [r.status, await r.json()];";
    // A call that a page load overtook fails before it reaches the program
    // and is made again.
    Json answer;
    session.wait_until([&] {
        answer = session.eval(window, script);
        return true;
    });
    return answer;
}

// A label counts as one line while the button's height without padding stays below two lines of
// 1.2 times the font size. At 14px the bound is 33.6px: one line of about 17px passes, two lines
// do not. Without a visible chat page or buttons the answer is false.
bool composer_labels_on_one_line(DesktopSession& session, const std::string& window) {
    return session.eval(window, R"(
        const page = document.querySelector('.chat-page:not([hidden])');
        const buttons = page ? [...page.querySelectorAll('.chat-composer-actions button, .chat-composer-buttons button')] : [];
        return buttons.length > 0 && buttons.every((b) => {
            const style = getComputedStyle(b);
            const inner = b.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
            return inner < 2 * parseFloat(style.fontSize) * 1.2;
        });)") == true;
}

// Each step needs the one before: commands are sent from the main window's page, and the launcher
// is enabled before it is shown. `failure` is written only when the result is false.
bool open_launcher(DesktopSession& session, std::string& failure) {
    if (!session.wait_until([&] {
            return visible(session, "main") && own_page_loaded(session, "main");
        }, 30s)) {
        failure = "the main window's page did not load";
        return false;
    }
    auto on = call_command(session, "main", "utility_update_settings", R"({"input": {"launcherEnabled": true}})");
    if (on[0] != 200) {
        failure = "the launcher could not be turned on: " + on.dump();
        return false;
    }
    auto shown = call_command(session, "main", "utility_show_launcher");
    if (shown[0] != 200) {
        failure = "the launcher did not open: " + shown.dump();
        return false;
    }
    if (!session.wait_until([&] { return own_page_loaded(session, "launcher"); }, 20s)) {
        failure = "the launcher's page did not load";
        return false;
    }
    return true;
}

// Clicks the AI button until the chat page shows, and accepts it only after three polls in a row,
// about 300 ms apart. Seen, seen, gone, seen, seen, seen counts 1, 2, 0, 1, 2, 3, so a page that
// is replaced in between does not pass.
bool show_chat_page(DesktopSession& session) {
    int steady = 0;
    return session.wait_until([&] {
        bool chat = session.eval("launcher", R"(
            if (document.querySelector('.chat-page:not([hidden])')) return true;
            document.querySelector('button[aria-label="AI"]')?.click();
            return false;)") == true;
        steady = chat ? steady + 1 : 0;
        if (steady < 3) std::this_thread::sleep_for(300ms);
        return steady >= 3;
    }, 30s);
}

// Makes a shell script the default handler for web links. The folders match the XDG_DATA_HOME and
// XDG_CONFIG_HOME that DesktopSession sets for the same `home`, and the script receives the opened
// address as its first argument through %u.
void install_browser(const std::filesystem::path& home, const std::string& script) {
    auto applications = home / "data" / "applications";
    std::filesystem::create_directories(applications);
    auto program = home / "test-browser";
    std::ofstream(program) << "#!/bin/sh\n" << script << "\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    std::ofstream(applications / "kova-test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test browser\nNoDisplay=true\nExec=" << program.string()
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
    std::filesystem::create_directories(home / "config");
    std::ofstream(home / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=kova-test-browser.desktop\nx-scheme-handler/https=kova-test-browser.desktop\n";
}

bool under_test_keyring() {
    const char* flag = std::getenv("KOVA_E2E_KEYRING");
    return flag && std::string(flag) == "1";
}

// Stores the session cookie with secret-tool, which reads the secret from its input up to the end;
// closing the pipe is what lets it finish. `error` is filled in on success too, so the return
// value decides.
bool save_test_session(const std::string& cookie_value, std::string& error) {
    Child tool = spawn({"secret-tool", "store", "--label=Kova session", "service", "com.kova.native", "account", "utility-session"},
                       {}, true);
    const std::string secret = "__Host-kova_session=" + cookie_value;
    (void)!::write(tool.in, secret.data(), secret.size());
    ::close(tool.in);
    tool.in = -1;
    const auto status = wait_exit(tool.pid, 20s);
    // Already reaped by wait_exit, so stop must only close the output.
    if (status) tool.pid = -1;
    stop(tool);  // its output closed; ended if it hangs
    error = status ? "secret-tool ended with status " + std::to_string(*status) : "secret-tool did not end";
    return status == 0;
}

// Variables that are not set in this process add no entry; those that are replace one already in
// `env`.
void add_test_keyring(std::map<std::string, std::string>& env) {
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "GNOME_KEYRING_CONTROL"})
        if (const char* value = std::getenv(name)) env[name] = value;
}

}  // namespace kova_e2e
