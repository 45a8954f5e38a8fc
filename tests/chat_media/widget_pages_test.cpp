// Widget pages: the policy's content-security policy, the registry's limits
// and the once-only serving of a page to the window that registered it.

#include <gtest/gtest.h>

#include <set>

#include "core/base64.hpp"
#include "utility/widget/widget_pages.hpp"
#include "utility/widget/widget_policy.hpp"

namespace kova_desktop::utility::widget {
namespace {

using namespace std::chrono_literals;

// Sets the trailing flag to false, so the page counts as inline HTML; a test that wants an embed
// sets external afterwards. The creation time is passed in, so tests move the clock by arithmetic
// and never sleep.
PendingWidgetPage page(std::string content, Clock::time_point created, std::string owner = "chat") {
    return {std::move(owner), std::move(content), "default-src 'none'", created, false};
}

// Compares the whole header byte for byte. The list of extra origins is appended after a space
// even when it is empty, which is why the default text has a space before some semicolons, as in
// 'unsafe-inline' ; here.
TEST(WidgetPolicy, ContentSecurityPolicyFromThePolicy) {
    EXPECT_EQ(*widget_csp({}),
              "default-src 'none'; script-src 'unsafe-inline' ; style-src 'unsafe-inline' ; img-src data: blob: ; "
              "font-src data: ; connect-src 'none'; frame-src about:; worker-src 'none'; object-src 'none'; "
              "base-uri 'none'; form-action 'none'; sandbox allow-scripts");
    WidgetPolicy policy;
    policy.resources = {"https://cdn.example.com/lib/x.js", "https://CDN.example.com:8443/a", "https://cdn.example.com/"};
    // Connections feed only connect-src and the embed only frame-src, replacing their defaults of
    // 'none' and about:.
    policy.connections = {"https://api.example.com/v1"};
    policy.embed = "https://maps.example.org/embed?q=1";
    EXPECT_EQ(*widget_csp(policy),
              "default-src 'none'; script-src 'unsafe-inline' https://cdn.example.com https://cdn.example.com:8443 "
              "https://cdn.example.com; style-src 'unsafe-inline' https://cdn.example.com https://cdn.example.com:8443 "
              "https://cdn.example.com; img-src data: blob: https://cdn.example.com https://cdn.example.com:8443 "
              "https://cdn.example.com; font-src data: https://cdn.example.com https://cdn.example.com:8443 "
              "https://cdn.example.com; connect-src https://api.example.com; frame-src https://maps.example.org; "
              "worker-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'; sandbox allow-scripts");
}

TEST(WidgetPolicy, DomainRules) {
    // A null sentence marks an address that must be accepted. Text that does not parse gets its
    // own message, while a parsed address that breaks a rule, including one 3,020 characters long,
    // gets the HTTPS sentence.
    struct Case {
        std::string address;
        const char* sentence;
    } cases[] = {
        {"http://example.com", "Widget domains must use HTTPS"},
        {"https://user@example.com", "Widget domains must use HTTPS"},
        {"https://bad_host.example.com", "Widget domains must use HTTPS"},
        {"https://example.com/" + std::string(3'000, 'a'), "Widget domains must use HTTPS"},
        {"not a url", "Invalid widget URL"},
        {"https://example.com:443/x", nullptr},
        {"https://[::1]:8443/", nullptr},
    };
    for (const auto& c : cases) {
        auto origin = widget_domain_origin(c.address);
        if (c.sentence)
            EXPECT_EQ(origin.error().message, c.sentence) << c.address;
        else
            EXPECT_TRUE(origin) << c.address;
    }
    // Port 443 is the default for https, so it is dropped from the origin, unlike 8443 above.
    EXPECT_EQ(*widget_domain_origin("https://example.com:443/x"), "https://example.com");

    // The limit of eight counts entries, not distinct hosts: nine copies of one address are
    // refused.
    std::vector<std::string> eight(8, "https://a.example"), nine(9, "https://a.example");
    EXPECT_TRUE(check_widget_domains(eight));
    EXPECT_EQ(check_widget_domains(nine).error().message, "Too many requested widget domains");
    // widget_csp applies the same checks to the policy's lists and its embed, and passes their
    // messages on unchanged.
    WidgetPolicy too_many;
    too_many.connections = nine;
    EXPECT_EQ(widget_csp(too_many).error().message, "Too many requested widget domains");
    WidgetPolicy plain_embed;
    plain_embed.embed = "http://example.com";
    EXPECT_EQ(widget_csp(plain_embed).error().message, "Widget domains must use HTTPS");
}

TEST(WidgetPages, ServedOnceToItsOwnerWithinThirtySeconds) {
    WidgetPages pages;
    const auto t0 = Clock::now();
    auto id = pages.add(page("<p>hi</p>", t0));
    ASSERT_TRUE(id);
    EXPECT_EQ(id->size(), 32u);
    const std::string path = "/" + *id;

    // Each row changes one thing in a request that would otherwise succeed. The rows run before
    // the real load, so a refusal that used up the page would show as a failure below.
    struct Refusal {
        const char* what;
        WidgetPageRequest request;
        Clock::time_point when;
    } refusals[] = {
        {"another window", {"GET", "localhost", path, "launcher"}, t0},
        {"a POST", {"POST", "localhost", path, "chat"}, t0},
        {"another host", {"GET", "127.0.0.1", path, "chat"}, t0},
        {"after 30 seconds", {"GET", "localhost", path, "chat"}, t0 + 30s},
        {"an unknown id", {"GET", "localhost", "/0123", "chat"}, t0},
    };
    for (const auto& r : refusals) {
        auto answer = build_widget_page(pages, r.request, r.when);
        EXPECT_EQ(answer.status, 404) << r.what;
        EXPECT_TRUE(answer.body.empty()) << r.what;
        EXPECT_TRUE(answer.headers.empty()) << r.what;
    }
    // Even the request made at t0 + 30s leaves the page in place, so it can still be served at t0
    // + 29s.
    EXPECT_EQ(pages.pending(), 1u);

    // Several leading slashes still name the page.
    auto served = build_widget_page(pages, {"GET", "localhost", "///" + *id, "chat"}, t0 + 29s);
    // The window is half open: 29 seconds after creation still works, while exactly 30 was refused
    // above.
    ASSERT_EQ(served.status, 200);
    ASSERT_EQ(served.headers.size(), 7u);
    EXPECT_EQ(served.headers[0], (std::pair<std::string, std::string>{"Content-Type", "text/html; charset=utf-8"}));
    // This is the policy string stored with the page by page(), sent on as it was registered.
    EXPECT_EQ(served.headers[1].second, "default-src 'none'");
    EXPECT_EQ(served.headers[6].first, "Permissions-Policy");
    // The HTML travels as base64 inside the shell's script, and the external flag is written in as
    // a literal true or false.
    EXPECT_NE(served.body.find("atob('" + encode_base64("<p>hi</p>") + "')"), std::string::npos);
    EXPECT_NE(served.body.find("if (false) frame.src=source;"), std::string::npos);
    // The time is well inside the window, so only the earlier serving can explain this 404.
    EXPECT_EQ(build_widget_page(pages, {"GET", "localhost", path, "chat"}, t0).status, 404);
    EXPECT_EQ(pages.pending(), 0u);
}

// The size check pins the fixed text: 1,286 bytes less 22 for the two markers plus 5 for "false"
// is 1,269, so any edit that changes the shell's length must change the number too.
TEST(WidgetPages, ShellIsFixedAndCarriesAnEmbedAsAnAddress) {
    const std::string shell = widget_shell("https://maps.example.org/x", true);
    EXPECT_NE(shell.find("if (true) frame.src=source;"), std::string::npos);
    EXPECT_NE(shell.find("frame.sandbox='allow-scripts';"), std::string::npos);
    // 1,286 bytes of fixed text, less the two markers, plus "false".
    EXPECT_EQ(widget_shell("", false).size(), 1'286u - std::string_view("__SOURCE____EXTERNAL__").size() + 5);
}

TEST(WidgetPages, AServedEmbedAdmitsOneLoadOfItsAddressInItsWindow) {
    const auto t0 = Clock::now();
    WidgetPages pages;
    // Registers an external page and serves it at once, because serving is what opens the
    // admission. The request comes from "chat", so another owner would make the status check fail.
    auto embed = [&](std::string address, std::string owner = "chat") {
        PendingWidgetPage outside = page(std::move(address), t0, std::move(owner));
        outside.external = true;
        auto id = pages.add(std::move(outside));
        EXPECT_EQ(build_widget_page(pages, {"GET", "localhost", "/" + *id, "chat"}, t0).status, 200);
    };

    // Nothing is admitted before the shell is served, nor for inline HTML.
    EXPECT_FALSE(pages.admit_embed("chat", "https://maps.example.org/e?a=1&b=2", t0));
    // The content looks like an address, but the page is not marked external, so serving it admits
    // nothing.
    auto inline_page = pages.add(page("https://maps.example.org/inline", t0));
    ASSERT_EQ(build_widget_page(pages, {"GET", "localhost", "/" + *inline_page, "chat"}, t0).status, 200);
    EXPECT_FALSE(pages.admit_embed("chat", "https://maps.example.org/inline", t0));

    // Registered with capitals and an explicit :443, yet matched below against the lower-case form
    // without a port.
    embed("https://Maps.Example.org:443/e?a=1&b=2");
    // These three refusals must leave the admission unused, or the load at t0 + 29s would fail.
    EXPECT_FALSE(pages.admit_embed("launcher", "https://maps.example.org/e?a=1&b=2", t0)) << "another window";
    EXPECT_FALSE(pages.admit_embed("chat", "https://maps.example.org/e?a=1", t0)) << "another address";
    EXPECT_FALSE(pages.admit_embed("chat", "https://maps.example.org/e?a=1&b=2", t0 + 30s)) << "too late";
    // The engine writes the address in its normal form; one load, once.
    EXPECT_TRUE(pages.admit_embed("chat", "https://maps.example.org/e?a=1&b=2", t0 + 29s));
    EXPECT_FALSE(pages.admit_embed("chat", "https://maps.example.org/e?a=1&b=2", t0 + 29s));

    // An address without a path is matched with the slash that its normal form adds.
    embed("https://video.example.net");
    EXPECT_TRUE(pages.admit_embed("chat", "https://video.example.net/", t0));
}

TEST(WidgetPages, CountAndSizeLimits) {
    const auto t0 = Clock::now();
    WidgetPages pages;
    // 47 pages at t0 and one at t0 + 1s reach the limit of 48. At t0 + 2s none has expired, so the
    // next is refused.
    for (int i = 0; i < 47; ++i) ASSERT_TRUE(pages.add(page("x", t0)));
    EXPECT_TRUE(pages.add(page("x", t0 + 1s)));  // the 48th
    auto refused = pages.add(page("x", t0 + 2s));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Too many pending interactive views.");
    // Thirty seconds on, the old pages go and the next one fits.
    EXPECT_TRUE(pages.add(page("x", t0 + 30s)));
    // At t0 + 30s the 47 first pages are exactly 30 seconds old and go; the 48th is 29 seconds old
    // and stays.
    EXPECT_EQ(pages.pending(), 2u);  // the one added at t0 + 1s and the new one

    WidgetPages full;
    // Four pages of the largest size fill the registry by bytes. A single further byte is refused
    // with the same message as the count limit, although only four pages are waiting.
    const std::string four_mib(kMaxWidgetHtmlBytes, 'a');
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(full.add(page(four_mib, t0)));
    EXPECT_EQ(full.add(page("b", t0)).error().message, "Too many pending interactive views.");
}

// 32 hexadecimal digits hold 128 bits, so a repeat among 500 ids would point to a broken
// generator, not to bad luck.
TEST(WidgetPages, IdsAreRandomAndFullLength) {
    std::set<std::string> seen;
    for (int i = 0; i < 500; ++i) {
        const std::string id = new_widget_id();
        ASSERT_EQ(id.size(), 32u);
        ASSERT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 500u);
}

}  // namespace
}  // namespace kova_desktop::utility::widget
