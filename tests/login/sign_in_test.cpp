/*
 * Checks the pure steps of the sign-in one by one, with no service, browser or keyring: making the
 * proof key and its challenge, accepting the service's address, deciding whether the browser can
 * return, and reading the code and the session cookie. Most tests run a table of inputs through
 * one function and trace the input, so a failure names its case. The service's origin comes from
 * an environment variable that is set before each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "login/sign_in.hpp"

namespace kova_desktop::login {
namespace {

class SignInChecks : public ::testing::Test {
protected:
    // The last argument replaces a value that is already set. The origin names no port, so the
    // https default of 443 applies.
    void SetUp() override { setenv("KOVA_TEST_SERVICE_ORIGIN", "https://kova.test", 1); }
};

TEST_F(SignInChecks, ProofKeyIsHexAndItsChallengeHashesTheText) {
    auto verifier = make_verifier();
    ASSERT_TRUE(verifier.ok());
    EXPECT_EQ(verifier->size(), 64u);
    EXPECT_EQ(verifier->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(*verifier, *make_verifier());
    // The challenge is taken over the 64 characters as text, not over the 32 bytes they would
    // spell as hex.
    EXPECT_EQ(challenge_for(std::string(64, '0')), "60e05bd1b195af2f94112fa7197a5c88289058840ce7c6df9693756bc6250f55");
}

TEST_F(SignInChecks, SignInAnswersMustPointAtTheServiceAndPath) {
    // The origin must match as a whole: port 443 equals no port, but another scheme, another port
    // or a longer host name fails. The path is compared exactly, including its case and a trailing
    // slash, while the query is free.
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://kova.test/desktop-login?port=5&x=1", true},
        {"https://kova.test:443/desktop-login", true},
        {"https://other.test/desktop-login", false},
        {"https://kova.test:8443/desktop-login", false},
        {"http://kova.test/desktop-login", false},
        {"https://kova.test/desktop-login/", false},
        {"https://kova.test/Desktop-login", false},
        {"https://kova.test.evil.test/desktop-login", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto url = parse_sign_in_response(c.url, "/desktop-login");
        EXPECT_EQ(url.ok(), c.ok);
        // The error is read only when there is one; a wrongly accepted address has already failed
        // the check above.
        if (!c.ok && !url.ok()) {
            EXPECT_EQ(url.error().message, "Invalid sign-in response");
        }
    }
    auto not_a_url = parse_sign_in_response("not a url", "/desktop-login");
    ASSERT_FALSE(not_a_url.ok());
    EXPECT_NE(not_a_url.error().message, "Invalid sign-in response") << "the parser's own description passes through";
}

TEST_F(SignInChecks, BrowserReturnNeedsAPortParameterNamingTheListener) {
    // Decoding comes before the comparison: "%35173" becomes "5173" and matches, while "5173%20"
    // and "+5173" gain a space and do not.
    struct Case {
        const char* query;
        bool names_port;
    } cases[] = {
        {"port=5173", true},
        {"x=1&port=5173", true},
        {"port=1&port=5173", true},  // a later parameter of that name counts as well
        {"port=5173&port=1", true},
        {"port=&port=5173", true},
        {"p%6Frt=5173", true},  // names and values are decoded as a form
        {"port=%35173", true},
        {"port=1", false},
        {"port=1&port=2", false},
        {"port=05173", false},  // the port as written in decimal, nothing else
        {"port=5173%20", false},
        {"port=+5173", false},
        {"Port=5173", false},
        {"ports=5173", false},
        {"x=5173", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        auto url = connection::Url::parse(std::string("https://kova.test/desktop-login?") + c.query);
        ASSERT_TRUE(url.ok());
        EXPECT_EQ(sign_in_url_names_port(*url, 5173), c.names_port);
    }
    auto without_query = connection::Url::parse("https://kova.test/desktop-login");
    EXPECT_FALSE(sign_in_url_names_port(*without_query, 5173));
}

TEST_F(SignInChecks, CodesAreSixAsciiDigits) {
    EXPECT_TRUE(is_sign_in_code("012345"));
    // The last entry is six full-width digits, which take 18 bytes in UTF-8 and are not ASCII.
    for (const char* bad : {"12345", "1234567", "12345a", "", "１２３４５６"}) EXPECT_FALSE(is_sign_in_code(bad)) << bad;
}

TEST_F(SignInChecks, SessionCookieIsThePairBeforeTheFirstSemicolon) {
    std::string prefix = "__Host-kova_session=";
    // The 4096-byte limit covers the name as well: the prefix takes 20 bytes, so a value of 4076
    // passes and 4077 fails. A header with bytes outside ASCII counts as missing, not as invalid.
    struct Case {
        std::optional<std::string> header;
        std::string expected;  // the pair, or the sentence
        bool ok;
    } cases[] = {
        {prefix + "abc; Path=/; Secure; HttpOnly", prefix + "abc", true},
        {prefix + "", prefix, true},
        {prefix + std::string(4096 - prefix.size(), 'x'), prefix + std::string(4096 - prefix.size(), 'x'), true},
        {prefix + std::string(4097 - prefix.size(), 'x'), "Invalid native session", false},
        {"other=1; Path=/", "Invalid native session", false},
        {"__Host-kova_sessionx=1", "Invalid native session", false},
        {std::nullopt, "Missing native session", false},
        {prefix + "caf\xc3\xa9", "Missing native session", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header.value_or("(none)").substr(0, 40));
        auto pair = session_cookie_from(c.header);
        // This must stop the test on a mismatch, because the next line reads the pair or the error
        // according to c.ok.
        ASSERT_EQ(pair.ok(), c.ok);
        EXPECT_EQ(c.ok ? *pair : pair.error().message, c.expected);
    }
}

}  // namespace
}  // namespace kova_desktop::login
