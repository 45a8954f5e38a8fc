// Finding local model servers and reading their model lists, through the
// real command gate against the fake model servers and a renamed fixture
// process.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "fakes/child_processes/scripted_child_processes.hpp"
#include "fakes/loopback_listeners/scripted_loopback_listeners.hpp"
#include "fakes/model_servers/fake_model_server.hpp"
#include "support/test_app.hpp"
#include "utility/local_chat/server/discover_servers.hpp"
#include "utility/local_chat/server/model_list.hpp"
#include "utility/utility_state.hpp"

// Checks the two halves of finding local model servers: picking loopback ports out of the lister's
// text, and asking one port for its models. The parsing functions are called directly with literal
// text. The commands run through a TestApp, whose setup must succeed and whose launcher flag must
// be on before they answer with anything but a refusal. Replies come from a fake HTTP server, port
// ownership and child processes can be scripted through the platform options, and one test runs
// the real lister against a spawned process.
extern char** environ;

namespace kova_desktop {
namespace {

using namespace utility::local_chat;
using testing::FakeModelServer;
using testing::TestApp;

TEST(ListeningPorts, ReadsLoopbackAndAnyAddressPortsInListerOrder) {
    struct Case {
        const char* name;
        std::string output;
        std::vector<std::uint16_t> ports;
    };
    // In the first row 8080 is met on loopback and again on *, giving one entry, and 1234 stays
    // behind it: the order is that of first appearance, not numeric. 70000 is dropped as it
    // exceeds 65535, 0 and 11434 are dropped by value, and a single leading plus is accepted, so
    // +42 reads as 42.
    const std::vector<Case> cases = {
        {"loopback, any address, repeat", "p10\nf5\nn127.0.0.1:8080\np11\nf6\nn*:8080\nn127.0.0.1:1234\n", {8080, 1234}},
        {"other addresses and forms", "n10.0.0.5:9000\nn[::1]:9001\nn127.0.0.1:\nn127.0.0.1\nn*:abc\nn*:70000\n", {}},
        {"zero and the Ollama port", "n127.0.0.1:0\nn*:0\nn127.0.0.1:11434\nn*:11434\nn*:+42\n", {42}},
        {"carriage returns", "n127.0.0.1:5000\r\nn*:5001\r\n", {5000, 5001}},
        {"a line without its end", "n*:7000", {7000}},
        {"a sign alone or twice", "n*:+\nn*:++5\nn*:-5\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(listening_ports(c.output), c.ports) << c.name;

    // Ten distinct ports go in and eight come out: the result is capped, so 3009 and 3010 are
    // lost. The repeated 3001 at the end adds nothing.
    std::string ten;
    for (int p = 3001; p <= 3010; ++p) ten += "n127.0.0.1:" + std::to_string(p) + "\n";
    ten += "n*:3001\n";
    EXPECT_EQ(listening_ports(ten), (std::vector<std::uint16_t>{3001, 3002, 3003, 3004, 3005, 3006, 3007, 3008}));
}

TEST(ListeningPorts, ListerArgumentsNameEachServerTwice) {
    const auto argv = lister_command();
    // One program path, two flags, three servers with four arguments apiece and three closing
    // flags: 1 + 2 + 12 + 3 = 18.
    ASSERT_EQ(argv.size(), 18u);
    EXPECT_EQ(argv[0], "/usr/bin/lsof");
    // lsof joins its selections with OR unless -a is given. Without it the name filters and the
    // listening filter would be alternatives, and listeners of unrelated programs would be
    // reported too.
    EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.begin() + 3), (std::vector<std::string>{"-nP", "-a"}));
    // Steps through indexes 3, 7 and 11, one group per server: -c, the capitalised name, -c, the
    // lowercase name. Both spellings are needed because lsof matches command names
    // case-sensitively.
    for (std::size_t i = 3; i < 15; i += 4) {
        EXPECT_EQ(argv[i], "-c");
        EXPECT_EQ(argv[i + 2], "-c");
        std::string lower = argv[i + 3];
        // Rebuilds the capitalised form from the lowercase one by shifting its first letter, so a
        // first letter outside a to z would break the expectation.
        EXPECT_EQ(argv[i + 1], std::string(1, static_cast<char>(lower[0] - 'a' + 'A')) + lower.substr(1));
    }
    // -Fn asks for field output, one item per line with a letter in front, which is the form
    // listening_ports reads.
    EXPECT_EQ(std::vector<std::string>(argv.end() - 3, argv.end()),
              (std::vector<std::string>{"-i4TCP", "-sTCP:LISTEN", "-Fn"}));
}

TEST(ModelList, KeepsRunnableIdsSortedAndDistinct) {
    // Entries that cannot be used are skipped one by one without failing the list: a missing,
    // empty or non-text id, an entry that is no object, and an id of 257 bytes where 256 is still
    // kept. The cloud endings are matched case-sensitively, so z-Cloud stays.
    auto ids = read_model_list(
        R"({"object":"list","data":[{"id":"b"},{"id":"a"},{"id":"b"},{"id":"x:cloud"},{"id":"y-cloud"},)"
        R"({"id":"z-Cloud"},{"id":""},{"name":"n"},{"id":7},"text",{"id":")" +
        std::string(257, 'l') + R"("},{"id":")" + std::string(256, 'k') + R"("}]})");
    ASSERT_TRUE(ids) << ids.error().message;
    EXPECT_EQ(*ids, (std::vector<std::string>{"a", "b", std::string(256, 'k'), "z-Cloud"}));

    struct Case {
        const char* body;
        const char* sentence;
    };
    // An empty sentence stands for success. Valid JSON of the wrong shape and text that is no JSON
    // at all get different sentences, while an empty data array is a valid list.
    for (const Case& c : std::vector<Case>{
             {R"({"data":[]})", ""},
             {R"({"models":[]})", "This port does not expose an OpenAI-compatible model list"},
             {R"([{"id":"a"}])", "This port does not expose an OpenAI-compatible model list"},
             {R"({"data":{"id":"a"}})", "This port does not expose an OpenAI-compatible model list"},
             {"<html>", "Invalid local model list"},
         }) {
        auto read = read_model_list(c.body);
        EXPECT_EQ(read ? "" : read.error().message, c.sentence) << c.body;
    }
}

class LocalServersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(t.setup_status().ok()) << t.setup_status().error().message;
        // The commands refuse to work while this flag is off, so it is raised before each test;
        // the port test lowers it again to see the refusal.
        t.app().state<utility::UtilityState>()->launcher_enabled = true;
    }
    // Folds success and failure into one string, the compact JSON or the error sentence, so that a
    // table needs a single answer column for both.
    std::string models_of(std::uint16_t port) {
        auto outcome = t.call("utility_local_models", R"({"port":)" + std::to_string(port) + "}");
        return outcome.ok() ? outcome.json().dump() : testing::error_text(outcome);
    }
    TestApp t;
};

TEST_F(LocalServersTest, ModelsOfAPortOrTheSentenceOfWhatWentWrong) {
    FakeModelServer server;
    const std::string port = std::to_string(server.port());
    // The third name ends in -cloud and is filtered out; the other two come back sorted rather
    // than in the server's order.
    server.on("GET", "/v1/models", testing::model_list({"qwen3:8b", "llama3.2:latest", "gpt-oss:120b-cloud"}));
    EXPECT_EQ(models_of(server.port()), R"(["llama3.2:latest","qwen3:8b"])");
    EXPECT_EQ(server.requests_to("/v1/models").size(), 1u);

    struct Case {
        const char* name;
        testing::ModelReply reply;
        std::string answer;
    };
    testing::ModelReply exactly = testing::json_reply(200, R"({"data":[)");
    // Sizes the filler so that the opening piece, the two closing bytes and the filler add up to
    // the limit exactly. With the 9-byte opening, the filler is the limit minus 11.
    exactly.filler_bytes = kMaxModelListBytes - exactly.pieces[0].size() - 2;
    exactly.pieces.push_back("]}");
    // Copied after the closing piece was added, so both replies differ by one filler byte only and
    // the pair pins the limit from both sides.
    testing::ModelReply one_more = exactly;
    one_more.filler_bytes += 1;
    std::vector<Case> cases = {
        {"not found", testing::json_reply(404, R"({"error":"404 page not found"})"),
         "Model discovery on port " + port + " returned 404 Not Found"},
        {"server error", testing::json_reply(500, "{}"), "Model discovery on port " + port + " returned 500 Internal Server Error"},
        {"no list", testing::json_reply(200, R"({"models":[]})"), "This port does not expose an OpenAI-compatible model list"},
        {"empty list", testing::json_reply(200, R"({"object":"list","data":[]})"), "[]"},
        {"not JSON", testing::json_reply(200, "Ollama is running"), "Invalid local model list"},
        {"exactly 2 MiB", exactly, "[]"},
        {"one byte more", one_more, "Local model list is too large"},
    };
    // The blank filler comes after the closing brackets: white space after
    // the document, so the 2 MiB body is still a valid, empty list.
    for (auto& c : cases) {
        // Replaces the reply of the round before on the same server, so the port in the expected
        // sentences stays valid.
        server.on("GET", "/v1/models", c.reply);
        EXPECT_EQ(models_of(server.port()), c.answer) << c.name;
    }

    testing::ModelReply slow = testing::model_list({"a"});
    // The answer must equal that of a port with no server, so the command has to give up waiting
    // before the six seconds are over.
    slow.head_delay = std::chrono::seconds(6);
    server.on("GET", "/v1/models", slow);
    EXPECT_EQ(models_of(server.port()),
              "No model server responded on port " + port + ". Start your server, then refresh models.");
}

