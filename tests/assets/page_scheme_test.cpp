/*
 * Serves pages from a small compressed table and checks the status, type, body and headers of the
 * answers. Most page tests go through get(), which sends a GET with kPolicy to one shared
 * provider; directives() and nonces_in() then take the returned policy apart so that its sources
 * can be compared with the body. The content type rules and the plain table lookup are also tested
 * directly, without a request. The shared fixture is read only, so tests that need a broken or
 * incomplete table build their own.
 */
#include "assets/page_scheme.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "assets/content_type.hpp"
#include "assets_test_support.hpp"

namespace kova_desktop::assets {
namespace {

using testing::FixtureTable;

// Seven directives and no script-src. The tests below count on this: an HTML answer must have
// eight, and img-src must keep its six sources.
const std::string kPolicy =
    "default-src 'self'; frame-src kova-widget:; connect-src 'self' ipc: http://ipc.localhost; "
    "style-src 'self' 'unsafe-inline'; font-src 'self' data:; media-src 'self' https://media.example/release/desktop/; "
    "img-src 'self' data: blob: asset: http://asset.localhost https://media.example/release/desktop/";

// Holds one style token and no script token, so an answer made from it should carry one style
// nonce and no script nonce.
const std::string kEntryPage =
    "<!doctype html>\n<html lang=\"en\"><head><style nonce=\"STYLE_NONCE_TOKEN\">body{margin:0}</style>"
    "<script type=\"module\" crossorigin src=\"/assets/index-CYFj0yfB.js\"></script></head>"
    "<body><div id=\"root\"></div></body></html>\n";

struct Fixture {
    FixtureTable files;
    Fixture() {
        files.add("/index.html", kEntryPage);
        files.add("/assets/index-CYFj0yfB.js", "import{a as b}from\"./x.js\";console.log(b);\n");
        files.add("/assets/pdf.worker-Ab12Cd34.mjs", "export const worker = 1;\n");
        files.add("/assets/index-D6FfisTF.css", ":root{color-scheme:dark}\n");
        files.add("/assets/source-egg-BOfpu1TH.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>");
        // The explicit length of 16 keeps the zero bytes in the header; a plain literal would end
        // at the first one. The font below does the same with 8.
        files.add("/assets/strata-Q1w2E3r4.webp", std::string("RIFF\x24\x00\x00\x00WEBPVP8 ", 16) + "pixels");
        files.add("/excalidraw/fonts/Virgil/Virgil-Regular.woff2", std::string("wOF2\x00\x01\x00\x00", 8) + "font");
        files.add("/licenses/lit-LICENSE.txt", "BSD 3-Clause License\n");
        // Two script tokens on one page show whether they share a nonce or get one apiece.
        files.add("/docs.html", "<html><body>docs SCRIPT_NONCE_TOKEN SCRIPT_NONCE_TOKEN</body></html>");
        files.add("/guide/index.html", "<!DOCTYPE html><title>guide</title>");
        files.add("/data.json", "{\"a\":1}");
        // The repeated hash is deliberate: the policy test expects both copies, so the list must
        // pass through without removing duplicates.
        files.table.script_hashes = {{CspHash::Kind::script, "'sha256-AAAA'"},
                                     {CspHash::Kind::script, "'sha256-BBBB'"},
                                     {CspHash::Kind::script, "'sha256-BBBB'"}};
        // The entry page has an empty list of its own, while the docs page adds a script hash and
        // a style hash to the shared ones.
        files.table.page_hashes["/index.html"] = {};
        files.table.page_hashes["/docs.html"] = {{CspHash::Kind::script, "'sha256-DOCS'"},
                                                  {CspHash::Kind::style, "'sha256-DOCSSTYLE'"}};
    }
};

// Built on first use and then shared, so the files are compressed once per test process.
const Fixture& fixture() {
    static const Fixture f;
    return f;
}

const AssetProvider& provider() {
    // The fixture is finished before this static is, and so is destroyed after it. The table
    // therefore outlives the provider even if the provider only refers to it.
    static const AssetProvider p(fixture().files.table);
    return p;
}

SchemeResponse get(const std::string& uri, Headers headers = {}) {
    PagePolicy policy;
    policy.content_security_policy = kPolicy;
    return answer_page_request(provider(), policy, SchemeRequest{"GET", uri, std::move(headers)});
}

// Splits a policy at semicolons, then at white space: "default-src 'self'; frame-src kova-widget:"
// gives two keys with one source apiece. The order of sources within a directive is kept, which
// the tests rely on; the order of directives is not.
std::map<std::string, std::vector<std::string>> directives(std::string_view policy) {
    std::map<std::string, std::vector<std::string>> out;
    std::string text(policy);
    std::regex directive_re("[^;]+");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), directive_re); it != std::sregex_iterator(); ++it) {
        std::istringstream words(it->str());
        std::string name, word;
        // A piece with only white space, such as one after a final semicolon, has no name and is
        // skipped.
        if (!(words >> name)) continue;
        // Checked before out[name] creates the key. A repeated directive would otherwise merge
        // into the first one's sources and go unnoticed.
        EXPECT_EQ(out.count(name), 0u) << "directive twice: " << name;
        auto& sources = out[name];
        while (words >> word) sources.push_back(word);
    }
    return out;
}

