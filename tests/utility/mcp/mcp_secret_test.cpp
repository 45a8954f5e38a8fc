// A chat app's sign-in text in the real Secret Service (a private D-Bus
// session with an unlocked keyring): stored, found again under another
// spelling of the same address, deleted, and bounded.

#include <gtest/gtest.h>

#include "native/keyring.hpp"
#include "utility/mcp/address_guard.hpp"
#include "utility/mcp/mcp_secret.hpp"

namespace kova_desktop::utility::mcp {
namespace {

std::string account_of(const std::string& address) { return mcp_account(validate_app_url(address)->url.text()); }

TEST(McpSecret, OneItemPerServerInTheSecretService) {
    auto keyring = native::make_system_keyring();
    const std::string account = account_of("https://mcp.example.com/mcp");
    EXPECT_EQ(account.size(), 64u);
    EXPECT_EQ(account, account_of("https://MCP.Example.com:443/mcp"));
    EXPECT_NE(account, account_of("https://mcp.example.com/other"));

    auto missing = mcp_credential(keyring.get(), account, std::nullopt);
    ASSERT_TRUE(missing) << missing.error().message;
    EXPECT_FALSE(missing->has_value());

    const std::string state = R"({"tokens":{"access_token":"secret-token"}})";
    ASSERT_TRUE(mcp_credential(keyring.get(), account, state));
    ASSERT_TRUE(mcp_credential(keyring.get(), account, state + " "));  // replaces, never a second item
    auto read = mcp_credential(keyring.get(), account, std::nullopt);
    ASSERT_TRUE(read && read->has_value());
    EXPECT_EQ(**read, state + " ");

    auto too_large = mcp_credential(keyring.get(), account, std::string(65537, 'x'));
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error().message, "Credential too large");
    EXPECT_TRUE(mcp_credential(keyring.get(), account, std::string(65536, 'x')));

    ASSERT_TRUE(mcp_credential(keyring.get(), account, std::string()));
    EXPECT_FALSE(mcp_credential(keyring.get(), account, std::nullopt)->has_value());
    EXPECT_TRUE(mcp_credential(keyring.get(), account, std::string()));  // deleting nothing is fine
}

}  // namespace
}  // namespace kova_desktop::utility::mcp
