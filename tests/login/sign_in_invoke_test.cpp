// The whole browser sign-in through kova-invoke against the fake workspace
// service and the real keyring: code mode, the browser hand-back, and the
// refusals on the way.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <fstream>
#include <future>
#include <thread>

#include <httplib.h>

#include "fakes/workspace_service/fake_workspace_service.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"
#include "login/saved_session.hpp"
#include "login/sign_in.hpp"

namespace kova_desktop::login {
namespace {

using namespace std::chrono_literals;
using testing::FakeReply;
using testing::FakeWorkspaceService;
using testing::invoke;
using Json = nlohmann::json;

// kova-invoke has no window system: opening the workspace window is the one
// step of a finished sign-in that it cannot do.
constexpr const char* kNoWorkspaceWindow = "There is no window system to open workspace.";

class SignInFlow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.empty());
        std::filesystem::create_directories(dir_ / "data");
        // "Google Chrome" is a desktop entry that records the address it was given.
        opened_ = dir_ / "opened.txt";
        auto recorder = dir_ / "record-url";
        // The script appends one line per opening, so the file does not exist until the browser
        // has been opened.
        std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened_.string() << "'\n";
        // A file written through a stream is not executable, and the desktop entry could not start
        // it.
        std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
        // XDG_DATA_HOME must be set, as its value goes straight into a path. An entry of the same
        // name in that folder is overwritten.
        auto applications = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "applications";
        std::filesystem::create_directories(applications);
        std::ofstream(applications / "google-chrome.desktop")
            << "[Desktop Entry]\nType=Application\nName=Google Chrome\nExec=" << recorder.string() << " %u\n";
        auto keyring = native::make_system_keyring();
        ASSERT_TRUE(delete_saved_session(*keyring).ok());
    }

    // Each call starts a new process on the same data folder, so a session survives from one run
    // to the next only through the keyring.
    testing::InvokeRun run(const std::vector<std::string>& calls) {
        return invoke(dir_ / "data", calls, service_.environment());
    }

    // The browser starts on its own time, so this looks every 20 ms until a line can be read. An
    // empty result means that nothing was opened within the limit, which one test expects.
    std::string opened_address(std::chrono::milliseconds limit = 5s) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            std::ifstream in(opened_);
            std::string line;
            if (std::getline(in, line)) return line;
            std::this_thread::sleep_for(20ms);
        }
        return "";
    }

    // The id and code stay the same in each started sign-in; only the address varies, since it
    // decides whether the browser can return.
    FakeReply started(const std::string& url) {
        return FakeReply::json(200, Json{{"id", "flow_7"}, {"code", "042042"}, {"url", url}}.dump());
    }

    FakeReply issued_cookie() {
        FakeReply reply = FakeReply::json(200, "{}");
        reply.header("Set-Cookie", "__Host-kova_session=tok123; Path=/; Secure; HttpOnly");
        return reply;
    }

    // The code is percent-encoded in the address: "xchg%2B1" must reach the exchange as "xchg+1".
    Json connected_answer() {
        return Json{{"url", service_.origin() + "/api/auth/desktop/session?next=%2Fhome"},
                    {"native_url", service_.origin() + "/api/auth/desktop/native-session?code=xchg%2B1"}};
    }

    FakeWorkspaceService service_;
    testing::TempDir folder_;
    const std::filesystem::path& dir_ = folder_.path();
    std::filesystem::path opened_;
};

