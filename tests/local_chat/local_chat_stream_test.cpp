// A local chat turn through the real command gate against the fake model
// servers: the request, the relayed events, the stored turn and statistics,
// failures with their sentences, and a stop in the middle of the answer.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/unique_fd.hpp"
#include "fakes/loopback_listeners/scripted_loopback_listeners.hpp"
#include "fakes/model_servers/fake_model_server.hpp"
#include "fakes/model_servers/private_network.hpp"
#include "json/strict_json.hpp"
#include "support/test_app.hpp"
#include "utility/local_chat/store/local_system_prompt.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using namespace std::chrono_literals;
using testing::FakeModelServer;
using testing::ModelReply;
using testing::TestApp;

const std::string kCompletions = "/v1/chat/completions";

// Drives turns through the real commands of one `TestApp` and reads back what they left: relayed
// messages, window events, the stored conversation and the statistics rows. `start` and
// `wait_answer` are for a turn the test has to act on while it runs; other turns go through
// `TestApp::call`. There is one slot for an answer, so only one started turn may be pending at a
// time. The app is held by reference and must outlive this object.
class LocalChatTurn {
public:
    // The launcher switch goes on here because the chat commands refuse with "Enable Launcher in
    // Desktop settings" while it is off.
    explicit LocalChatTurn(TestApp& t) : t_(t) { t_.app().state<utility::UtilityState>()->launcher_enabled = true; }

    // The arguments are pasted into the JSON text unescaped, so `request` must need no escaping.
    // `extra` lands inside the `input` object right after the model and therefore has to begin
    // with its own comma, as in `,"conversationId":"local_t1"`.
    static std::string input(const std::string& request, std::uint16_t port, const std::string& extra = "") {
        return R"({"input":{"requestId":")" + request + R"(","prompt":"Hi","port":)" + std::to_string(port) +
               R"(,"model":"llama3.2:latest")" + extra + R"(},"onEvent":"__CHANNEL__:1"})";
    }

    // Starts a turn without waiting; `wait_answer` collects it.
    void start(const std::string& payload, const std::string& label = "launcher") {
        auto parsed = json::parse_payload(payload);
        ASSERT_TRUE(parsed);
        // Cleared before the command is handed over; otherwise `wait_answer` could return the
        // answer of an earlier turn at once.
        answer_.reset();
        CommandCall call{"utility_local_chat_stream", CommandPayload(std::move(parsed).value()), label,
                         [this](CommandOutcome outcome) {
                             // The answer may come from another thread, hence the lock. The wake
                             // that follows makes the main loop look again at the condition
                             // `wait_answer` runs it with. The callback keeps `this`, so this
                             // object has to live until the turn has answered.
                             std::lock_guard lock(mutex_);
                             answer_ = std::move(outcome);
                             t_.runtime().main().wake();
                         }};
        handle_command(t_.app(), std::move(call));
    }
    CommandOutcome wait_answer() {
        // Runs the main loop on the calling thread and has no time limit of its own: a turn that
        // never answers hangs the test here.
        t_.runtime().main().run_until([&] {
            std::lock_guard lock(mutex_);
            return answer_.has_value();
        });
        std::lock_guard lock(mutex_);
        return *answer_;
    }

