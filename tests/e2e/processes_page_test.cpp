// The launcher's Kill Process page in the real program: a port search from
// Apps opens it on the test's listening child, the page's dialog quits that
// child, and the whole list of the user's processes shows.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "desktop_session.hpp"
#include "shared_display.hpp"

namespace kova_e2e {
namespace {

// A sleeping child holding a listening loopback socket.
class Listener {
public:
    // The address has port 0, so bind lets the kernel pick a free port and getsockname then reads
    // back which one it was. Two runs on one machine therefore do not collide.
    Listener() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, 1) != 0)
            throw std::runtime_error("cannot listen");
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        // The socket is made without SOCK_CLOEXEC, so the child keeps its copy across exec. After
        // the close that follows, the sleeping child is the one holding the port, and a search for
        // it must find the child and not the test.
        child_ = spawn({"/bin/sleep", "120"}, {}, false);
        ::close(fd);
    }
    ~Listener() {
        // Once ended() has seen the exit, the pid may belong to another process, so no signal is
        // sent to it any more.
        if (child_.pid > 0 && !ended_) {
            ::kill(child_.pid, SIGKILL);
            wait_exit(child_.pid, 5s);
        }
    }
    int port() const { return port_; }
    int pid() const { return child_.pid; }
    // A timeout leaves ended_ false, so the destructor still kills the child when the page failed
    // to do so.
    bool ended(std::chrono::milliseconds limit) {
        ended_ = wait_exit(child_.pid, limit).has_value();
        return ended_;
    }

private:
    int port_ = 0;
    Child child_;
    bool ended_ = false;
};

// Used as the message of failed waits, to show what the launcher held at that moment. An answer
// that is not a string becomes empty text.
std::string body_text(DesktopSession& session) {
    Json text = session.eval("launcher", "return document.body.innerText");
    return text.is_string() ? text.get<std::string>() : "";
}

// The script has to return a real boolean: null, a string or a number compares unequal to true and
// counts as not shown.
bool shows(DesktopSession& session, const std::string& script) { return session.eval("launcher", script) == true; }

// The inner callback runs a frame after the outer one, so the changes made before the call have
// had a frame to be drawn when a screenshot follows.
void settle(DesktopSession& session) {
    session.eval("launcher", "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
}

class ProcessesPageE2E : public SharedDisplayTest {};

TEST_F(ProcessesPageE2E, APortSearchFindsTheListenerAndTheDialogQuitsIt) {
    Listener server;
    const std::string port = std::to_string(server.port());
    TestHome home("processes-page");
    DesktopSession session(*display_, home, {{"NO_AT_BRIDGE", "1"}});
    ASSERT_TRUE(session.wait_until([&] {
        return visible(session, "main") && own_page_loaded(session, "main");
    }, 30s));
    ASSERT_EQ(call_command(session, "main", "utility_update_settings", R"({"input": {"launcherEnabled": true}})")[0], 200);
    ASSERT_EQ(call_command(session, "main", "utility_show_launcher")[0], 200);
    const std::string root_field = "document.querySelector('input[aria-label=\"Search apps, settings and commands\"]')";
    ASSERT_TRUE(session.wait_until([&] { return visible(session, "launcher") && shows(session, "return Boolean(" + root_field + ")"); }, 30s));

    // "port N" on Apps offers the port search; Enter opens the page with it.
    // The launcher may still take its opening page while the first keys
    // arrive: typed again until the field holds the whole search.
    const std::string search = "port " + port;
    // Each try clears the field first, so keys lost in an earlier try cannot leave a half-typed
    // search in front of the new one. The value is compared as a whole, for example "port 40123".
    ASSERT_TRUE(session.wait_until([&] {
        if (shows(session, "return " + root_field + ".value === " + Json(search).dump())) return true;
        session.eval("launcher", root_field + ".focus()");
        display_->run({"xdotool", "key", "ctrl+a", "BackSpace"});
        display_->run({"xdotool", "type", "--delay", "20", search});
        std::this_thread::sleep_for(500ms);
        return shows(session, "return " + root_field + ".value === " + Json(search).dump());
    }, 30s)) << body_text(session);
    // The first option has to be the port search before Return is pressed, as the key acts on what
    // the list offers at that moment.
    ASSERT_TRUE(session.wait_until([&] {
        return shows(session, "return document.querySelector('[role=option] .utility-row-name')?.textContent === 'Find process on port " + port + "'");
    }, 15s)) << body_text(session);
    display_->run({"xdotool", "key", "Return"});
    const std::string rows = "[...document.querySelectorAll('section[aria-label=\"Kill Process\"] button.process-row')]";
    // Exactly one row with the child's pid shows that the port was applied as a filter; an
    // unfiltered list would have more rows.
    ASSERT_TRUE(session.wait_until([&] {
        return shows(session, "const r = " + rows + "; return r.length === 1 && r[0].textContent.includes('PID " +
                                  std::to_string(server.pid()) + "')");
    }, 20s)) << body_text(session);
    EXPECT_TRUE(shows(session, "return " + rows + "[0].textContent.startsWith('sleep')"));
    settle(session);
    session.screenshot("launcher", "launcher-processes-port");

    // The dialog, with the port, and the quit through it.
    session.eval("launcher", rows + "[0].click()");
    ASSERT_TRUE(session.wait_until([&] {
        return shows(session, "return document.querySelector('[role=dialog]')?.textContent.includes('Listening on port " + port + "') ?? false");
    }, 10s));
    settle(session);
    session.screenshot("launcher", "launcher-processes-quit");
    session.eval("launcher", "[...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent === 'Quit process').click()");
    ASSERT_TRUE(session.wait_until([&] {
        return shows(session, "return document.querySelector('[role=status]')?.textContent === 'Quit requested for sleep (PID " +
                                  std::to_string(server.pid()) + ").'");
    }, 15s)) << body_text(session);
    // The status line says that the quit was requested; this checks that the process is really
    // gone.
    EXPECT_TRUE(server.ended(10s));

    // All of the user's processes, heaviest first.
    session.eval("launcher", "document.querySelector('input[aria-label=\"Find a process\"]').focus()");
    display_->run({"xdotool", "key", "ctrl+a", "BackSpace"});
    // An emptied field lifts the port filter, so more than one row must appear, although the
    // listener itself has ended.
    ASSERT_TRUE(session.wait_until([&] { return shows(session, "return " + rows + ".length > 1"); }, 20s)) << body_text(session);
    settle(session);
    session.screenshot("launcher", "launcher-processes");
}

}  // namespace
}  // namespace kova_e2e
