#include "utility/clipboard/privacy.hpp"

#include <array>

namespace kova_desktop::utility {
namespace {

constexpr std::string_view kBeginMarker = "-----BEGIN ";

// Private-key labels, each followed at once by five hyphens.
constexpr std::array<std::string_view, 7> kKeyLabels = {
    "PRIVATE KEY-----",            // PKCS #8
    "ENCRYPTED PRIVATE KEY-----",  // PKCS #8, encrypted
    "RSA PRIVATE KEY-----",        // PKCS #1
    "EC PRIVATE KEY-----",         // SEC 1
    "DSA PRIVATE KEY-----",        // OpenSSL traditional DSA
    "OPENSSH PRIVATE KEY-----",
    "PGP PRIVATE KEY BLOCK-----",  // OpenPGP armour
};

struct TokenKind {
    std::string_view prefix;
    std::size_t min_length;
};

constexpr std::array<TokenKind, 15> kTokenKinds = {{
    {"sk-proj-", 28},       // OpenAI project key
    {"sk-ant-api03-", 33},  // Anthropic
    {"sk-or-v1-", 29},      // OpenRouter
    {"xoxb-", 25},          // Slack bot
    {"xoxp-", 25},          // Slack user
    {"sk_live_", 28},       // Stripe
    {"sk_test_", 28},
    {"rk_live_", 28},
    {"rk_test_", 28},
    {"github_pat_", 31},    // GitHub fine-grained
    {"ghp_", 24},           // GitHub classic
    {"gho_", 24},
    {"ghs_", 24},
    {"ghu_", 24},
    {"ghr_", 24},
}};

bool is_token_char(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool has_private_key_block(std::string_view text) {
    std::size_t at = 0;
    while ((at = text.find(kBeginMarker, at)) != std::string_view::npos) {
        std::string_view rest = text.substr(at + kBeginMarker.size());
        for (auto label : kKeyLabels)
            if (rest.starts_with(label)) return true;
        at += 1;
    }
    return false;
}

bool is_credential(std::string_view run) {
    if (run.size() < 24) return false;
    for (const auto& kind : kTokenKinds)
        if (run.size() >= kind.min_length && run.starts_with(kind.prefix)) return true;
    return false;
}

// Every byte of a multi-byte UTF-8 character is >= 0x80 and so not a token
// character; scanning bytes ends runs exactly where characters do.
bool has_credential_token(std::string_view text) {
    std::size_t start = 0;
    bool in_run = false;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        bool token = i < text.size() && is_token_char(static_cast<unsigned char>(text[i]));
        if (token && !in_run) {
            start = i;
            in_run = true;
        } else if (!token && in_run) {
            if (is_credential(text.substr(start, i - start))) return true;
            in_run = false;
        }
    }
    return false;
}

}  // namespace

bool looks_like_secret(std::string_view text) { return has_private_key_block(text) || has_credential_token(text); }

}  // namespace kova_desktop::utility