    // Returns the payloads of all recorded messages in order, without sorting them by request. A
    // test that runs several turns should therefore look at the last message and not at fixed
    // positions.
    std::vector<Json> channel() const {
        std::vector<Json> out;
        for (const auto& m : t_.events().messages()) out.push_back(m.payload);
        return out;
    }
    // Keeps only the events named `utility-chat-event`, because other events of the app may be
    // recorded in the same list.
    std::vector<Json> window_events() const {
        std::vector<Json> out;
        for (const auto& e : t_.events().events())
            if (e.name == "utility-chat-event") out.push_back(e.payload);
        return out;
    }
    Json conversation(const std::string& id) {
        auto outcome = t_.call("utility_local_chat_get", R"({"input":{"id":")" + id + R"("}})");
        // A function that returns a value cannot use `ASSERT_TRUE`, so a failed call is recorded
        // and a null value returned. The caller's comparisons then fail one by one on nulls
        // instead of ending the process.
        EXPECT_TRUE(outcome.ok()) << testing::error_text(outcome);
        return outcome.ok() ? outcome.json() : Json();
    }
    // outcome, details of each pass of the request
    std::vector<std::pair<std::string, Json>> passes(const std::string& request) {
        // Reads the table directly, past the commands. The lock on the store is held until this
        // function returns, so no command that needs the store may be called while `db` lives.
        auto db = t_.app().state<utility::UtilityState>()->store.lock();
        auto st = (*db)->prepare("SELECT outcome, details FROM local_inference_stats WHERE request=?1 ORDER BY pass_index");
        // Parameters are counted from 1 but result columns from 0. The details column can be NULL,
        // which comes out as a null `Json`.
        st->bind(1, request);
        std::vector<std::pair<std::string, Json>> out;
        while (*st->step()) {
            auto details = st->optional_text(1);
            out.emplace_back(st->text(0), details ? Json::parse(*details) : Json());
        }
        return out;
    }

private:
    TestApp& t_;
    std::mutex mutex_;
    std::optional<CommandOutcome> answer_;
};

// Fixture for turns against one fake server on a port of its own. Members are destroyed in reverse
// order, so `turn` goes before the app it refers to, and the app goes before the server it may
// still be talking to. Keep that order when adding members.
class LocalChatStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(t.setup_status().ok()) << t.setup_status().error().message;
        // A turn asks for this list before it sends the prompt, so each test needs it. A test that
        // wants another list replaces it with a further `on` for the same path.
        server.on("GET", "/v1/models", testing::model_list({"llama3.2:latest", "qwen3:8b"}));
    }
    // Waits for the background jobs of the turn before the members are destroyed, since a job may
    // still use the app or the server.
    void TearDown() override { t.runtime().blocking().wait_idle(); }

    FakeModelServer server;
    TestApp t;
    LocalChatTurn turn{t};
};

// The server is ready to answer both questions, so the empty request lists at the end show that
// the refusal came first and not that the server failed.
TEST(LocalChatListeners, AnotherUsersListenerGetsNeitherPromptNorQuestion) {
    auto listeners = std::make_shared<testing::ScriptedLoopbackListeners>();
    testing::TestAppOptions options;
    options.platform.loopback_listeners = listeners;
    TestApp t(std::move(options));
    ASSERT_TRUE(t.setup_status().ok()) << t.setup_status().error().message;
    LocalChatTurn turn{t};
    FakeModelServer server;
    server.on("GET", "/v1/models", testing::model_list({"llama3.2:latest"}));
    server.on("POST", kCompletions, testing::completion_stream({testing::openai_delta("Hi", "stop")}));
    // The port is known only once the server runs, which is after the app was built. The test
    // keeps its own pointer to the scripted listeners so that it can still set the owner now.
    listeners->set(server.port(), native::ListenerOwner::other_user);

    auto outcome = t.call("utility_local_chat_stream", LocalChatTurn::input("local_other", server.port()), "launcher");
    EXPECT_EQ(testing::error_text(outcome), "Port " + std::to_string(server.port()) +
                                                " is served by another user's program. Start your own model server, "
                                                "then refresh models.");
    EXPECT_TRUE(server.requests_to("/v1/models").empty());
    EXPECT_TRUE(server.requests_to(kCompletions).empty());
    t.runtime().blocking().wait_idle();
}

