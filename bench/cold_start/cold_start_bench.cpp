// Cold start to a painted main window: Kova Desktop against a bare GTK +
// WebKitGTK window (bare_webview.cpp), alternating in one run on a private
// X server with openbox, so both see the same machine load. A window counts
// as painted once its page area (the bottom 760 rows: the web view of both)
// shows the page's light text. Run by bench/cold_start.sh; not part of CI.
//
//   kova-cold-start-bench [--rounds N]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "e2e/desktop_session.hpp"
#include "e2e/x11_window.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr int kPageRows = 760;
constexpr std::size_t kLightPixels = 400;

bool page_painted(const kova_e2e::Capture& capture) {
    std::size_t light = 0;
    for (int y = std::max(0, capture.height - kPageRows); y < capture.height; ++y)
        for (int x = 0; x < capture.width; ++x) {
            auto p = capture.at(x, y);
            if (((p >> 16) & 0xff) >= 0xd0 && ((p >> 8) & 0xff) >= 0xd0 && (p & 0xff) >= 0xd0) ++light;
        }
    return light >= kLightPixels;
}

// Milliseconds from the start of the program to its painted window, or -1.
double time_to_paint(kova_e2e::X11Display& display, kova_e2e::X11Connection& x11,
                     const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                     const std::string& title) {
    auto started = Clock::now();
    auto child = kova_e2e::spawn(argv, env, false);
    double result = -1;
    auto deadline = started + 60s;
    while (Clock::now() < deadline) {
        if (auto window = x11.find_viewable_client(title)) {
            try {
                if (page_painted(x11.capture(*window))) {
                    result = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
                    break;
                }
            } catch (const std::runtime_error&) {
                // The window went away between the two calls; look again.
            }
        }
        std::this_thread::sleep_for(2ms);
    }
    kova_e2e::terminate_group(child);
    kova_e2e::stop(child);
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    if (values.empty()) return -1;
    auto middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));

    kova_e2e::X11Display display(1280, 1024);
    kova_e2e::X11Connection x11(display.name());
    auto base = std::filesystem::temp_directory_path() / ("kova-cold-start-" + std::to_string(::getpid()));
    std::vector<double> bare, kova;
    for (int round = 0; round < rounds; ++round) {
        // A new user's first start: fresh folders, no keyring, no service.
        // The floor starts in the same environment, a fresh home of its own.
        auto environment = [&](const std::string& who) {
            auto home = base / (who + std::to_string(round));
            std::filesystem::create_directories(home / "runtime");
            std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
            return std::map<std::string, std::string>{{"DISPLAY", display.name()},
                                                      {"HOME", home.string()},
                                                      {"XDG_RUNTIME_DIR", (home / "runtime").string()},
                                                      {"XDG_CONFIG_HOME", (home / "config").string()},
                                                      {"XDG_DATA_HOME", (home / "data").string()},
                                                      {"XDG_CACHE_HOME", (home / "cache").string()},
                                                      {"KOVA_TEST_SERVICE_ORIGIN", "https://127.0.0.1:9"},
                                                      {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
        };
        // Which starts first alternates too.
        auto run_bare = [&] { bare.push_back(time_to_paint(display, x11, {KOVA_BARE_WEBVIEW}, environment("bare"), "Bare WebKitGTK")); };
        auto run_kova = [&] { kova.push_back(time_to_paint(display, x11, {KOVA_DESKTOP}, environment("kova"), "Kova")); };
        if (round % 2) {
            run_kova();
            run_bare();
        } else {
            run_bare();
            run_kova();
        }
        std::printf("round %d: bare %.0f ms, Kova %.0f ms\n", round + 1, bare.back(), kova.back());
        std::fflush(stdout);
    }
    std::filesystem::remove_all(base);
    double bare_median = median(bare), kova_median = median(kova);
    std::printf("cold start to painted window, median of %d: bare GTK + WebKitGTK %.0f ms, Kova Desktop %.0f ms (%.2fx)\n",
                rounds, bare_median, kova_median, bare_median > 0 ? kova_median / bare_median : 0.0);
    return bare_median > 0 && kova_median > 0 ? 0 : 1;
}