TEST_F(SignInFlow, CodeModeSignsInAndStoresTheSession) {
    service_.on("POST", "/api/auth/desktop/start", started(service_.origin() + "/desktop-login"));
    // A null url means that the sign-in is not approved yet, so the first poll answers "pending"
    // and the second one finishes.
    service_.then("POST", "/api/auth/desktop/poll", FakeReply::json(200, R"({"url":null})"));
    service_.then("POST", "/api/auth/desktop/poll", FakeReply::json(200, connected_answer().dump()));
    service_.on("POST", "/api/auth/desktop/native-session", issued_cookie());

    auto result = run({"begin_login", "--", "open_login", R"({"code":"042042","copyCode":false,"useCode":true})", "--",
                       "poll_login", "--", "poll_login", "--", "utility_session_status", "--", "poll_login"});
    auto answers = result.answers();
    ASSERT_EQ(answers.size(), 6u) << result.err;
    // The sign-in address has no port parameter naming the app's listener, so canReturn is false
    // and the user has to type the code.
    EXPECT_EQ(answers[0], Json({{"ok", {{"code", "042042"}, {"canReturn", false}}}}));
    EXPECT_EQ(answers[1], Json({{"ok", nullptr}}));
    EXPECT_EQ(answers[2], Json({{"ok", "pending"}}));
    // Signed in and stored; only the workspace window cannot open without a
    // window system, which ends the poll with the window system's sentence.
    EXPECT_EQ(answers[3], Json({{"error", kNoWorkspaceWindow}}));
    EXPECT_EQ(answers[4], Json({{"ok", true}}));
    EXPECT_EQ(answers[5], Json({{"error", "Sign-in cancelled"}})) << "the finished sign-in is gone";
    EXPECT_EQ(result.events_named("utility-session-changed"), 1);
    // useCode is what adds "mode=code" to the address the service gave.
    EXPECT_EQ(opened_address(), service_.origin() + "/desktop-login?mode=code");

    auto start = service_.requests_to("/api/auth/desktop/start");
    auto polls = service_.requests_to("/api/auth/desktop/poll");
    auto exchange = service_.requests_to("/api/auth/desktop/native-session");
    ASSERT_EQ(start.size(), 1u);
    ASSERT_EQ(polls.size(), 2u);
    ASSERT_EQ(exchange.size(), 1u);
    Json start_body = Json::parse(start[0].body);
    Json poll_body = Json::parse(polls[1].body);
    // The verifier is random, so it is taken from the recorded poll and then used to check the
    // challenge sent at the start.
    std::string verifier = poll_body["verifier"];
    EXPECT_EQ(start_body["challenge"], challenge_for(verifier));
    // The port is offered at the start even though this sign-in ends up using the code, because
    // the app cannot know yet what address the service will answer with.
    EXPECT_TRUE(start_body["loopbackPort"].is_number_integer());
    // The whole object is compared, so a poll without a browser return must not carry a ticket
    // field.
    EXPECT_EQ(poll_body, Json({{"id", "flow_7"}, {"utilities", true}, {"verifier", verifier}}));
    EXPECT_EQ(Json::parse(exchange[0].body), Json({{"code", "xchg+1"}, {"verifier", verifier}}));
    // No session exists until the exchange has answered, so none of the sign-in requests may carry
    // a cookie; they send no Origin either.
    for (const auto& r : service_.requests()) {
        EXPECT_FALSE(r.has_header("Cookie")) << r.path;
        EXPECT_FALSE(r.has_header("Origin")) << r.path;
        EXPECT_EQ(r.content_type, "application/json");
    }

    auto keyring = native::make_system_keyring();
    auto saved = read_saved_session_quietly(*keyring);
    ASSERT_TRUE(std::holds_alternative<std::string>(saved));
    EXPECT_EQ(std::get<std::string>(saved), "__Host-kova_session=tok123");
    // This run is a new process with empty memory, so "ready" can only come from the keyring.
    auto later = run({"utility_restore_session", "--", "utility_session_status"});
    ASSERT_EQ(later.answers().size(), 2u);
    EXPECT_EQ(later.answers()[0], Json({{"ok", "ready"}}));
    EXPECT_EQ(later.answers()[1], Json({{"ok", true}}));
}

TEST_F(SignInFlow, TheBrowserHandsTheApprovalBack) {
    // The app picks the port at run time, so the reply is built from the request and names that
    // port in the address. This is what makes canReturn true.
    service_.respond("POST", "/api/auth/desktop/start", [&](const testing::RecordedRequest& r) {
        int port = Json::parse(r.body)["loopbackPort"];
        return started(service_.origin() + "/desktop-login?port=" + std::to_string(port));
    });
    // The service approves only a poll that carries the ticket from the browser; without it the
    // sign-in would stay pending.
    service_.respond("POST", "/api/auth/desktop/poll", [&](const testing::RecordedRequest& r) {
        Json body = Json::parse(r.body);
        if (body.value("ticket", "") == "tkt_1") return FakeReply::json(200, connected_answer().dump());
        return FakeReply::json(200, R"({"url":null})");
    });
    service_.on("POST", "/api/auth/desktop/native-session", issued_cookie());

    // The run returns only when its last call has ended, while poll_login needs the browser's
    // post. It therefore runs on another thread and this one plays the browser.
    auto running = std::async(std::launch::async, [&] {
        return run({"begin_login", "--", "open_login", R"({"code":"042042","copyCode":false,"useCode":false})", "--",
                    "poll_login", "--", "utility_session_status"});
    });
    // The browser opens the sign-in page, then posts the form back as the
    // service's page would.
    std::string address = opened_address(10s);
    ASSERT_FALSE(address.empty());
    // An address in the file proves that the start request was already recorded, so taking the
    // first one cannot fail.
    int port = Json::parse(service_.requests_to("/api/auth/desktop/start").at(0).body)["loopbackPort"];
    EXPECT_EQ(address, service_.origin() + "/desktop-login?port=" + std::to_string(port));
    httplib::Client browser("127.0.0.1", port);
    httplib::Headers headers = {{"Origin", service_.origin()}};
    // The path ends in the id the service gave the sign-in, and the Origin is the service's own,
    // as a form posted from its page would send.
    auto handed = browser.Post("/kova/desktop/flow_7", headers, "ticket=tkt_1", "application/x-www-form-urlencoded");
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->status, 303);
    // The browser is sent back to the page it came from. The address already has a query, so the
    // marker is joined with "&".
    EXPECT_EQ(handed->get_header_value("location"), address + "&returned=1");

    auto result = running.get();
    auto answers = result.answers();
    ASSERT_EQ(answers.size(), 4u) << result.err;
    EXPECT_EQ(answers[0], Json({{"ok", {{"code", "042042"}, {"canReturn", true}}}}));
    EXPECT_EQ(answers[2], Json({{"error", kNoWorkspaceWindow}}));
    EXPECT_EQ(answers[3], Json({{"ok", true}}));
    auto polls = service_.requests_to("/api/auth/desktop/poll");
    // The only poll already carries the ticket, so poll_login held its request back until the
    // browser had returned.
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_EQ(Json::parse(polls[0].body)["ticket"], "tkt_1");
    // The sign-in is over: the return server is gone.
    EXPECT_FALSE(browser.Post("/kova/desktop/flow_7", headers, "ticket=tkt_2", "application/x-www-form-urlencoded"));
}