// A listener of user `nobody` on 127.0.0.1, in a child process: it takes
// every connection and counts the bytes it is sent, until the test lets go.
class OtherUsersListener {
public:
    // Two pipes join the test and the child. `ready_` carries the port and later the counts from
    // the child to the test. `hold_` never carries a byte: closing its write end is the signal to
    // stop. If a pipe cannot be made, the port stays 0, which the test checks for.
    OtherUsersListener() {
        if (::pipe2(ready_, O_CLOEXEC) != 0 || ::pipe2(hold_, O_CLOEXEC) != 0) return;
        child_ = ::fork();
        // `serve` does not return, so the child never runs on into the test's own code.
        if (child_ == 0) serve();
        ::close(ready_[1]);
        ::close(hold_[0]);
        // Blocks until the child has written its port or is gone. The parent has closed its copy
        // of the write end, so a child that exits early gives end of file instead of a hang; the
        // short read then sets the port to 0.
        if (child_ < 0 || ::read(ready_[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    }
    // Also ends and collects the child when an assertion made the test return early.
    ~OtherUsersListener() { received(); }

    std::uint16_t port() const { return port_; }

    // Ends the listener; what it was sent, in connections and bytes.
    std::pair<long, long> received() {
        // After the first call `child_` is 0, so a later call, including the one from the
        // destructor, only repeats the kept counts and does not close the pipe ends twice.
        if (child_ <= 0) return counts_;
        ::close(hold_[1]);
        long counts[2] = {-1, -1};
        // The child writes its counts only after it has left its loop, so this read waits for
        // that. A short read leaves the counts at -1, which no real result can match.
        if (::read(ready_[0], counts, sizeof counts) == sizeof counts) counts_ = {counts[0], counts[1]};
        ::close(ready_[0]);
        ::waitpid(child_, nullptr, 0);
        child_ = 0;
        return counts_;
    }

private:
    // Only system calls from here: the test process has other threads.
    [[noreturn]] void serve() {
        // Its own copies of the test's pipe ends go, so that the test's
        // letting go reaches it.
        ::close(ready_[0]);
        ::close(hold_[1]);
        // The group has to change first: once the process has given up root with `setuid`, it may
        // no longer change its group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // `sin_port` stays 0 from the initialiser, so the system picks a free port; `getsockname`
        // then writes the chosen one back into `address`.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 8) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ::_exit(3);
        const std::uint16_t port = ntohs(address.sin_port);
        // The port crosses the pipe as raw bytes in host order. That is fine between two processes
        // of one machine, and the parent reads the same type.
        if (::write(ready_[1], &port, sizeof port) != sizeof port) ::_exit(4);
        long counts[2] = {0, 0};
        for (;;) {
            pollfd fds[2] = {{listener, POLLIN, 0}, {hold_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            // Any event counts here, not just `POLLIN`: when the last write end of a pipe closes,
            // the reader may be told by a hang-up alone.
            if (fds[1].revents) break;  // the test let go
            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection < 0) continue;
            // Counted before anything is read, so a connection that sends nothing still shows up
            // in the result.
            ++counts[0];
            char buffer[4096];
            pollfd in{connection, POLLIN, 0};
            // Reads until the other side closes, an error occurs or 500 ms pass in silence, so an
            // idle open connection cannot hold the listener up for good. The test's probe gives 1
            // byte and then end of file, which makes the counts {1, 1}.
            for (ssize_t got; ::poll(&in, 1, 500) > 0 && (got = ::recv(connection, buffer, sizeof buffer, 0)) > 0;)
                counts[1] += got;
            ::close(connection);
        }
        (void)!::write(ready_[1], counts, sizeof counts);
        ::_exit(0);
    }

    // In both pipes index 0 is the read end and index 1 the write end.
    int ready_[2] = {-1, -1};
    int hold_[2] = {-1, -1};
    pid_t child_ = -1;
    std::uint16_t port_ = 0;
    // -1 stands for "no report from the child", as distinct from 0, which would mean that nothing
    // arrived.
    std::pair<long, long> counts_{-1, -1};
};

TEST(LocalChatListeners, ARealListenerOfAnotherUserIsRefusedBeforeAnythingIsSent) {
    // The child can take on another user's identity only if the test itself runs as root.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can listen as another user";
    TestApp t;  // the kernel's own socket tables tell who listens
    ASSERT_TRUE(t.setup_status().ok()) << t.setup_status().error().message;
    LocalChatTurn turn{t};
    OtherUsersListener listener;
    // Without this check a child that failed to start would leave port 0, and the refusals below
    // would be tested against nothing.
    ASSERT_NE(listener.port(), 0) << "the listener of user 65534 did not start";
    const std::string refusal = "Port " + std::to_string(listener.port()) +
                                " is served by another user's program. Start your own model server, then refresh models.";

    {
        // The listener counts what reaches it: one connection of one byte.
        UniqueFd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(listener.port());
        ASSERT_EQ(::connect(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Shows that the listener really counts, so that a later count of 1 means the app sent
        // nothing. `MSG_NOSIGNAL` turns a closed connection into a failed assertion instead of a
        // signal that ends the process. The descriptor closes with this block, so the child need
        // not wait out its 500 ms.
        ASSERT_EQ(::send(probe.get(), "x", 1, MSG_NOSIGNAL), 1);
    }
    // Listing the models must be refused too, with the same sentence as the chat turn, because
    // that request would also reach the other user's program.
    EXPECT_EQ(testing::error_text(t.call("utility_local_models", R"({"port":)" + std::to_string(listener.port()) + "}")),
              refusal);
    EXPECT_EQ(testing::error_text(
                  t.call("utility_local_chat_stream", LocalChatTurn::input("local_nobody", listener.port()), "launcher")),
              refusal);
    // No job may be left that could still open a connection after the counts are taken.
    t.runtime().blocking().wait_idle();
    EXPECT_EQ(listener.received(), (std::pair<long, long>{1, 1})) << "only the test's own connection reached the listener";
}

TEST_F(LocalChatStreamTest, StreamsDeltasAndDoneWithUsageAndStoresTheTurn) {
    // Cut in 7-byte pieces: lines and a multi-byte character split across reads.
    server.on("POST", kCompletions,
              testing::completion_stream({testing::openai_delta("Hel"), testing::openai_delta("lo \xC3\xA9", "stop"),
                                          testing::openai_usage(10, 7, 3)},
                                         {.piece_bytes = 7}));
    auto outcome = t.call("utility_local_chat_stream", LocalChatTurn::input("local_t1", server.port()), "launcher");
    ASSERT_TRUE(outcome.ok()) << testing::error_text(outcome);
    // The command itself answers null; the text and the figures of the turn travel only in the
    // relayed messages.
    EXPECT_TRUE(outcome.json().is_null());

    auto messages = turn.channel();
    // One start, two deltas and one done. The cuts at 7 bytes must not show: the deltas arrive as
    // the model sent them, and the two bytes of the accented letter stay together.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0], (Json{{"conversationId", "local_t1"}, {"type", "start"}}));
    EXPECT_EQ(messages[1], (Json{{"text", "Hel"}, {"type", "delta"}}));
    EXPECT_EQ(messages[2], (Json{{"text", "lo \xC3\xA9"}, {"type", "delta"}}));
    const Json& done = messages[3];
    EXPECT_EQ(done["type"], "done");
    EXPECT_EQ(done["model"], "llama3.2:latest");
    EXPECT_EQ(done["usageId"], "local_t1");
    EXPECT_EQ(done["conversationId"], "local_t1");
    EXPECT_EQ(done["metrics"]["inputTokens"], 10);
    // The server reports 10 prompt tokens and 7 completion tokens, 3 of them for reasoning. The
    // reasoning is taken out of the output: 7 - 3 = 4.
    EXPECT_EQ(done["metrics"]["outputTokens"], 4);
    EXPECT_EQ(done["metrics"]["reasoningTokens"], 3);
    EXPECT_EQ(done["metrics"]["searchCalls"], 0);
    EXPECT_EQ(done["metrics"]["passes"], 1);

    auto windows = turn.window_events();
    ASSERT_EQ(windows.size(), 4u);
    EXPECT_EQ(windows[0]["assistantText"], "");
    EXPECT_EQ(windows[2]["assistantText"], "Hello \xC3\xA9");
    EXPECT_EQ(windows[2]["requestId"], "local_t1");
    EXPECT_EQ(windows[3]["event"], done);

    auto sent = server.requests_to(kCompletions);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].content_type, "application/json");
    Json system = {{"content", utility::local_chat::local_system_prompt()}, {"role", "system"}};
    // Compared as text, so an added or missing field fails the test. The keys stand in
    // alphabetical order because the JSON library sorts them, and a new request field must be put
    // in its sorted place here.
    EXPECT_EQ(sent[0].body, R"({"max_tokens":2048,"messages":[)" + system.dump() +
                                R"(,{"content":"Hi","role":"user"}],"model":"llama3.2:latest","stream":true,)"
                                R"("stream_options":{"include_usage":true}})");
    // The question for model details belongs to Ollama's own port, which `OllamaTurnTest` covers;
    // this server listens on another one.
    EXPECT_TRUE(server.requests_to("/api/show").empty());

    // A turn without a `conversationId` opens a conversation under its own request id, here with
    // the prompt as its title.
    Json stored = turn.conversation("local_t1");
    EXPECT_EQ(stored["accountId"], "local");
    EXPECT_EQ(stored["title"], "Hi");
    ASSERT_EQ(stored["messages"].size(), 2u);
    EXPECT_EQ(stored["messages"][1]["content"], "Hello \xC3\xA9");
    EXPECT_EQ(stored["messages"][1]["status"], "complete");
    EXPECT_EQ(stored["messages"][1]["metrics"]["outputTokens"], 4);
    auto passes = turn.passes("local_t1");
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].first, "complete");
    EXPECT_EQ(passes[0].second["usage"]["inputTokens"], 10);

    // The next turn of the conversation carries the first as history.
    server.on("POST", kCompletions, testing::completion_stream({testing::openai_delta("Again", "length")}, {.done = false}));
    // This reply has no [DONE], but its finish reason is "length". That is enough to end the turn
    // without an error, and the statistics record it as "truncated".
    outcome = t.call("utility_local_chat_stream",
                     LocalChatTurn::input("local_t2", server.port(), R"(,"conversationId":"local_t1")"), "chat");
    ASSERT_TRUE(outcome.ok()) << testing::error_text(outcome);
    Json second = Json::parse(server.requests_to(kCompletions).at(1).body);
    // The system prompt, the first question, its stored answer and the new question make four
    // messages, so the earlier answer stands at index 2.
    ASSERT_EQ(second["messages"].size(), 4u);
    EXPECT_EQ(second["messages"][2], (Json{{"content", "Hello \xC3\xA9"}, {"role", "assistant"}}));
    EXPECT_EQ(turn.passes("local_t2").at(0).first, "truncated");
    auto list = t.call("utility_local_chat_list");
    ASSERT_TRUE(list.ok());
    // The second turn was added to the first conversation; a turn that opened its own would make
    // this 2.
    EXPECT_EQ(list.json().size(), 1u);
}

// `sentence` is expected both as the command's error and in the last channel message.
// `stored_answer` is the text that must survive the failure, and whether it is empty decides which
// outcome the statistics show.
struct FailureCase {
    const char* name;
    ModelReply completions;
    std::string sentence;
    std::string stored_answer;
};

TEST_F(LocalChatStreamTest, FailuresEndTheTurnWithTheirSentenceAndKeepThePartialAnswer) {
    const std::string port = std::to_string(server.port());
    ModelReply long_line = testing::completion_stream({testing::openai_delta("ok")}, {.done = false});
    // The filler alone has 262144 characters, and the JSON around it makes the line longer still.
    // The short delta sent before it shows that text already received is kept.
    long_line.pieces.push_back("data: {\"x\":\"" + std::string(262144, 'a') + "\"}\n");
    ModelReply refused = testing::json_reply(500, R"({"error":{"message":"boom"}})");
    // The stored answer is what came before the failing event. With two choices in one chunk the
    // whole chunk is refused, so its "a" is lost; with text after the finish reason the earlier
    // "a" stays and "b" is dropped. White space alone counts as a turn that ended too early, yet
    // it is stored unchanged.
    std::vector<FailureCase> cases = {
        {"no [DONE] and no finish reason",
         testing::completion_stream({testing::openai_delta("Par"), testing::openai_delta("tial")}, {.done = false}),
         "Local response ended before completion", "Partial"},
        {"line over the limit", long_line, "Local model event exceeds limit", "ok"},
        {"chunk without choices", testing::completion_stream({testing::openai_delta("a"), R"({"usage":{"prompt_tokens":1}})"}),
         "Invalid local model choices", "a"},
        {"error chunk", testing::completion_stream({R"({"error":{"message":"model crashed"}})"}),
         "Local model reported an error", ""},
        {"two choices",
         testing::completion_stream({R"({"choices":[{"index":0,"delta":{"content":"a"}},{"index":1,"delta":{}}]})"}),
         "Unexpected additional local model choice", ""},
        {"text after the finish reason",
         testing::completion_stream({testing::openai_delta("a", "stop"), testing::openai_delta("b")}),
         "Unexpected additional local model choice", "a"},
        {"not JSON", testing::completion_stream({"{not json"}), "Invalid local model stream", ""},
        {"white space only", testing::completion_stream({testing::openai_delta("  \n")}),
         "Local response ended before completion", "  \n"},
        {"tool call without windows",
         testing::completion_stream({R"({"choices":[{"index":0,"delta":{"content":null,"tool_calls":[{"index":0,"id":"c1",)"
                                     R"("type":"function","function":{"name":"desktop_snapshot","arguments":"{}"}}]}}]})"}),
         "Local model requested desktop tools without attached windows", ""},
        {"refused", refused, "Local model server returned 500 Internal Server Error", ""},
    };
    int n = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("POST", kCompletions, c.completions);
        // Each case needs a fresh id, since the id also names the conversation and the statistics
        // rows that are read back below.
        const std::string request = "local_f" + std::to_string(++n);
        auto outcome = t.call("utility_local_chat_stream", LocalChatTurn::input(request, server.port()), "launcher");
        EXPECT_EQ(testing::error_text(outcome), c.sentence);
        auto messages = turn.channel();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), (Json{{"conversationId", request}, {"message", c.sentence}, {"type", "error"}}));
        Json stored = turn.conversation(request);
        EXPECT_EQ(stored["messages"][1]["status"], "interrupted");
        EXPECT_EQ(stored["messages"][1]["content"], c.stored_answer);
        auto passes = turn.passes(request);
        ASSERT_EQ(passes.size(), 1u);
        // The conversation says "interrupted" in every case, while the statistics tell two kinds
        // apart: "Partial" gives "interrupted" and an empty text gives "failed". The white space
        // case is not empty and so counts as interrupted.
        EXPECT_EQ(passes[0].first, c.stored_answer.empty() ? "failed" : "interrupted");
    }
}

