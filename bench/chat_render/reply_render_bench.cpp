// A 20,000-character reply streamed delta by delta into a page of the real
// program's web view (WebKitGTK), timed per delta: the reply component's
// split, Markdown, sanitizer and DOM update for each delta, and the layout
// of the new text. Runs on its own Xvfb; not part of CI.
//
//   kova-reply-render-bench

#include <cstdio>
#include <fstream>
#include <sstream>

#include "e2e/desktop_session.hpp"

int main() {
    using namespace kova_e2e;
    std::ifstream file(KOVA_REPLY_BENCH_SCRIPT);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", KOVA_REPLY_BENCH_SCRIPT);
        return 1;
    }
    std::stringstream script;
    script << file.rdbuf();
    X11Display display(1280, 1024);
    TestHome home("reply-render-bench");
    DesktopSession session(display, home);
    if (!session.wait_until([&] { return visible(session, "main") && session.eval("main", "return document.readyState") == "complete"; },
                            60s)) {
        std::fprintf(stderr, "the main window did not load\n");
        return 1;
    }
    // The driver answers a script within seconds: the run starts, then its result is polled.
    Json started = session.request({{"op", "eval"}, {"window", "main"}, {"script", script.str() + "\nKovaReplyBench.start(); return true;"}}, 60s);
    if (!started.contains("ok")) {
        std::fprintf(stderr, "%s\n", started.dump().c_str());
        return 1;
    }
    Json result;
    if (!session.wait_until([&] {
            result = session.eval("main", "return window.__replyBench ?? null");
            return !result.is_null();
        }, 600s)) {
        std::fprintf(stderr, "the run did not finish\n");
        return 1;
    }
    std::printf("%s\n", result.dump(2).c_str());
    return 0;
}