// Returns the bare values, in order: "'nonce-12'" has 10 characters, so 7 are skipped, 10 - 8 = 2
// are kept, and the result is "12".
std::vector<std::string> nonces_in(const std::vector<std::string>& sources) {
    std::vector<std::string> out;
    for (const auto& s : sources)
        if (s.rfind("'nonce-", 0) == 0) out.push_back(s.substr(7, s.size() - 8));
    return out;
}

TEST(PageScheme, LooksUpWithFallbacks) {
    struct Case {
        const char* uri;
        const char* marker;  // text the answer must hold
        const char* type;
    };
    // The status is 200 in all these cases, so the marker tells which file answered. Query,
    // fragment, a trailing slash and percent escapes must not hide a file, and /docs and /guide
    // find docs.html and guide/index.html. Paths that match nothing get the entry page, including
    // a missing script, a path in the wrong case and escapes that are not valid UTF-8.
    const Case cases[] = {
        {"kova://localhost/", "<div id=\"root\">", "text/html"},
        {"kova://localhost", "<div id=\"root\">", "text/html"},
        {"", "<div id=\"root\">", "text/html"},
        {"kova://localhost/index.html", "<div id=\"root\">", "text/html"},
        {"kova://localhost/index.html?surface=launcher&pane=root", "<div id=\"root\">", "text/html"},
        {"kova://localhost/launcher", "<div id=\"root\">", "text/html"},
        {"kova://localhost/assets/missing.js", "<div id=\"root\">", "text/html"},
        {"kova://localhost/assets/index-CYFj0yfB.js?v=2#top", "console.log(b)", "text/javascript"},
        {"kova://localhost/assets/index%2DCYFj0yfB.js", "console.log(b)", "text/javascript"},
        {"kova://localhost/assets/index-CYFj0yfB.js/", "console.log(b)", "text/javascript"},
        {"/assets/index-CYFj0yfB.js", "console.log(b)", "text/javascript"},
        {"kova://localhost/docs", "docs", "text/html"},
        {"kova://localhost/guide", "guide", "text/html"},
        {"kova://localhost/guide/", "guide", "text/html"},
        {"kova://localhost/Assets/index-CYFj0yfB.js", "<div id=\"root\">", "text/html"},
        {"kova://localhost/%FF%FE", "<div id=\"root\">", "text/html"},
    };
    for (const auto& c : cases) {
        auto response = get(c.uri);
        EXPECT_EQ(response.status, 200) << c.uri;
        EXPECT_NE(response.body.find(c.marker), std::string::npos) << c.uri;
        EXPECT_EQ(response.header("Content-Type").value_or(""), c.type) << c.uri;
    }
}

TEST(PageScheme, ContentTypesOfTheTablesKinds) {
    struct Case {
        const char* path;
        const char* type;
    };
    const Case cases[] = {
        {"/index.html", "text/html"},
        {"/assets/index-CYFj0yfB.js", "text/javascript"},
        {"/assets/pdf.worker-Ab12Cd34.mjs", "text/javascript"},
        {"/assets/index-D6FfisTF.css", "text/css"},
        {"/assets/source-egg-BOfpu1TH.svg", "image/svg+xml"},
        {"/assets/strata-Q1w2E3r4.webp", "image/webp"},
        {"/excalidraw/fonts/Virgil/Virgil-Regular.woff2", "application/font-woff"},
        {"/licenses/lit-LICENSE.txt", "text/plain"},
        {"/data.json", "application/json"},
    };
    for (const auto& c : cases) {
        auto response = get(std::string("kova://localhost") + c.path);
        EXPECT_EQ(response.header("Content-Type").value_or(""), c.type) << c.path;
        // Only HTML answers carry the policy header; scripts, styles, images and the rest must go
        // out without it.
        EXPECT_EQ(response.header("Content-Security-Policy").has_value(), std::string(c.type) == "text/html") << c.path;
    }
}