TEST_F(LocalChatStreamTest, TheModelListDecidesBeforeAnythingIsSent) {
    const std::string port = std::to_string(server.port());
    struct Case {
        const char* name;
        ModelReply models;
        std::string sentence;
    };
    // An empty list and a list without the chosen model give the same sentence, whereas a reply
    // that is no OpenAI-style list gets its own. The `models` array in the second case names the
    // right model, but under the wrong key.
    const std::vector<Case> cases = {
        {"no model list", testing::json_reply(404, R"({"error":"404 page not found"})"),
         "Model discovery on port " + port + " returned 404 Not Found"},
        {"not a list", testing::json_reply(200, R"({"models":[{"name":"llama3.2:latest"}]})"),
         "This port does not expose an OpenAI-compatible model list"},
        {"model gone", testing::model_list({"qwen3:8b"}), "The selected model is no longer available. Refresh models."},
        {"empty list", testing::model_list({}), "The selected model is no longer available. Refresh models."},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", "/v1/models", c.models);
        auto outcome = t.call("utility_local_chat_stream",
                              LocalChatTurn::input("local_m" + std::to_string(++n), server.port()), "launcher");
        EXPECT_EQ(testing::error_text(outcome), c.sentence);
    }
    // Checked once for all cases: the prompt never left while the list was in doubt.
    EXPECT_TRUE(server.requests_to(kCompletions).empty());

    std::uint16_t free_port;
    {
        // The server takes a port and gives it up at the end of the block, which leaves a port
        // number that nothing listens on.
        FakeModelServer gone;
        free_port = gone.port();
    }
    auto outcome = t.call("utility_local_chat_stream", LocalChatTurn::input("local_gone", free_port), "launcher");
    EXPECT_EQ(testing::error_text(outcome), "No model server responded on port " + std::to_string(free_port) +
                                                ". Start your server, then refresh models.");
}