TEST_F(LocalServersTest, PortsWithoutAServerZeroAndTooLarge) {
    std::uint16_t free_port;
    {
        FakeModelServer gone;
        // The number outlives the server: leaving this scope closes the listener, which yields a
        // port that was valid a moment ago but has nobody behind it.
        free_port = gone.port();
    }
    EXPECT_EQ(models_of(free_port), "No model server responded on port " + std::to_string(free_port) +
                                        ". Start your server, then refresh models.");
    EXPECT_EQ(models_of(0), "Enter a localhost port from 1 to 65535");
    // One past the largest port number. Only the failure and the mention of the argument are
    // checked, not the full wording.
    auto too_large = t.call("utility_local_models", R"({"port":65536})");
    EXPECT_FALSE(too_large.ok());
    EXPECT_NE(testing::error_text(too_large).find("port"), std::string::npos);

    t.app().state<utility::UtilityState>()->launcher_enabled = false;
    // Port 0 gave the range sentence above; now the launcher sentence comes instead, so the flag
    // is tested before the port.
    EXPECT_EQ(models_of(0), "Enable Launcher in Desktop settings");
    EXPECT_EQ(testing::error_text(t.call("utility_local_servers")), "Enable Launcher in Desktop settings");
}

TEST(LocalModelListeners, OnlyThisUsersListenerIsAsked) {
    auto listeners = std::make_shared<testing::ScriptedLoopbackListeners>();
    testing::TestAppOptions options;
    // The scripted owner lookup has to be in the options before the TestApp is built from them.
    options.platform.loopback_listeners = listeners;
    TestApp t(std::move(options));
    ASSERT_TRUE(t.setup_status().ok()) << t.setup_status().error().message;
    t.app().state<utility::UtilityState>()->launcher_enabled = true;
    FakeModelServer server;
    server.on("GET", "/v1/models", testing::model_list({"qwen3:8b"}));
    const std::string port = std::to_string(server.port());

    struct Case {
        native::ListenerOwner owner;
        std::string answer;
    } cases[] = {
        {native::ListenerOwner::other_user,
         "Port " + port + " is served by another user's program. Start your own model server, then refresh models."},
        {native::ListenerOwner::unknown, "Could not check which program listens on port " + port + "."},
        {native::ListenerOwner::this_user, R"(["qwen3:8b"])"},
    };
    for (const auto& c : cases) {
        listeners->set(server.port(), c.owner);
        auto outcome = t.call("utility_local_models", R"({"port":)" + port + "}");
        EXPECT_EQ(outcome.ok() ? outcome.json().dump() : testing::error_text(outcome), c.answer);
    }
    // The allowed owner comes last in the table, so a total of one request proves that the two
    // refused owners were turned away before anything was sent to the port.
    EXPECT_EQ(server.requests_to("/v1/models").size(), 1u);
}

