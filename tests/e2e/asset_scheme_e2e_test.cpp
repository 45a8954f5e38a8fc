// The asset scheme in the real program: files are read off the main thread
// and every request, many at once included, is answered in the page.

#include <gtest/gtest.h>

#include <fstream>

#include "desktop_session.hpp"

namespace kova_e2e {
namespace {

TEST(AssetSchemeE2E, PagesGetTheUsersFilesByTypeAndNeverAsAPage) {
    X11Display display(1024, 768);
    TestHome home("assets");
    DesktopSession session(display, home);
    const auto clipboard = home / "data" / "com.kova.native" / "utilities" / "clipboard";
    ASSERT_TRUE(session.wait_until([&] { return std::filesystem::is_directory(clipboard); }));
    // The start-up's own page first: replaced while it still loads, it could
    // come back over the test's page on a loaded machine.
    ASSERT_TRUE(session.wait_until([&] { return visible(session, "main") && own_page_loaded(session, "main"); }, 30s));

    // A page of the application's origin without the front end's policy,
    // which keeps fetch to the bridge.
    session.request({{"op", "load_html"}, {"window", "main"}, {"html", "<!doctype html><html><body></body></html>"},
                     {"base", "kova://localhost/index.html"}});
    ASSERT_TRUE(session.wait_until([&] { return session.eval("main", "return location.href") == "kova://localhost/index.html" &&
                                                session.eval("main", "return document.getElementById('root')") == nullptr; }));

    const std::string page = "<html><script>document.title='ran'</script></html>";
    const int kFiles = 12;
    for (int i = 0; i < kFiles; ++i) std::ofstream(clipboard / ("page-" + std::to_string(i) + ".png")) << page << i;
    std::ofstream(clipboard / "page.html") << page;

    auto answers = session.eval("main",
                                "const get = async (name) => {"
                                "  try {"
                                "    const r = await fetch('asset://localhost/' + encodeURIComponent(" +
                                    Json(clipboard.string()).dump() +
                                    " + '/' + name));"
                                "    return [r.status, r.headers.get('content-type'), await r.text()];"
                                "  } catch (e) { return ['failed']; }"
                                "};"
                                "const names = [...Array(" + std::to_string(kFiles) + ").keys()].map((i) => `page-${i}.png`);"
                                "return await Promise.all([...names, 'page.html', 'missing.png'].map(get));");
    ASSERT_EQ(answers.size(), static_cast<std::size_t>(kFiles + 2)) << answers.dump();
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(answers[i], Json::array({200, "image/png", page + std::to_string(i)})) << i;
    // Refusals carry no allow-origin header: the page sees a failed load.
    EXPECT_EQ(answers[kFiles], Json::array({"failed"}));
    EXPECT_EQ(answers[kFiles + 1], Json::array({"failed"}));
}

}  // namespace
}  // namespace kova_e2e