TEST_F(LocalChatStreamTest, InputChecksComeBeforeAnythingElse) {
    struct Case {
        std::string input;
        const char* label;
        const char* sentence;
    };
    const std::uint16_t p = server.port();
    // The first cases each break one rule of the id: no underscore after "local", a capital
    // letter, a dot, and a length of 6 + 85 = 91 characters. The case from "main" also has a bad
    // id and an empty prompt, so its sentence shows that the window is checked before the rest of
    // the input.
    const std::vector<Case> cases = {
        {LocalChatTurn::input("local", p), "launcher", "Invalid local chat input"},
        {LocalChatTurn::input("Local_x", p), "launcher", "Invalid local chat input"},
        {LocalChatTurn::input("local_a.b", p), "launcher", "Invalid local chat input"},
        {LocalChatTurn::input("local_" + std::string(85, 'x'), p), "launcher", "Invalid local chat input"},
        {LocalChatTurn::input("local_w", p, R"(,"imageIds":["a","b","c"])"), "launcher", "Invalid local chat input"},
        {R"({"input":{"requestId":"local_s","prompt":"   ","port":1,"model":"m"},"onEvent":"__CHANNEL__:1"})", "chat",
         "Invalid local chat input"},
        {R"({"input":{"requestId":"local_s","prompt":"Hi","port":1,"model":")" + std::string(257, 'm') +
             R"("},"onEvent":"__CHANNEL__:1"})",
         "chat", "Invalid local chat input"},
        {R"({"input":{"requestId":"x","prompt":"","port":1,"model":"m","desktopTools":[{"id":"w","app":"a","title":"t"}]},)"
         R"("onEvent":"__CHANNEL__:1"})",
         "main", "Desktop tools are available only in the chat windows"},
        {LocalChatTurn::input("local_big", p, R"(,"appContext":")" + std::string(96001, 'c') + "\""), "launcher",
         "Chat attachment context exceeds limit"},
        {LocalChatTurn::input("local_nc", p, R"(,"conversationId":"local_unknown")"), "launcher", "Local chat not found"},
    };
    for (const auto& c : cases) {
        auto outcome = t.call("utility_local_chat_stream", c.input, c.label);
        // Only the first 120 characters are printed, because one input carries 96001 characters of
        // context.
        EXPECT_EQ(testing::error_text(outcome), c.sentence) << c.input.substr(0, 120);
    }
    // Input refused this early sends no message at all, not even a start or an error; the caller
    // learns of it only from the command's answer.
    EXPECT_TRUE(turn.channel().empty());
    EXPECT_TRUE(server.requests_to(kCompletions).empty());

    t.app().state<utility::UtilityState>()->launcher_enabled = false;
    EXPECT_EQ(testing::error_text(t.call("utility_local_chat_stream", LocalChatTurn::input("local_off", p), "launcher")),
              "Enable Launcher in Desktop settings");
    EXPECT_EQ(testing::error_text(t.call("utility_local_chat_list")), "Enable Launcher in Desktop settings");
}

