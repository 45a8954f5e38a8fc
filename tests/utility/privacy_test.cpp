// Which texts the clipboard privacy filter keeps out of history.

#include <gtest/gtest.h>

#include <string>

#include "utility/clipboard/privacy.hpp"

namespace kova_desktop::utility {
namespace {

std::string run(char c, std::size_t n) { return std::string(n, c); }

struct Case {
    const char* name;
    std::string text;
    bool secret;
};

TEST(PrivacyFilter, KeyBlocksAndCredentialTokens) {
    const Case cases[] = {
        {"empty", "", false},
        {"pkcs8 in prose", "see this:\n-----BEGIN PRIVATE KEY-----\nMIIE...\n", true},
        {"pkcs8 begin line only", "-----BEGIN PRIVATE KEY-----", true},
        {"lower-case begin", "-----begin PRIVATE KEY-----", false},
        {"four hyphens after label", "-----BEGIN PRIVATE KEY----", false},
        {"encrypted", "-----BEGIN ENCRYPTED PRIVATE KEY-----", true},
        {"rsa", "x -----BEGIN RSA PRIVATE KEY-----", true},
        {"ec", "-----BEGIN EC PRIVATE KEY-----", true},
        {"dsa", "-----BEGIN DSA PRIVATE KEY-----", true},
        {"openssh", "-----BEGIN OPENSSH PRIVATE KEY-----", true},
        {"pgp", "-----BEGIN PGP PRIVATE KEY BLOCK-----", true},
        {"public key", "-----BEGIN PUBLIC KEY-----", false},
        {"rsa public key", "-----BEGIN RSA PUBLIC KEY-----", false},
        {"certificate", "-----BEGIN CERTIFICATE-----", false},
        {"second marker counts", "-----BEGIN CERTIFICATE----- -----BEGIN PRIVATE KEY-----", true},

        {"github classic at 24", "ghp_" + run('a', 20), true},
        {"github classic at 23", "ghp_" + run('a', 19), false},
        {"slack bot at 24", "xoxb-" + run('a', 19), false},
        {"slack bot at 25", "xoxb-" + run('a', 20), true},
        {"anthropic at 32", "sk-ant-api03-" + run('a', 19), false},
        {"anthropic at 33", "sk-ant-api03-" + run('a', 20), true},
        {"openai project at 28", "sk-proj-" + run('A', 20), true},
        {"openrouter at 29", "sk-or-v1-" + run('0', 20), true},
        {"stripe restricted test", "rk_test_" + run('z', 20), true},
        {"github fine-grained at 30", "github_pat_" + run('a', 19), false},
        {"github fine-grained at 31", "github_pat_" + run('a', 20), true},
        {"wrong case prefix", "GHP_" + run('a', 20), false},
        {"prefix inside a word", "x" + std::string("ghp_") + run('a', 20), false},
        {"prefix after digit", "1ghp_" + run('a', 20), false},
        {"prefix after hyphen", "-ghp_" + run('a', 20), false},
        {"prefix after underscore", "_ghp_" + run('a', 20), false},
        {"after blank", "token ghp_" + run('a', 20), true},
        {"after equals", "TOKEN=ghp_" + run('a', 20), true},
        {"after quote", "\"ghp_" + run('a', 20) + "\"", true},
        {"after colon", "key:ghp_" + run('a', 20), true},
        {"after slash", "https://x/ghp_" + run('a', 20), true},
        {"after non-ASCII", "\xC3\xA9ghp_" + run('a', 20), true},
        {"slash ends the run", "ghp_" + run('a', 10) + "/" + run('a', 10), false},
        {"random letters", run('q', 30), false},
        {"later run matches", "hello world xoxp-" + run('9', 20), true},
    };
    for (const auto& c : cases) EXPECT_EQ(looks_like_secret(c.text), c.secret) << c.name;
}

}  // namespace
}  // namespace kova_desktop::utility