// A process named like a known server application, listening on loopback.
class NamedListener {
public:
    NamedListener(const std::filesystem::path& folder, const std::string& name) {
        const auto program = folder / name;
        // The lister selects by process name, which follows the file name of the executable, so
        // the fixture is copied under the wanted name instead of being passed an argument.
        std::filesystem::copy_file(KOVA_LISTENING_FIXTURE, program);
        int in[2], out[2];
        // Close-on-exec keeps the raw pipe ends out of the child; the duplicates made on
        // descriptors 0 and 1 do not carry the flag and survive. A child that kept a write end of
        // its own input would never see that input end.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string path = program.string();
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        // posix_spawn returns an error number and may leave the pid unspecified, hence the reset
        // to -1, which the destructor takes as no child to wait for.
        if (::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        // Blocks until the child has written its port as a line. The parent closed its copy of the
        // write end first, so a child that dies early ends the loop instead of hanging it.
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        if (!line.empty()) port_ = static_cast<std::uint16_t>(std::stoi(line));
    }
    // Closing the pipe comes first because it gives the child its end of input; waitpid then
    // blocks until the child exits and reaps it.
    ~NamedListener() {
        if (stdin_ >= 0) ::close(stdin_);
        if (pid_ > 0) {
            int status;
            ::waitpid(pid_, &status, 0);
        }
    }
    std::uint16_t port() const { return port_; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    // Stays 0 when a pipe, the spawn or the port line failed, which the test checks before it goes
    // on.
    std::uint16_t port_ = 0;
};

TEST(LocalServerDiscovery, FindsAProcessOfAKnownServerListeningOnLoopback) {
    if (!std::filesystem::exists(kListerPath)) GTEST_SKIP() << "the open-files lister is not installed (scripts/setup)";
    // The real lister, run by the real runner.
    testing::TestAppOptions options;
    options.platform.processes = native::make_posix_child_processes();
    TestApp t(std::move(options));
    ASSERT_TRUE(t.setup_status().ok());
    t.app().state<utility::UtilityState>()->launcher_enabled = true;
    // Declared before the listeners, so it is destroyed after them and the executables are still
    // there while the children run.
    testing::TempDir folder;
    NamedListener server(folder.path(), "burrow-server");
    NamedListener other(folder.path(), "unrelated-srv");
    ASSERT_NE(server.port(), 0);
    ASSERT_NE(other.port(), 0);

    auto outcome = t.call("utility_local_servers");
    ASSERT_TRUE(outcome.ok()) << testing::error_text(outcome);
    ASSERT_TRUE(outcome.json().is_array());
    std::vector<std::uint16_t> ports = outcome.json().get<std::vector<std::uint16_t>>();
    // Looks for membership instead of comparing whole lists, since the machine running the test
    // may have model servers of its own.
    EXPECT_NE(std::find(ports.begin(), ports.end(), server.port()), ports.end()) << outcome.json().dump();
    EXPECT_EQ(std::find(ports.begin(), ports.end(), other.port()), ports.end()) << outcome.json().dump();
}

TEST(LocalServerDiscovery, AListerThatCannotRunGivesNoPorts) {
    auto scripted = std::make_shared<testing::ScriptedChildProcesses>();
    testing::TestAppOptions options;
    options.platform.processes = scripted;
    TestApp t(std::move(options));
    ASSERT_TRUE(t.setup_status().ok());
    t.app().state<utility::UtilityState>()->launcher_enabled = true;
    // No answer has been scripted for the lister yet. The command still succeeds, with an empty
    // array instead of an error.
    auto missing = t.call("utility_local_servers");
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(missing.json(), Json::array());

    native::ProcessRun found;
    found.exit_code = 0;
    found.output = "p4242\nf7\nn127.0.0.1:8080\n";
    scripted->answer(kListerPath, found);
    EXPECT_EQ(t.call("utility_local_servers").json(), Json::array({8080}));
    auto sent = scripted->requests().back();
    const auto command = lister_command();
    // The program path travels apart from the arguments, so the first element of lister_command is
    // left out of the comparison.
    EXPECT_EQ(sent.arguments, std::vector<std::string>(command.begin() + 1, command.end()));
}

}  // namespace
}  // namespace kova_desktop