TEST_F(LocalChatStreamTest, StopInTheMiddleKeepsThePartialAnswerAsInterrupted) {
    ModelReply held = testing::completion_stream({testing::openai_delta("Par"), testing::openai_delta("tial")});
    // Keeps the two deltas and drops what follows them. The connection then stays open for 30
    // seconds, well past the 10 seconds allowed below, so a quick answer can only come from the
    // stop.
    held.pieces.resize(2);  // no [DONE]: the server keeps generating
    held.hold_open = 30s;
    server.on("POST", kCompletions, held);
    turn.start(LocalChatTurn::input("local_stop", server.port()));
    // Waits up to 1000 x 10 ms = 10 seconds for the start and both deltas, so that the stop falls
    // in the middle of the answer and not before it.
    for (int i = 0; i < 1000 && turn.channel().size() < 3; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(turn.channel().size(), 3u);
    const auto started = std::chrono::steady_clock::now();
    auto cancelled = t.call("utility_chat_cancel", R"({"input":{"requestId":"local_stop"}})");
    EXPECT_TRUE(cancelled.ok()) << testing::error_text(cancelled);
    auto outcome = turn.wait_answer();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(testing::error_text(outcome), "Stopped");
    auto messages = turn.channel();
    ASSERT_EQ(messages.size(), 4u);
    // A stop is reported in the same form as a failure, with "Stopped" as its sentence.
    EXPECT_EQ(messages[3], (Json{{"conversationId", "local_stop"}, {"message", "Stopped"}, {"type", "error"}}));
    EXPECT_EQ(turn.window_events().back()["assistantText"], "Partial");
    Json stored = turn.conversation("local_stop");
    EXPECT_EQ(stored["messages"][1]["status"], "interrupted");
    EXPECT_EQ(stored["messages"][1]["content"], "Partial");
    // Only the statistics tell a stop from a broken answer: "cancelled" here, while the stored
    // message says "interrupted" for both.
    EXPECT_EQ(turn.passes("local_stop").at(0).first, "cancelled");
    // The conversation is free for the next turn.
    server.on("POST", kCompletions, testing::completion_stream({testing::openai_delta("Next", "stop")}));
    auto next = t.call("utility_local_chat_stream",
                       LocalChatTurn::input("local_after", server.port(), R"(,"conversationId":"local_stop")"), "chat");
    EXPECT_TRUE(next.ok()) << testing::error_text(next);
}

// Ollama answers on its own port; the test takes that port in a network of
// its own so that it meets neither other tests nor a real server.
class OllamaTurnTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the server and the app are built, since a socket belongs to the network in
        // which it was created. That is why the members are optional and filled in here.
        if (!testing::enter_private_network()) GTEST_SKIP() << "no private network namespace here";
        ollama.emplace(std::uint16_t{11434});
        t.emplace();
        ASSERT_TRUE(t->setup_status().ok());
        turn.emplace(*t);
        ollama->on("GET", "/v1/models", testing::model_list({"llama3.2:latest"}));
        ollama->on("POST", kCompletions,
                   testing::completion_stream({testing::ollama_delta("Hi"), testing::ollama_delta(" there", "stop")}));
    }
    void TearDown() override {
        // Runs even when `SetUp` skipped the test, and then there is no app to wait for.
        if (t) t->runtime().blocking().wait_idle();
    }
    std::optional<FakeModelServer> ollama;
    std::optional<TestApp> t;
    std::optional<LocalChatTurn> turn;
};

