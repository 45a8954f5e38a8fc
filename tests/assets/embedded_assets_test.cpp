// The table generated from the real front-end build.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>

#include "assets/asset_table.hpp"
#include "assets/page_scheme.hpp"

namespace kova_desktop::assets {
namespace {

// Builds a CSP source of 53 characters: the 32-byte digest becomes 44 base64 characters, the
// opening quote and prefix take 8, and the closing quote takes 1. The text buffer also needs room
// for the zero byte that EVP_EncodeBlock appends.
std::string sha256_source(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    unsigned char text[64];
    int written = EVP_EncodeBlock(text, digest, static_cast<int>(length));
    return "'sha256-" + std::string(reinterpret_cast<char*>(text), static_cast<std::size_t>(written)) + "'";
}

// The size checks keep substr in range and leave out a name that is nothing but the extension.
bool is_script(std::string_view path) {
    return (path.size() > 3 && path.substr(path.size() - 3) == ".js") ||
           (path.size() > 4 && path.substr(path.size() - 4) == ".mjs");
}

TEST(EmbeddedAssets, HoldsTheEntryPageWithItsStyleNoncePlaceholder) {
    AssetProvider assets(embedded_assets());
    auto page = assets.lookup_asset("/index.html");
    ASSERT_TRUE(page.has_value());
    std::size_t first = page->find(kStyleNonceToken);
    ASSERT_NE(first, std::string::npos);
    // Searching again from one past the first match shows that the token occurs exactly once.
    EXPECT_EQ(page->find(kStyleNonceToken, first + 1), std::string::npos);
    EXPECT_EQ(page->find(kScriptNonceToken), std::string::npos);
    // The page must be listed even though its own hash list is empty; checking the count first
    // reports a missing key separately from a wrong list.
    EXPECT_EQ(embedded_assets().page_hashes.count("/index.html"), 1u);
    EXPECT_TRUE(embedded_assets().page_hashes.at("/index.html").empty());
}

TEST(EmbeddedAssets, EveryScriptHasItsHashAndTheListIsSorted) {
    const auto& table = embedded_assets();
    AssetProvider assets(table);
    std::vector<std::string> expected;
    for (const auto& entry : table.entries) {
        ASSERT_EQ(entry.path.front(), '/');
        // Hashes are recomputed from the decompressed bytes, because those are what a browser
        // would hash.
        auto bytes = assets.lookup_asset(entry.path);
        ASSERT_TRUE(bytes.has_value()) << entry.path;
        if (is_script(entry.path)) expected.push_back(sha256_source(*bytes));
    }
    // Without this check, a table with no scripts and no hashes would pass as two equal empty
    // lists.
    ASSERT_FALSE(expected.empty());
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> actual;
    for (const auto& hash : table.script_hashes) {
        EXPECT_EQ(hash.kind, CspHash::Kind::script);
        EXPECT_EQ(hash.source.size(), 53u);
        actual.push_back(hash.source);
    }
    // Comparing whole vectors checks order and repeats as well as membership: two scripts with the
    // same bytes need two equal hashes.
    EXPECT_EQ(actual, expected);
}

TEST(EmbeddedAssets, TheServedEntryPageAdmitsEveryScriptByHash) {
    AssetProvider assets(embedded_assets());
    PagePolicy policy;
    // There is no script-src here, so the one expected below has to be added to the answer,
    // starting with 'self' as default-src does.
    policy.content_security_policy = "default-src 'self'; style-src 'self' 'unsafe-inline'";
    auto response = answer_page_request(assets, policy, SchemeRequest{"GET", "kova://localhost/", {}});
    ASSERT_EQ(response.status, 200);
    std::string csp(response.header("Content-Security-Policy").value_or(""));
    for (const auto& hash : embedded_assets().script_hashes) EXPECT_NE(csp.find(hash.source), std::string::npos);
    EXPECT_NE(csp.find("script-src 'self' 'sha256-"), std::string::npos) << csp;
    EXPECT_EQ(response.body.find("STYLE_NONCE_TOKEN"), std::string::npos);
}

}  // namespace
}  // namespace kova_desktop::assets