TEST_F(SignInFlow, RefusalsOnTheWay) {
    service_.on("POST", "/api/auth/desktop/start", FakeReply::json(503, "{}"));
    // The start failed, so no sign-in exists for the other two calls: the poll answers as
    // cancelled and the opening as expired.
    auto refused = run({"begin_login", "--", "poll_login", "--", "open_login",
                        R"({"code":"042042","copyCode":false,"useCode":false})"});
    ASSERT_EQ(refused.answers().size(), 3u) << refused.err;
    EXPECT_EQ(refused.answers()[0], Json({{"error", "Sign-in could not start. Please wait a minute and try again."}}));
    EXPECT_EQ(refused.answers()[1], Json({{"error", "Sign-in cancelled"}}));
    EXPECT_EQ(refused.answers()[2], Json({{"error", "Sign-in expired. Start again."}}));

    service_.on("POST", "/api/auth/desktop/start",
                FakeReply::json(200, Json{{"id", "f"}, {"code", "04204a"}, {"url", service_.origin() + "/desktop-login"}}.dump()));
    // The service gives its start answers in the order set here: a code with a letter, an address
    // on another host, then a good one. The good one also serves the run that asks for a copy.
    service_.then("POST", "/api/auth/desktop/start", started("https://elsewhere.test/desktop-login"));
    service_.then("POST", "/api/auth/desktop/start", started(service_.origin() + "/desktop-login"));
    auto checked = run({"begin_login", "--", "begin_login", "--", "begin_login", "--", "cancel_login", "--", "open_login",
                        R"({"code":"042042","copyCode":false,"useCode":false})"});
    ASSERT_EQ(checked.answers().size(), 5u) << checked.err;
    EXPECT_EQ(checked.answers()[0], Json({{"error", "Invalid sign-in code. Try again."}}));
    EXPECT_EQ(checked.answers()[1], Json({{"error", "Invalid sign-in response"}}));
    EXPECT_EQ(checked.answers()[2]["ok"]["code"], "042042");
    // The cancel drops the sign-in that the third begin_login started, which is why opening it
    // with the right code is refused.
    EXPECT_EQ(checked.answers()[3], Json({{"ok", nullptr}}));
    EXPECT_EQ(checked.answers()[4], Json({{"error", "Sign-in expired. Start again."}}));

    // The copy needs a clipboard; without one the browser is not opened.
    auto copy = run({"begin_login", "--", "open_login", R"({"code":"042042","copyCode":true,"useCode":true})"});
    EXPECT_EQ(copy.last(), Json({{"error", "Copy the code shown here, then open Chrome."}}));
    // The file covers every run of this test, so an empty result shows that none of the refusals
    // opened the browser. The short limit is enough because the runs have already ended.
    EXPECT_EQ(opened_address(300ms), "");
}

TEST_F(SignInFlow, AHugeStartAnswerIsCutOffWithBoundedMemory) {
    // The text value is never closed, so only the size limit can end the reading before the answer
    // does.
    FakeReply huge = FakeReply::json(200, R"({"id":")");
    // The answer is 192 times the 8 MiB limit, so an app that kept it all would pass the memory
    // bound below many times over.
    huge.filler_bytes = std::uint64_t{3} << 29;  // 1.5 GiB, generated as it is sent
    huge.filler = '7';
    service_.on("POST", "/api/auth/desktop/start", huge);
    auto result = run({"begin_login"});
    ASSERT_EQ(result.answers().size(), 1u) << result.err;
    EXPECT_EQ(result.last(), Json({{"error", "Could not read the sign-in answer: Answer exceeds the 8 MiB limit"}}));
    // The largest child this test has waited for, kova-invoke included.
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    // Linux reports this figure in KiB, so the bound is 262144 KiB, or 256 MiB.
    EXPECT_LT(children.ru_maxrss, 256 * 1024) << "KiB at the peak";
}

}  // namespace
}  // namespace kova_desktop::login
