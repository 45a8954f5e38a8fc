// Showing the resident launcher, from the trigger to the painted window:
// Kova Desktop's launcher (opened through the same main-thread step a global
// hot key runs, the "launcher" menu entry, and hidden again between
// openings) against a resident, hidden bare GTK + WebKitGTK window shown the
// same way (resident_webview.cpp). One private X server with openbox for
// both. An opening counts as painted once the window shows the frame it
// showed when it was first rendered. Run by bench/launcher_open.sh; not CI.
//
//   kova-launcher-open-bench [--openings N]

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "e2e/desktop_session.hpp"
#include "e2e/x11_window.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double share_equal(const kova_e2e::Capture& a, const kova_e2e::Capture& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 0;
    std::size_t same = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) same += a.pixels[i] == b.pixels[i];
    return double(same) / double(a.pixels.size());
}

// Share of pixels that differ from the top-left one (the page background).
double share_drawn(const kova_e2e::Capture& c) {
    if (c.pixels.empty()) return 0;
    std::size_t drawn = 0;
    for (auto p : c.pixels) drawn += p != c.pixels.front();
    return double(drawn) / double(c.pixels.size());
}

std::optional<kova_e2e::Capture> capture_of(kova_e2e::X11Connection& x11, const std::string& title) {
    auto window = x11.find_viewable_client(title);
    if (!window) return std::nullopt;
    try {
        return x11.capture(*window);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

// Milliseconds from `trigger` to the window showing `reference`, or -1.
double time_to_paint(kova_e2e::X11Connection& x11, const std::string& title, const kova_e2e::Capture& reference,
                     const std::function<void()>& trigger) {
    auto started = Clock::now();
    trigger();
    while (Clock::now() - started < 10s) {
        if (auto frame = capture_of(x11, title); frame && share_equal(*frame, reference) >= 0.99)
            return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        std::this_thread::sleep_for(1ms);
    }
    return -1;
}

void wait_hidden(kova_e2e::X11Connection& x11, const std::string& title) {
    auto until = Clock::now() + 5s;
    while (Clock::now() < until && x11.find_viewable_client(title)) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(150ms);
}

kova_e2e::Capture settled_frame(kova_e2e::X11Connection& x11, const std::string& title) {
    std::this_thread::sleep_for(1500ms);
    for (int i = 0; i < 100; ++i) {
        if (auto frame = capture_of(x11, title)) return *frame;
        std::this_thread::sleep_for(50ms);
    }
    throw std::runtime_error("no window " + title);
}

struct Summary {
    double median = -1, p95 = -1;
    int failed = 0;
};

Summary summarise(std::vector<double> values) {
    Summary out;
    out.failed = int(std::count(values.begin(), values.end(), -1.0));
    values.erase(std::remove(values.begin(), values.end(), -1.0), values.end());
    if (values.empty()) return out;
    std::sort(values.begin(), values.end());
    out.median = values.size() % 2 ? values[values.size() / 2]
                                   : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
    out.p95 = values[std::min(values.size() - 1, std::size_t(std::ceil(0.95 * double(values.size()))) - 1)];
    return out;
}

void write_line(int fd, const std::string& line) {
    if (::write(fd, line.data(), line.size()) != ssize_t(line.size())) throw std::runtime_error("write failed");
}

std::vector<double> bare_openings(kova_e2e::X11Display& display, kova_e2e::X11Connection& x11, int openings) {
    const std::string title = "Resident WebKitGTK";
    auto child = kova_e2e::spawn({KOVA_RESIDENT_WEBVIEW}, {{"DISPLAY", display.name()}}, true);
    char ready[16] = {};
    if (::read(child.out, ready, sizeof ready - 1) <= 0) throw std::runtime_error("the bare window did not start");
    write_line(child.in, "show\n");
    auto reference = settled_frame(x11, title);
    std::printf("bare reference frame: %.1f%% drawn\n", 100 * share_drawn(reference));
    write_line(child.in, "hide\n");
    wait_hidden(x11, title);
    std::vector<double> times;
    for (int i = 0; i < openings; ++i) {
        times.push_back(time_to_paint(x11, title, reference, [&] { write_line(child.in, "show\n"); }));
        write_line(child.in, "hide\n");
        wait_hidden(x11, title);
    }
    kova_e2e::terminate_group(child);
    kova_e2e::stop(child);
    return times;
}

std::string invoke(const std::string& command, const std::string& body) {
    return "const r = await fetch('ipc://localhost/" + command +
           "', {method: 'POST', headers: {'content-type': 'application/json'}, body: '" + body +
           "'}); return r.status;";
}

std::vector<double> kova_openings(kova_e2e::X11Display& display, kova_e2e::X11Connection& x11, int openings) {
    const std::string title = "Kova Launcher";
    kova_e2e::TestHome home("launcher-open-bench");
    kova_e2e::DesktopSession session(display, home, {{"DBUS_SESSION_BUS_ADDRESS", "disabled:"}});
    if (!session.wait_until([&] { return kova_e2e::visible(session, "main"); }, 30s))
        throw std::runtime_error("the main window did not show");
    // The front end's own page forbids a raw fetch of the bridge; a bare page
    // of the application's origin may use it.
    session.request({{"op", "load_html"},
                     {"window", "main"},
                     {"html", "<!doctype html><html><body><script>window.loaded = true;</script></body></html>"},
                     {"base", "kova://localhost/index.html"}});
    if (!session.wait_until([&] { return session.eval("main", "return window.loaded === true") == true; }, 30s))
        throw std::runtime_error("the bridge page did not load");
    session.eval("main", invoke("utility_update_settings", R"({"input": {"launcherEnabled": true}})"));
    auto open = [&] { session.request({{"op", "menu"}, {"window", "main"}, {"item", "launcher"}}); };
    auto hide = [&] {
        session.eval("main", invoke("utility_hide", "{}"));
        wait_hidden(x11, title);
    };
    // The first opening creates the window and renders its page.
    open();
    auto reference = settled_frame(x11, title);
    std::printf("Kova reference frame: %.1f%% drawn\n", 100 * share_drawn(reference));
    hide();
    std::vector<double> times;
    for (int i = 0; i < openings; ++i) {
        times.push_back(time_to_paint(x11, title, reference, open));
        hide();
    }
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    int openings = 50;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--openings") == 0 && i + 1 < argc) openings = std::max(1, std::atoi(argv[++i]));
    kova_e2e::X11Display display(1280, 1024);
    kova_e2e::X11Connection x11(display.name());
    auto bare = summarise(bare_openings(display, x11, openings));
    auto kova = summarise(kova_openings(display, x11, openings));
    std::printf("showing a resident window, %d openings: bare GTK + WebKitGTK median %.1f ms, p95 %.1f ms (%d not painted);"
                " Kova launcher median %.1f ms, p95 %.1f ms (%d not painted)\n",
                openings, bare.median, bare.p95, bare.failed, kova.median, kova.p95, kova.failed);
    return bare.median > 0 && kova.median > 0 ? 0 : 1;
}