// The cases set name against content. An .svg name wins even over HTML bytes, a known signature
// wins over .txt, and otherwise the extension decides. With neither a known signature nor a known
// extension the answer is text/html.
TEST(ContentType, NameSignatureAndExtensionInThatOrder) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* type;
    };
    // The mp4 literal is split after \x18 because the f of ftyp is a hex digit and would be read
    // as part of the escape. In the last case, "<button>" must not be taken for an HTML signature,
    // so the .js extension decides.
    const Case cases[] = {
        {"picture.svg", "<!DOCTYPE html>", "image/svg+xml"},
        {"picture", "\x89PNG\r\n\x1a\n....", "image/png"},
        {"picture.txt", "\xff\xd8\xff\xe0", "image/jpeg"},
        {"notes.txt", "  <!DOCTYPE html><p>", "text/html"},
        {"notes.txt", "just words", "text/plain"},
        {"feed", "<?xml version=\"1.0\"?>", "text/xml"},
        {"run", "#!/bin/sh\necho", "text/x-shellscript"},
        {"doc.pdf", "%PDF-1.7", "application/pdf"},
        {"a.zip", std::string("PK\x03\x04", 4), "application/zip"},
        {"clip.mp4", std::string("\x00\x00\x00\x18" "ftypisom", 12), "video/mp4"},
        {"style.less", "a{}", "text/css"},
        {"table.csv", "a,b", "text/csv"},
        {"favicon.ico", "..", "image/vnd.microsoft.icon"},
        {"data.jsonld", "{}", "application/ld+json"},
        {"blob.bin", "..", "application/octet-stream"},
        {"letter.rtf", "..", "application/rtf"},
        {"module.js", "export {}", "text/javascript"},
        {"unknown.xyz", "bytes", "text/html"},
        {"no-extension", "bytes", "text/html"},
        {"button.js", "<button>", "text/javascript"},
    };
    for (const auto& c : cases) EXPECT_EQ(content_type(c.name, c.bytes), c.type) << c.name;
}

TEST(PageScheme, EachHtmlAnswerGetsFreshNoncesNamedByItsOwnPolicy) {
    // Collects the nonces of three answers for the same page, so a value cached with the page
    // would show up as a repeat.
    std::set<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        auto response = get("kova://localhost/index.html");
        ASSERT_EQ(response.status, 200);
        EXPECT_EQ(response.body.find("STYLE_NONCE_TOKEN"), std::string::npos);
        auto policy = directives(response.header("Content-Security-Policy").value_or(""));
        // Indexing gives an empty list if the directive is absent, so the size check below fails
        // cleanly before nonces[0] is read.
        auto nonces = nonces_in(policy["style-src"]);
        ASSERT_EQ(nonces.size(), 1u);
        EXPECT_TRUE(std::regex_match(nonces[0], std::regex("[0-9]{1,20}")));
        // The nonce in the header and the one written into the page must be the same, or the
        // browser would not match the style element to the policy.
        EXPECT_NE(response.body.find("<style nonce=\"" + nonces[0] + "\">"), std::string::npos);
        EXPECT_TRUE(nonces_in(policy["script-src"]).empty());
        EXPECT_TRUE(seen.insert(nonces[0]).second) << "nonce repeated";
    }
}

TEST(PageScheme, EntryPagePolicyCarriesScriptHashesAndKeepsTheConfiguredDirectives) {
    auto response = get("kova://localhost/launcher");  // a fallback: built for /index.html
    auto policy = directives(response.header("Content-Security-Policy").value_or(""));
    // The seven configured directives plus the added script-src.
    EXPECT_EQ(policy.size(), 8u);
    // 'self' comes first, then the shared hashes in table order with the repeat kept. The entry
    // page has no script token, so no nonce stands between them.
    EXPECT_EQ(policy["script-src"], (std::vector<std::string>{"'self'", "'sha256-AAAA'", "'sha256-BBBB'", "'sha256-BBBB'"}));
    auto style = policy["style-src"];
    // The two configured sources stay in front and the nonce is appended as the third.
    ASSERT_EQ(style.size(), 3u);
    EXPECT_EQ(style[0], "'self'");
    EXPECT_EQ(style[1], "'unsafe-inline'");
    EXPECT_EQ(nonces_in(style).size(), 1u);
    EXPECT_EQ(policy["default-src"], std::vector<std::string>{"'self'"});
    EXPECT_EQ(policy["frame-src"], std::vector<std::string>{"kova-widget:"});
    EXPECT_EQ(policy["img-src"].size(), 6u);
}