TEST_F(OllamaTurnTest, TheModelDetailsDecideWhetherTheTurnIsSent) {
    struct Case {
        const char* name;
        ModelReply show;
        const char* sentence;  // "" for a completed turn
    };
    ModelReply remote = testing::json_reply(200, R"({"remote_model":"gpt-oss:120b","remote_host":"https://ollama.com:443"})");
    ModelReply empty_remote = testing::json_reply(200, R"({"remote_host":"","capabilities":["completion"]})");
    // Only a model that runs elsewhere is refused. An empty `remote_host` counts as none, and a
    // reply without capabilities is accepted, so older servers go on working.
    const std::vector<Case> cases = {
        {"downloaded, text only", testing::ollama_show(std::vector<std::string>{"completion"}), ""},
        {"older server without capabilities", testing::ollama_show(std::nullopt), ""},
        {"empty remote host", empty_remote, ""},
        {"cloud model", remote, "Select a downloaded Ollama model to chat on this Mac"},
        {"unknown model", testing::json_reply(404, R"({"error":"model 'x' not found"})"),
         "Ollama could not find the selected model"},
        {"not JSON", testing::json_reply(200, "<html>"), "Invalid Ollama model information"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ollama->on("POST", "/api/show", c.show);
        auto outcome = t->call("utility_local_chat_stream", LocalChatTurn::input("local_o" + std::to_string(++n), 11434),
                               "launcher");
        // `error_text` of a completed turn is empty, so one comparison serves both kinds of case.
        EXPECT_EQ(testing::error_text(outcome), c.sentence);
        if (*c.sentence == '\0') {
            EXPECT_EQ(turn->window_events().back()["assistantText"], "Hi there");
        }
    }
    auto shown = ollama->requests_to("/api/show");
    // The details are asked for once in every turn, even though all turns name the same model.
    ASSERT_EQ(shown.size(), cases.size());
    EXPECT_EQ(shown[0].body, R"({"model":"llama3.2:latest"})");
    // Three of the six cases complete; the other three must stop before the prompt is sent.
    EXPECT_EQ(ollama->requests_to(kCompletions).size(), 3u);
}

}  // namespace
}  // namespace kova_desktop
