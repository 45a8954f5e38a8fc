// Showing the resident launcher, from the trigger to the painted window:
// Kova Desktop's launcher (opened through the same main-thread step a global
// hot key runs, the "launcher" menu entry, and hidden again between
// openings) against a resident, hidden bare GTK + WebKitGTK window shown the
// same way (resident_webview.cpp). Both run at once on one private X server
// with openbox, with the same environment, and their openings alternate, so
// both see the same machine load.
//
// An opening counts as painted at the first frame after which the window
// changes by no more than 200 pixels for a second, and only when that frame
// shows the program's content: it must match the reference frame, the
// settled frame of a first opening whose page had drawn something. A window
// still loading (a spinner turns, rows arrive) is not settled yet.
//
//   kova-launcher-open-bench [--openings N] [--pointer away|over]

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

constexpr std::size_t kSettledPixels = 200;  // pixels that may still change in a settled window
constexpr auto kSettledFor = 1s;
constexpr double kSameContent = 0.9;  // share of pixels equal to the reference (a hovered row differs)
constexpr double kDrawnContent = 0.02;  // share of pixels off the background in a page with content

std::size_t pixels_differing(const kova_e2e::Capture& a, const kova_e2e::Capture& b) {
    if (a.width != b.width || a.height != b.height) return std::size_t(-1);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) differing += a.pixels[i] != b.pixels[i];
    return differing;
}

double share_equal(const kova_e2e::Capture& a, const kova_e2e::Capture& b) {
    if (a.pixels.empty()) return 0;
    const std::size_t differing = pixels_differing(a, b);
    if (differing == std::size_t(-1)) return 0;
    return 1.0 - double(differing) / double(a.pixels.size());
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

struct Settled {
    double ms = -1;  // from the trigger to the first frame of the settled run
    kova_e2e::Capture frame;
};

// Triggers an opening and follows the window until it has settled.
std::optional<Settled> settle(kova_e2e::X11Connection& x11, const std::string& title,
                              const std::function<void()>& trigger, std::chrono::seconds limit) {
    const auto started = Clock::now();
    trigger();
    std::optional<kova_e2e::Capture> anchor;
    Clock::time_point anchor_at;
    while (Clock::now() - started < limit) {
        auto frame = capture_of(x11, title);
        const auto at = Clock::now();
        if (!frame) {
            anchor.reset();
        } else if (!anchor || pixels_differing(*frame, *anchor) > kSettledPixels) {
            anchor = std::move(frame);
            anchor_at = at;
        } else if (at - anchor_at >= kSettledFor) {
            return Settled{std::chrono::duration<double, std::milli>(anchor_at - started).count(), std::move(*anchor)};
        }
        std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
}

void wait_hidden(kova_e2e::X11Connection& x11, const std::string& title) {
    auto until = Clock::now() + 5s;
    while (Clock::now() < until && x11.find_viewable_client(title)) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(150ms);
}

void write_line(int fd, const std::string& line) {
    if (::write(fd, line.data(), line.size()) != ssize_t(line.size())) throw std::runtime_error("write failed");
}

std::string invoke(const std::string& command, const std::string& body) {
    return "const r = await fetch('ipc://localhost/" + command +
           "', {method: 'POST', headers: {'content-type': 'application/json'}, body: '" + body +
           "'}); return r.status;";
}

// One program under test: how to show and hide its window, and what its
// painted content looks like.
struct Subject {
    std::string name;
    std::string title;
    std::function<void()> show;
    std::function<void()> hide;
    kova_e2e::Capture reference;
    std::vector<double> times;

    // The first opening renders the page; its settled frame, once it shows
    // drawn content, is the reference.
    void take_reference(kova_e2e::X11Connection& x11) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            auto settled = settle(x11, title, show, 60s);
            hide();
            if (settled && share_drawn(settled->frame) >= kDrawnContent) {
                reference = std::move(settled->frame);
                std::printf("%s reference frame: %.1f%% drawn\n", name.c_str(), 100 * share_drawn(reference));
                return;
            }
        }
        throw std::runtime_error(name + " never settled on drawn content");
    }

    void open_once(kova_e2e::X11Connection& x11) {
        auto settled = settle(x11, title, show, 15s);
        hide();
        times.push_back(settled && share_equal(settled->frame, reference) >= kSameContent ? settled->ms : -1);
    }
};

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

}  // namespace

int main(int argc, char** argv) {
    int openings = 50;
    bool pointer_over = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--openings") == 0 && i + 1 < argc) openings = std::max(1, std::atoi(argv[++i]));
        if (std::strcmp(argv[i], "--pointer") == 0 && i + 1 < argc) pointer_over = std::strcmp(argv[++i], "over") == 0;
    }
    kova_e2e::X11Display display(1280, 1024);
    kova_e2e::X11Connection x11(display.name());
    // Both windows open centred on the screen: the middle is over them, a
    // corner is away from them.
    display.run({"xdotool", "mousemove", pointer_over ? "640" : "0", pointer_over ? "512" : "0"});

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

    // The floor runs in Kova's own environment (home, folders, compositing setting).
    auto bare_child = kova_e2e::spawn({KOVA_RESIDENT_WEBVIEW}, session.env(), true);
    char ready[16] = {};
    if (::read(bare_child.out, ready, sizeof ready - 1) <= 0) throw std::runtime_error("the bare window did not start");

    Subject bare{"bare GTK + WebKitGTK", "Resident WebKitGTK",
                 [&] { write_line(bare_child.in, "show\n"); },
                 [&] {
                     write_line(bare_child.in, "hide\n");
                     wait_hidden(x11, "Resident WebKitGTK");
                 },
                 {}, {}};
    Subject kova{"Kova launcher", "Kova Launcher",
                 [&] { session.request({{"op", "menu"}, {"window", "main"}, {"item", "launcher"}}); },
                 [&] {
                     session.eval("main", invoke("utility_hide", "{}"));
                     wait_hidden(x11, "Kova Launcher");
                 },
                 {}, {}};
    bare.take_reference(x11);
    kova.take_reference(x11);
    for (int i = 0; i < openings; ++i) {
        // Which goes first alternates too.
        Subject& first = i % 2 ? kova : bare;
        Subject& second = i % 2 ? bare : kova;
        first.open_once(x11);
        second.open_once(x11);
    }
    kova_e2e::terminate_group(bare_child);
    kova_e2e::stop(bare_child);

    auto b = summarise(bare.times), k = summarise(kova.times);
    std::printf("showing a resident window, %d alternating openings, pointer %s: bare GTK + WebKitGTK median %.1f ms, "
                "p95 %.1f ms (%d not painted); Kova launcher median %.1f ms, p95 %.1f ms (%d not painted); "
                "median ratio %.2f\n",
                openings, pointer_over ? "over the window" : "away", b.median, b.p95, b.failed, k.median, k.p95,
                k.failed, b.median > 0 ? k.median / b.median : 0.0);
    return b.median > 0 && k.median > 0 ? 0 : 1;
}
