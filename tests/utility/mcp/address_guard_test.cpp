// The address guard: which texts are addresses an app may use, which DNS
// answers may be connected to, and a client that connects only to the
// answers that were checked.

#include <gtest/gtest.h>

#include "fakes/model_servers/fake_model_server.hpp"
#include "utility/mcp/address_guard.hpp"

namespace kova_desktop::utility::mcp {
namespace {

// Follows an app address from text to connection: the text is validated and normalised, its host
// is resolved, the answers are checked, and a client is bound to them. The first tests run tables
// through the validation and the address check alone, and the later ones through the functions
// that build on both. Refusals are mostly compared by their exact sentence, so a change of wording
// fails here. A scripted stub takes the place of DNS except in the system resolver test, and its
// record of questions shows when no lookup took place.
constexpr const char* kInvalid = "Invalid app URL";
constexpr const char* kNotReachable = "Use a public HTTPS hostname or an exact loopback server URL.";
constexpr const char* kPrivate = "The app hostname resolved to an unavailable or private network address.";

TEST(ValidateAppUrl, AcceptedAddressesInTheirNormalForm) {
    // The literal with \xBC is split in two because the following c is a hex digit and would be
    // read as part of the escape.
    const struct {
        std::string text;
        const char* host;
    } cases[] = {
        {"http://localhost:3000/mcp", "localhost"},
        {"https://127.0.0.1:8443/", "127.0.0.1"},
        {"http://[::1]:9000/", "[::1]"},
        {"http://[0:0:0:0:0:0:0:1]/", "[::1]"},
        {"http://127.1/", "127.0.0.1"},
        {"http://0x7f.0.0.1/", "127.0.0.1"},
        {"https://MCP.Example.COM/x", "mcp.example.com"},
        {"https://local.example.com/", "local.example.com"},
        {"https://b\xC3\xBC" "cher.example/", "xn--bcher-kva.example"},
        {"https://@example.com/", "example.com"},
        {"https://example.com/" + std::string(3072 - 20, 'a'), "example.com"},
    };
    for (const auto& c : cases) {
        auto address = validate_app_url(c.text);
        ASSERT_TRUE(address) << c.text.substr(0, 60) << ": " << address.error().message;
        EXPECT_EQ(address->host, c.host) << c.text.substr(0, 60);
    }
    // Just the host is rewritten; port, path and query come through as given.
    EXPECT_EQ(validate_app_url("http://127.1:8/a?b=1")->url.text(), "http://127.0.0.1:8/a?b=1");
}

TEST(ValidateAppUrl, RefusedAddresses) {
    const struct {
        std::string text;
        const char* sentence;
    } cases[] = {
        {"not a url", kInvalid},
        {"https://example.com/#", kInvalid},
        {"https://example.com/#top", kInvalid},
        {"https://user@example.com/", kInvalid},
        {"https://:secret@example.com/", kInvalid},
        {"https://example.com/" + std::string(3072 - 19, 'a'), kInvalid},
        {"http://256.1.1.1/", kInvalid},
        {"ws://localhost/", kNotReachable},
        {"ws://127.0.0.1/", kNotReachable},
        {"http://127.0.0.2/", kNotReachable},
        {"http://[::ffff:127.0.0.1]/", kNotReachable},
        {"http://foo.localhost/", kNotReachable},
        {"https://8.8.8.8/", kNotReachable},
        {"https://[2600::1]/", kNotReachable},
        {"https://intranet/", kNotReachable},
        {"https://example.com./", kNotReachable},
        {"https://my_host.example.com/", kNotReachable},
        {"https://printer.local/", kNotReachable},
        {"https://router.home.arpa/", kNotReachable},
        {"https://db.internal/", kNotReachable},
        {"https://box.localdomain/", kNotReachable},
        {"http://example.com/", kNotReachable},
    };
    for (const auto& c : cases) {
        auto address = validate_app_url(c.text);
        ASSERT_FALSE(address) << c.text.substr(0, 60);
        EXPECT_EQ(address.error().message, c.sentence) << c.text.substr(0, 60);
    }
}

TEST(CheckResolvedAddresses, RefusedRangesAndTheirEdges) {
    const auto public_name = *validate_app_url("https://mcp.example.com/");
    const struct {
        const char* ip;
        bool allowed;
    } cases[] = {
        {"8.8.8.8", true},          {"0.1.2.3", false},         {"10.0.0.1", false},
        {"100.63.255.255", true},   {"100.64.0.0", false},      {"100.127.255.255", false},
        {"100.128.0.0", true},      {"127.0.0.1", false},       {"169.254.1.1", false},
        {"172.15.255.255", true},   {"172.16.0.0", false},      {"172.31.255.255", false},
        {"172.32.0.0", true},       {"192.0.0.8", false},       {"192.0.1.1", true},
        {"192.0.2.1", false},       {"192.88.99.1", false},     {"192.168.1.1", false},
        {"198.17.255.255", true},   {"198.18.0.0", false},      {"198.19.255.255", false},
        {"198.20.0.0", true},       {"198.51.100.7", false},    {"203.0.113.9", false},
        {"223.255.255.255", true},  {"224.0.0.0", false},       {"255.255.255.255", false},
        {"2600::1", true},          {"2001::1", false},         {"2001:1ff::1", false},
        {"2001:200::1", true},      {"2001:db8::1", false},     {"2002::1", false},
        {"3fff:fff::1", false},     {"3fff:1000::1", true},     {"::", false},
        {"::1", false},             {"::ffff:8.8.8.8", false},  {"64:ff9b::808:808", false},
        {"fd00::1", false},         {"fe80::1", false},         {"ff02::1", false},
    };
    for (const auto& c : cases) {
        // One answer per call, so that the verdict rests on this address alone.
        auto checked = check_resolved_addresses(public_name, {{c.ip, 443}});
        EXPECT_EQ(static_cast<bool>(checked), c.allowed) << c.ip;
        if (!checked) {
            EXPECT_EQ(checked.error().message, kPrivate);
        }
    }
    // One private answer refuses the whole name; no answer at all too.
    EXPECT_FALSE(check_resolved_addresses(public_name, {{"8.8.8.8", 443}, {"10.0.0.7", 443}}));
    EXPECT_FALSE(check_resolved_addresses(public_name, {}));

    const auto loopback = *validate_app_url("http://localhost:3000/");
    EXPECT_TRUE(check_resolved_addresses(loopback, {{"127.0.0.1", 3000}, {"::1", 3000}}));
    EXPECT_TRUE(check_resolved_addresses(loopback, {{"127.9.9.9", 3000}}));
    EXPECT_FALSE(check_resolved_addresses(loopback, {{"127.0.0.1", 3000}, {"192.168.1.2", 3000}}));
    EXPECT_FALSE(check_resolved_addresses(loopback, {{"::ffff:127.0.0.1", 3000}}));
}

// A resolver stub that answers from a script and counts the lookups.
struct StubResolver {
    // Needs at least one scripted result; with none, the index below would wrap around and at()
    // would throw.
    explicit StubResolver(std::vector<Result<std::vector<ResolvedAddress>>> scripted) : answers(std::move(scripted)) {}
    std::vector<Result<std::vector<ResolvedAddress>>> answers;
    std::vector<std::string> asked;
    HostResolver resolver() {
        // The function holds a pointer to this stub, so the stub must outlive it.
        return [this](const std::string& host, std::uint16_t port) -> Result<std::vector<ResolvedAddress>> {
            asked.push_back(host + ":" + std::to_string(port));
            // The lookup is already recorded, so the first one gives index 0. The last answer
            // repeats: with two answers, three lookups use 0, 1 and 1.
            auto answer = answers.at(std::min(asked.size(), answers.size()) - 1);
            return answer;
        };
    }
};

TEST(ResolveAppHost, LoopbackNamesNeverReachTheResolver) {
    StubResolver stub({Error("should not be asked")});
    // The comparison covers order and port: IPv4 comes before IPv6 for localhost. Without a port
    // in the URL, https gives 443 and http gives 80, as the next two checks show.
    EXPECT_EQ(*resolve_app_host(*validate_app_url("http://localhost:3000/"), stub.resolver()),
              (std::vector<ResolvedAddress>{{"127.0.0.1", 3000}, {"::1", 3000}}));
    EXPECT_EQ(*resolve_app_host(*validate_app_url("https://[::1]/"), stub.resolver()),
              (std::vector<ResolvedAddress>{{"::1", 443}}));
    EXPECT_EQ(*resolve_app_host(*validate_app_url("http://127.0.0.1/"), stub.resolver()),
              (std::vector<ResolvedAddress>{{"127.0.0.1", 80}}));
    // The stub is shared by the three calls above, so this one check covers them together.
    EXPECT_TRUE(stub.asked.empty());
}

TEST(ResolveAppHost, ResolverAnswersAreCheckedAsAWhole) {
    const auto address = *validate_app_url("https://mcp.example.com/");
    // A null sentence means success. An empty answer counts as a refused address, while the
    // resolver's own errors are passed on unchanged.
    const struct {
        Result<std::vector<ResolvedAddress>> answer;
        const char* sentence;
    } cases[] = {
        {std::vector<ResolvedAddress>{{"93.184.216.34", 443}}, nullptr},
        {std::vector<ResolvedAddress>{{"10.0.0.1", 443}}, kPrivate},
        {std::vector<ResolvedAddress>{{"93.184.216.34", 443}, {"10.0.0.7", 443}}, kPrivate},
        {std::vector<ResolvedAddress>{}, kPrivate},
        {Error("App DNS lookup failed"), "App DNS lookup failed"},
        {Error("App DNS lookup timed out"), "App DNS lookup timed out"},
    };
    for (const auto& c : cases) {
        StubResolver stub({c.answer});
        auto resolved = resolve_app_host(address, stub.resolver());
        // Exactly one lookup, with the default https port filled in.
        EXPECT_EQ(stub.asked, std::vector<std::string>{"mcp.example.com:443"});
        if (!c.sentence) {
            EXPECT_TRUE(resolved);
            continue;
        }
        ASSERT_FALSE(resolved);
        EXPECT_EQ(resolved.error().message, c.sentence);
    }
}

TEST(ResolveAppHost, TheSystemResolverGivesUpAtItsLimit) {
    runtime::BlockingPool pool(2);
    auto lookup = system_resolver(pool, std::chrono::milliseconds(8000));
    auto answers = lookup("localhost", 80);  // from the hosts file, no network needed
    ASSERT_TRUE(answers) << answers.error().message;
    EXPECT_FALSE(answers->empty());
    auto failed = lookup("no-such-host.invalid", 80);
    ASSERT_FALSE(failed);
    // A name under .invalid does not exist, but the network decides whether that is learned
    // quickly or not before the limit, so both sentences are accepted.
    EXPECT_TRUE(failed.error().message == "App DNS lookup failed" || failed.error().message == "App DNS lookup timed out");
    auto impatient = system_resolver(pool, std::chrono::milliseconds(0));
    auto late = impatient("localhost", 80);
    // Even with a limit of zero the answer may be ready in time, so success is allowed; a failure
    // has to be the timeout.
    if (!late) {
        EXPECT_EQ(late.error().message, "App DNS lookup timed out");
    }
    // A lookup that was given up may still be running on the pool, so it is left to finish before
    // the test ends.
    pool.wait_idle();
}

// The pinned client connects to the checked answer, not to whatever the
// resolver would say later: the name below resolves nowhere, yet the
// request reaches the server at the pinned address; a redirect comes back
// as it is.
TEST(PinnedAppClient, ConnectsOnlyToTheCheckedAddressesAndNeverFollowsARedirect) {
    testing::FakeModelServer server;
    server.on("GET", "/v1/models", testing::model_list({"m"}));
    testing::ModelReply moved = testing::json_reply(302, "{}");
    server.on("GET", "/old", moved);
    const std::string port = std::to_string(server.port());

    // The guard refuses a public name that answers 127.0.0.1, so the pin is
    // shown with an address already checked: "localhost" with a second,
    // changed answer waiting in the stub that must never be asked.
    StubResolver stub({std::vector<ResolvedAddress>{{"10.0.0.1", server.port()}}});
    auto address = *validate_app_url("http://localhost:" + port + "/v1/models");
    auto client = pinned_app_client(address, stub.resolver());
    ASSERT_TRUE(client) << client.error().message;
    auto answer = client->send({"GET", address.url.text(), {}, std::nullopt});
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->status, 200);
    EXPECT_TRUE(stub.asked.empty());

    auto old = *validate_app_url("http://127.0.0.1:" + port + "/old");
    auto redirected = pinned_app_client(old, stub.resolver())->send({"GET", old.url.text(), {}, std::nullopt});
    ASSERT_TRUE(redirected);
    EXPECT_EQ(redirected->status, 302);

    // A name bound by the pin alone: the system resolver knows nothing of it.
    connection::HttpClientOptions options;
    // The fake server is reached by plain http, and a proxy set on the machine could otherwise
    // take the request and look up the name itself.
    options.any_web_scheme = true;
    options.no_proxy = true;
    // Ties name and port to 127.0.0.1. The name does not exist in DNS, so a 200 shows that the pin
    // was used.
    options.pin = connection::HttpClientOptions::Pin{"pinned.invalid", server.port(), {"127.0.0.1"}};
    auto pinned = connection::HttpClient::build(options);
    ASSERT_TRUE(pinned);
    auto reached = pinned->send({"GET", "http://pinned.invalid:" + port + "/v1/models", {}, std::nullopt});
    ASSERT_TRUE(reached) << reached.error().message;
    EXPECT_EQ(reached->status, 200);
}

}  // namespace
}  // namespace kova_desktop::utility::mcp