TEST(PageScheme, PageListAndScriptNoncesComeBeforeTheSharedHashes) {
    auto response = get("kova://localhost/docs");
    auto policy = directives(response.header("Content-Security-Policy").value_or(""));
    const auto& script = policy["script-src"];
    // Seven sources: 'self', two nonces, the page's own hash, and the three shared hashes, of
    // which two are equal.
    ASSERT_EQ(script.size(), 7u);
    EXPECT_EQ(script[0], "'self'");
    auto nonces = nonces_in(script);
    ASSERT_EQ(nonces.size(), 2u);
    // Two tokens on one page get different nonces; the body check below shows that they are filled
    // in the order the policy lists them.
    EXPECT_NE(nonces[0], nonces[1]);
    EXPECT_EQ(script[1], "'nonce-" + nonces[0] + "'");
    EXPECT_EQ(script[3], "'sha256-DOCS'");
    EXPECT_EQ(script[4], "'sha256-AAAA'");
    EXPECT_EQ(response.body, "<html><body>docs " + nonces[0] + " " + nonces[1] + "</body></html>");
    // The style hash of the page is added, but no nonce, since this page has no style token.
    EXPECT_EQ(policy["style-src"], (std::vector<std::string>{"'self'", "'unsafe-inline'", "'sha256-DOCSSTYLE'"}));
}

// A default PagePolicy gives no header to name a nonce in, so the body must equal the stored page,
// with its style token still in place.
TEST(PageScheme, WithoutAConfiguredPolicyPagesGoOutUnchanged) {
    auto response = answer_page_request(provider(), PagePolicy{}, SchemeRequest{"GET", "kova://localhost/", {}});
    EXPECT_EQ(response.body, kEntryPage);
    EXPECT_FALSE(response.header("Content-Security-Policy").has_value());
}

TEST(PageScheme, AllowOriginOnlyForTheApplicationsOwnPages) {
    EXPECT_EQ(get("kova://localhost/index.html", {{"Origin", "kova://localhost"}}).header("Access-Control-Allow-Origin"),
              std::optional<std::string_view>("kova://localhost"));
    // The last origin begins with the application's own, so a prefix match would wrongly accept
    // it; the whole origin has to be equal.
    for (const char* origin : {"https://kova.app", "null", "kova://localhost.evil"})
        EXPECT_FALSE(get("kova://localhost/index.html", {{"origin", origin}}).header("Access-Control-Allow-Origin"))
            << origin;
    // A request without an Origin header gets no allow header either.
    EXPECT_FALSE(get("kova://localhost/index.html").header("Access-Control-Allow-Origin"));
}

TEST(PageScheme, WithoutAnEntryPageTheAnswerIs500) {
    // The table has a script but no /index.html, so the fallback that answers unknown paths
    // elsewhere has nothing to serve.
    FixtureTable empty;
    empty.add("/assets/a.js", "1");
    AssetProvider assets(empty.table);
    auto response = answer_page_request(assets, PagePolicy{}, SchemeRequest{"GET", "kova://localhost/nothing", {}});
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.header("Content-Type"), std::optional<std::string_view>("text/plain"));
    EXPECT_FALSE(response.body.empty());
}

TEST(AssetProvider, CorruptStreamsAndUnknownPathsGiveNothing) {
    FixtureTable table;
    table.add_raw("/broken.js", "\xff\xff\xff\xff not brotli");
    // A complete stream with two bytes after it must be refused, although "abc" could be decoded
    // from its front.
    std::string good = testing::brotli("abc");
    table.add_raw("/trailing.js", good + "zz");
    table.add("/ok.js", "abc");
    AssetProvider assets(table.table);
    EXPECT_FALSE(assets.lookup_asset("/broken.js"));
    EXPECT_FALSE(assets.lookup_asset("/trailing.js"));
    // A direct lookup has no fallback: the path must match in case and include the leading slash.
    EXPECT_FALSE(assets.lookup_asset("/OK.js"));
    EXPECT_FALSE(assets.lookup_asset("ok.js"));
    EXPECT_EQ(assets.lookup_asset("/ok.js"), std::optional<std::string>("abc"));
}

}  // namespace
}  // namespace kova_desktop::assets
