// Choosing a destination and delivering captures to it, through the real
// commands, the real keyring (run under with-unlocked-keyring), real HTTPS
// on loopback to the fake workspace service and the fake S3 service, which
// checks every request's signature.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <thread>

#include "connection/session_memory.hpp"
#include "core/build_settings.hpp"
#include "fakes/s3_service/fake_s3_service.hpp"
#include "fakes/workspace_service/fake_file_uploads.hpp"
#include "fakes/workspace_service/fake_workspace_service.hpp"
#include "support/temp_dir.hpp"
#include "support/test_app.hpp"
#include "utility/capture/capture_service.hpp"
#include "utility/capture/s3_connection.hpp"
#include "utility/capture/s3_upload.hpp"
#include "utility/settings/settings_store.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::testing {
namespace {

using namespace std::chrono_literals;
using namespace utility::capture;
using json::Json;

// The access key and secret below go both to the fake S3 service in the fixture and to
// choose_s3(), so signatures match by default. A test that wants a refusal passes another secret.
// The secret and the cookie value are searched for verbatim in the last test, so they must not
// occur in ordinary text.
constexpr const char* kAccess = "AKIDKOVATEST";
constexpr const char* kSecret = "kova-secret/Key+that-must-never-show";
constexpr const char* kCookieValue = "cookie-value-that-must-never-show";
constexpr const char* kRegion = "eu-test-1";
constexpr const char* kBucket = "captures";

// The caller keeps its own shared pointer to the same fake, which is how tests script tool runs
// and read its log while the app is using it.
TestAppOptions with_tools(std::shared_ptr<FakeScreenCapture> tools) {
    TestAppOptions options;
    options.platform.screen_capture = std::move(tools);
    return options;
}

// Member order matters here. The app t_ is declared after the folders, fake services and tools, so
// it is built after them and destroyed before them. Delivery work that still runs while the app
// shuts down therefore finds its services alive.
class DeliveryTest : public ::testing::Test {
protected:
    // The body runs after the members are built, so the environment, picture folder and launcher
    // flag are set on an app that already exists.
    DeliveryTest() {
        workspace_.export_environment();
        tools_->set_pictures(pictures_.path());
        t_.app().state<utility::UtilityState>()->launcher_enabled = true;
        // Every test starts without a saved connection.
        (void)keyring().remove(build::kIdentifier, kS3Account);
    }
    // Waits for running work before any member goes away. A test that leaves a capture unfinished
    // for 20 seconds fails here, even if its own checks passed.
    ~DeliveryTest() override { EXPECT_TRUE(wait_idle()); }

    native::Keyring& keyring() { return *t_.app().platform().keyring; }
    // Relies on TestApp installing a FakeClipboardAccess. With another clipboard type the cast
    // would give null.
    FakeClipboardAccess& clipboard() { return *dynamic_cast<FakeClipboardAccess*>(t_.app().platform().clipboard.get()); }
    CaptureService& service() { return *t_.app().state<CaptureService>(); }

    // Every answer is kept, to look for secrets in them at the end.
    CommandOutcome call(const std::string& command, const std::string& payload = "{}") {
        auto outcome = t_.call(command, payload, "launcher");
        answers_ += outcome.ok() ? outcome.json_text() : error_text(outcome);
        return outcome;
    }
    // Answers the error text of a command. The tests read "" as success, so one comparison covers
    // both outcomes.
    std::string failure(const std::string& command, const std::string& payload = "{}") {
        return error_text(call(command, payload));
    }
    Json status() { return call("capture_status").json(); }
    // The test thread stands in for the main loop: tasks posted to it run only when run_pending()
    // is called, so a plain sleep would never see a capture finish. Answers false after 20 seconds
    // instead of hanging.
    bool wait_idle() {
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            t_.runtime().main().run_pending();
            if (!service().snapshot("").stage) {
                // An empty stage does not prove that the blocking pool is done. Its last jobs may
                // post to the main thread, so the pool is drained first and the main queue once
                // more after it.
                t_.runtime().blocking().wait_idle();
                t_.runtime().main().run_pending();
                return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    // A recording of `bytes` becomes the latest capture; answers its name.
    std::string record(const std::string& bytes) {
        // The tool run must be scripted before the capture starts, because the start command
        // launches it.
        tools_->script(FakeToolRun::saving(bytes));
        // EXPECT rather than ASSERT, since ASSERT macros return without a value and cannot be used
        // in a function that answers a string.
        EXPECT_TRUE(call("capture_start", R"({"mode":"record","delay":0})").ok());
        EXPECT_TRUE(wait_idle());
        return status()["latest"].get<std::string>();
    }
    // Puts the session cookie straight into the app's memory, with no sign-in request. Until a
    // test calls this, workspace deliveries are refused as locked.
    void sign_in() {
        auto cookie = t_.app().state<connection::SessionMemory>()->cookie().lock();
        **cookie = std::string("__Host-kova_session=") + kCookieValue;
    }
    // The order of the fields matters: tests compare this text character by character with what is
    // stored in the settings and the keyring. Values are pasted in unescaped, so a bucket name
    // with a quote or backslash would break the JSON.
    std::string s3_destination(const std::string& bucket = kBucket) {
        return R"({"kind":"s3","bucket":")" + bucket + R"(","region":")" + kRegion + R"(","endpoint":")" +
               s3_.endpoint() + R"("})";
    }
    // Choosing does not try the keys against the service. A wrong secret is accepted here with ""
    // and shows up only when an upload is refused.
    std::string choose_s3(const std::string& bucket = kBucket, const std::string& secret = kSecret) {
        return failure("capture_destination", R"({"destination":)" + s3_destination(bucket) +
                                                  R"(,"keys":{"accessKey":")" + kAccess + R"(","secretKey":")" +
                                                  secret + R"("}})");
    }
    // The id is the one uploads_ was built with, so deliveries after this choice reach that fake.
    // Null keys are fine for a workspace.
    std::string choose_workspace() {
        return failure("capture_destination",
                       R"({"destination":{"kind":"workspace","id":"org_1","name":"ada@example.com"},"keys":null})");
    }
    // Reads the stored text directly rather than through a command, so tests see exactly what was
    // persisted. The store stays locked until the return.
    std::string settings_text() {
        auto db = t_.app().state<utility::UtilityState>()->store.lock();
        return utility::read_setting(**db, "screenshotPreferences", "");
    }
    // Any answer other than text becomes "", so a missing entry and a failed read look the same to
    // the caller.
    std::string saved_connection() {
        auto read = keyring().read_quietly(build::kIdentifier, kS3Account);
        auto* text = std::get_if<std::string>(&read);
        return text ? *text : "";
    }
    // The struct form of s3_destination(). The two must describe the same destination, because
    // saved keys are handed out only for the one they were stored with.
    S3Destination destination_value(const std::string& bucket = kBucket) {
        return {bucket, kRegion, s3_.endpoint()};
    }
    std::string last_clipboard_text() { return clipboard().writes.empty() ? "" : clipboard().writes.back().bytes; }

    TempDir pictures_;
    TempDir files_;
    FakeWorkspaceService workspace_;
    FakeFileUploads uploads_{workspace_, "org_1"};
    FakeS3Service s3_{workspace_.folder(), kAccess, kSecret, kRegion, kBucket};
    // Must stand before t_, whose initializer passes this pointer to the app.
    std::shared_ptr<FakeScreenCapture> tools_ = std::make_shared<FakeScreenCapture>();
    TestApp t_{with_tools(tools_)};
    std::string answers_;
};

// The keyring entry is one JSON array, destination first and keys second. The blanks around " AK "
// and "  sk\t" must survive unchanged: keys are stored as typed, not trimmed.
TEST_F(DeliveryTest, S3ConnectionGoesToTheKeyringAndOnlyTheDestinationToTheSettings) {
    ASSERT_EQ(failure("capture_destination", R"({"destination":)" + s3_destination() +
                                                 R"(,"keys":{"accessKey":" AK ","secretKey":"  sk\t"}})"),
              "");
    EXPECT_EQ(saved_connection(), "[" + s3_destination() + R"(,{"accessKey":" AK ","secretKey":"  sk\t"}])");
    EXPECT_EQ(settings_text(), R"({"folder":null,"destination":)" + s3_destination() + "}");
    EXPECT_EQ(status()["destination"], Json::parse(s3_destination()));
    EXPECT_FALSE(t_.events().named("capture-changed").empty());

    auto keys = load_s3_keys(&keyring(), destination_value());
    ASSERT_TRUE(keys.ok());
    EXPECT_EQ(keys->access_key, " AK ");
    EXPECT_EQ(load_s3_keys(&keyring(), destination_value("other")).error().message,
              "Enter credentials for this S3 destination.");
    // Bucket and endpoint still match here, so a different region alone is enough to withhold the
    // keys.
    auto other_region = destination_value();
    other_region.region = "eu-test-2";
    EXPECT_EQ(load_s3_keys(&keyring(), other_region).error().message, "Enter credentials for this S3 destination.");
}

// Starts from a workspace choice, so the settings hold something a refused choice could damage
// while the keyring holds no connection.
TEST_F(DeliveryTest, DestinationChoicesThatAreRefusedChangeNothing) {
    ASSERT_EQ(choose_workspace(), "");
    const std::string before = settings_text();
    struct Case {
        std::string payload;
        std::string sentence;
    };
    // Left open after "keys":, so each case adds its keys and the closing brace.
    const std::string s3 = R"({"destination":)" + s3_destination() + R"(,"keys":)";
    // Covers absent keys, blank keys and keys one past a limit. An access key of only blanks
    // counts as missing, although blanks around a real key are kept. A secret of 2049 characters
    // is refused, while 2048 is accepted at the end of the test.
    const std::vector<Case> cases = {
        {s3 + "null}", "Enter credentials for this S3 connection."},
        {R"({"destination":)" + s3_destination() + "}", "Enter credentials for this S3 connection."},
        {s3 + R"({"accessKey":" \t","secretKey":"s"}})", "Enter both S3 credentials."},
        {s3 + R"({"accessKey":"a","secretKey":""}})", "Enter both S3 credentials."},
        {s3 + R"({"accessKey":")" + std::string(513, 'a') + R"(","secretKey":"s"}})", "Enter both S3 credentials."},
        {s3 + R"({"accessKey":"a","secretKey":")" + std::string(2049, 's') + R"("}})", "Enter both S3 credentials."},
        {R"({"destination":{"kind":"s3","bucket":"Captures","region":"r","endpoint":""},"keys":{"accessKey":"a","secretKey":"s"}})",
         "Enter the S3 bucket name without a path."},
        {R"({"destination":{"kind":"workspace","id":"org_1","name":"  "}})", "Select a connected Kova workspace."},
    };
    for (const auto& c : cases) {
        // Cut to 120 characters because some payloads carry a key of hundreds or thousands of
        // characters.
        SCOPED_TRACE(c.payload.substr(0, 120));
        EXPECT_EQ(failure("capture_destination", c.payload), c.sentence);
        EXPECT_EQ(settings_text(), before);
        EXPECT_EQ(saved_connection(), "");
    }
    EXPECT_NE(failure("capture_destination", R"({"destination":{"kind":"ftp"}})"), "");
    // Has to come last: this choice succeeds, so it replaces the settings and saves a connection.
    EXPECT_EQ(failure("capture_destination", s3 + R"({"accessKey":"a","secretKey":")" + std::string(2048, 's') + R"("}})"),
              "");
}

// There is a single keyring entry for S3, so choosing bucket-b overwrites the keys of bucket-a.
// Settings and keyring can then disagree, and the destination stored beside the keys is what
// settles it.
TEST_F(DeliveryTest, KeysBelongToTheDestinationTheyWereSavedFor) {
    ASSERT_EQ(choose_s3("bucket-a"), "");
    const std::string saved_for_a = settings_text();
    ASSERT_EQ(choose_s3("bucket-b"), "");
    // Back on A from older settings: B's keys are not sent to A.
    {
        // Writes the old settings past the command, which would have demanded keys. The inner
        // block releases the store lock before the upload.
        auto db = t_.app().state<utility::UtilityState>()->store.lock();
        ASSERT_TRUE(utility::write_setting(**db, "screenshotPreferences", saved_for_a).ok());
    }
    // Any open descriptor will do, since the upload must stop at the key check. The empty request
    // list below confirms that nothing was sent.
    auto fd = UniqueFd(::open("/dev/null", O_RDONLY));
    auto answer = upload_to_s3(&keyring(), t_.runtime().blocking(), destination_value("bucket-a"), "x.png",
                               "image/png", fd.get());
    EXPECT_EQ(answer.error().message, "Enter credentials for this S3 destination.");
    EXPECT_TRUE(s3_.requests().empty());

    // Local and workspace choices ignore keys and leave the saved connection.
    const std::string connection = saved_connection();
    ASSERT_EQ(failure("capture_destination", R"({"destination":{"kind":"local"},"keys":{"accessKey":"x","secretKey":"y"}})"),
              "");
    ASSERT_EQ(choose_workspace(), "");
    EXPECT_EQ(saved_connection(), connection);
    // The keys of bucket-b are still in the keyring at this point, yet choosing it again without
    // keys is refused. A saved connection does not stand in for keys in the command.
    EXPECT_EQ(failure("capture_destination", R"({"destination":)" + s3_destination("bucket-b") + "}"),
              "Enter credentials for this S3 connection.");
}

// The fixture has removed the entry, so the first load finds nothing and asks to unlock or save
// again. Entries that exist but cannot be used get the shorter sentence.
TEST_F(DeliveryTest, SavedConnectionThatIsMissingOrUnreadable) {
    auto fd = UniqueFd(::open("/dev/null", O_RDONLY));
    auto load = [&] { return load_s3_keys(&keyring(), destination_value()).error().message; };
    EXPECT_EQ(load(), "Unlock Keychain or save your S3 connection again.");
    // In turn: text that is no JSON, an array without keys, a destination of the wrong kind with
    // half the keys, and an object where an array is expected.
    for (const char* text : {"not json", R"([{"kind":"s3"}])", R"([{"kind":"local"},{"accessKey":"a"}])", "{}"}) {
        ASSERT_TRUE(std::holds_alternative<std::monostate>(keyring().store(build::kIdentifier, kS3Account, "t", text)));
        EXPECT_EQ(load(), "Save your S3 connection again.") << text;
    }
}

// The same seed gives the same bytes in every run. Random content makes swapped, repeated or lost
// parts visible, which a constant fill would hide.
std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>(generator());
    return out;
}

// Calls upload_to_s3() directly, without a capture, so that size and file name can be chosen
// freely.
class S3UploadTest : public DeliveryTest {
protected:
    Result<std::string> upload_file(const std::string& bytes, const std::string& name = "Kova Recording 1.mov") {
        auto path = files_.path() / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is opened for reading.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        return upload_to_s3(&keyring(), t_.runtime().blocking(), destination_value(), name, "video/quicktime",
                            fd.get());
    }
    // The sizes of the parts of the last multipart upload, by part number
    // (parts arrive in any order).
    // The sizes of the parts sent since request number `first`, by part
    // number (two parts are in flight, so they may arrive out of order).
    std::vector<std::size_t> part_sizes(std::size_t first) {
        std::map<int, std::size_t> sizes;
        const auto requests = s3_.requests();
        for (std::size_t i = first; i < requests.size(); ++i) {
            const auto& r = requests[i];
            // Requests that start, complete or abort an upload carry no part number and are
            // skipped.
            auto at = r.target.find("partNumber=");
            if (at == std::string::npos) continue;
            // 11 is the length of "partNumber=", and stoi stops at the first character that is no
            // digit, so "partNumber=2&..." gives 2. The map then sorts by number, and a part sent
            // twice counts once, with its last size.
            sizes[std::stoi(r.target.substr(at + 11))] = r.body_bytes;
        }
        std::vector<std::size_t> out;
        for (const auto& [number, size] : sizes) out.push_back(size);
        return out;
    }
};

TEST_F(S3UploadTest, ObjectsArriveWholeInOneRequestOrInTenMebibyteParts) {
    ASSERT_EQ(choose_s3(), "");
    // Long enough that the next part is read and sent while one is held,
    // even on a loaded machine.
    s3_.set_part_delay(2s);
    struct Case {
        std::size_t size;
        std::size_t parts;  // 0: one PUT
        std::vector<std::size_t> part_sizes;
    };
    // The limit is tested from both sides: one byte less than a part goes as a single PUT, exactly
    // one part already goes as a multipart upload. 25 MiB splits into 10, 10 and 5.
    const std::vector<Case> cases = {
        {0, 0, {}},
        {kS3PartBytes - 1, 0, {}},
        {kS3PartBytes, 1, {kS3PartBytes}},
        {25 * 1024 * 1024, 3, {kS3PartBytes, kS3PartBytes, 5 * 1024 * 1024}},
    };
    unsigned seed = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Uses the seed before the next line raises it, so each case gets an object name of its
        // own.
        const std::string name = "Kova Recording " + std::to_string(seed) + ".mov";
        const std::string bytes = random_bytes(c.size, seed++);
        auto before = s3_.requests().size();
        auto location = upload_file(bytes, name);
        ASSERT_TRUE(location.ok()) << location.error().message;
        EXPECT_EQ(*location, std::string("s3://captures/kova-captures/") + name);
        auto stored = s3_.objects()["kova-captures/" + name];
        // Compared inside EXPECT_TRUE so that a mismatch does not print up to 25 MiB of binary
        // data.
        EXPECT_TRUE(stored.bytes == bytes);
        EXPECT_EQ(stored.content_type, "video/quicktime");
        EXPECT_EQ(stored.parts, c.parts);
        if (c.parts > 0) {
            EXPECT_EQ(part_sizes(before), c.part_sizes);
        }
        if (c.parts == 0) {
            EXPECT_EQ(s3_.requests().size(), before + 1);
        }
    }
    // Only the 25 MiB case has more than one part, so this peak comes from it. It shows that parts
    // overlap and that no more than two do.
    EXPECT_EQ(s3_.most_parts_at_once(), 2u);
    EXPECT_EQ(s3_.open_uploads(), 0u);
}

// Goes through the failure points in turn, with 25 MiB for the multipart path and small bodies for
// the single PUT. At the end there must be neither an object nor an open upload.
TEST_F(S3UploadTest, FailuresLeaveNoPartialObject) {
    const std::string bytes = random_bytes(25 * 1024 * 1024, 7);
    const std::string failed(kS3UploadFailed);

    ASSERT_EQ(choose_s3(kBucket, "not-the-secret"), "");
    EXPECT_EQ(upload_file(random_bytes(1000, 3)).error().message, failed);
    EXPECT_EQ(upload_file(bytes).error().message, failed);
    EXPECT_EQ(s3_.requests().back().status, 403);

    ASSERT_EQ(choose_s3(), "");
    s3_.fail_part(2);
    EXPECT_EQ(upload_file(bytes).error().message, failed);
    // Still one after the earlier refusal for the wrong secret, so that attempt had no upload to
    // abort. This one comes from the failed second part.
    EXPECT_EQ(s3_.aborted_uploads(), 1u);
    // Part numbers start at 1, so 0 turns the failure off.
    s3_.fail_part(0);
    // S3 can report an error in the body of a successful-looking answer to the completing request.
    // The uploader has to read that body, and must abort here too.
    s3_.complete_with_error_body(true);
    EXPECT_EQ(upload_file(bytes).error().message, failed);
    EXPECT_EQ(s3_.aborted_uploads(), 2u);
    s3_.complete_with_error_body(false);
    s3_.refuse_writes(true);
    EXPECT_EQ(upload_file("small").error().message, failed);

    EXPECT_TRUE(s3_.objects().empty());
    EXPECT_EQ(s3_.open_uploads(), 0u);
}

TEST_F(DeliveryTest, RecordingIsUploadedToS3RightAfterTheCapture) {
    ASSERT_EQ(choose_s3(), "");
    std::string name = record("MOVIE-BYTES");
    auto s = status();
    const std::string location = "s3://captures/kova-captures/" + name;
    EXPECT_EQ(s["location"], location);
    EXPECT_EQ(s["notice"], "Uploaded and location copied to clipboard.");
    EXPECT_EQ(s["error"], "");
    EXPECT_EQ(last_clipboard_text(), location);
    EXPECT_EQ(s3_.objects()["kova-captures/" + name].bytes, "MOVIE-BYTES");
}

TEST_F(DeliveryTest, RetryUploadsOncePerDestinationAndCopiesTheRememberedLocation) {
    // No destination has been chosen yet, so this capture is delivered locally and the tool's copy
    // count starts at 1.
    std::string name = record("RECORDED");  // local: copied as a file
    EXPECT_EQ(tools_->log().copied.size(), 1u);
    ASSERT_EQ(choose_workspace(), "");
    // A part size of 3 makes the 8 bytes of "RECORDED" travel as 3, 3 and 2, so completed_file()
    // also checks that they are joined in order.
    uploads_.configure({.part_size = 3, .direct = true});
    const std::string retry = R"({"name":")" + name + R"("})";

    EXPECT_EQ(failure("capture_retry", retry), "Unlock the Kova workspace, then retry this capture.");
    EXPECT_EQ(status()["error"], "Unlock the Kova workspace, then retry this capture.");
    // The stage must return to null after a failure, otherwise the next retry would find the
    // service busy.
    EXPECT_EQ(status()["stage"], Json(nullptr));

    sign_in();
    ASSERT_EQ(failure("capture_retry", retry), "");
    const std::string link = workspace_.origin() + "/f/doc_up1";
    EXPECT_EQ(uploads_.completed_file(), "RECORDED");
    EXPECT_EQ(status()["location"], link);
    EXPECT_EQ(status()["notice"], "Uploaded and location copied to clipboard.");
    EXPECT_EQ(last_clipboard_text(), link);

    // Same destination: nothing is sent, the link is copied again.
    auto requests = workspace_.requests().size();
    // Emptied so that the link found below can only come from this retry.
    clipboard().writes.clear();
    ASSERT_EQ(failure("capture_retry", retry), "");
    EXPECT_EQ(workspace_.requests().size(), requests);
    EXPECT_EQ(last_clipboard_text(), link);

    // Another destination uploads again and replaces the remembered location.
    ASSERT_EQ(choose_s3(), "");
    ASSERT_EQ(failure("capture_retry", retry), "");
    EXPECT_EQ(status()["location"], "s3://captures/kova-captures/" + name);
    EXPECT_EQ(s3_.objects()["kova-captures/" + name].bytes, "RECORDED");

    // The clipboard again: the recording goes there as a file.
    ASSERT_EQ(failure("capture_destination", R"({"destination":{"kind":"local"}})"), "");
    ASSERT_EQ(failure("capture_retry", retry), "");
    // One more than at the start: the uploads in between put text on the clipboard and never used
    // the tool's file copy.
    EXPECT_EQ(tools_->log().copied.size(), 2u);
    EXPECT_EQ(status()["notice"], "Saved and copied to clipboard.");
}

// The name in the request must be that of the latest capture, which also refuses any name while
// there is none.
TEST_F(DeliveryTest, RetryRefusals) {
    EXPECT_EQ(failure("capture_retry", R"({"name":"nothing.mov"})"), "Capture changed. Reopen the latest capture.");
    std::string name = record("RECORDED");
    EXPECT_EQ(failure("capture_retry", R"({"name":"other.mov"})"), "Capture changed. Reopen the latest capture.");
    EXPECT_EQ(status()["stage"], Json(nullptr));

    // A file changed after the capture fails before anything is sent.
    ASSERT_EQ(choose_workspace(), "");
    // Signed in first, so that a locked workspace cannot be the reason for the refusal below.
    sign_in();
    {
        // Appending makes the file 12 bytes long instead of the 8 that were recorded.
        std::ofstream(pictures_.path() / "Kova Captures" / name, std::ios::app) << "more";
    }
    EXPECT_EQ(failure("capture_retry", R"({"name":")" + name + R"("})"),
              "The local capture changed. Take a new capture to continue.");
    EXPECT_TRUE(uploads_.created().empty());

    // A screenshot is delivered once it is finished in its editor.
    tools_->script(FakeToolRun::saving("PNG"));
    ASSERT_TRUE(call("capture_start", R"({"mode":"screen","delay":0})").ok());
    ASSERT_TRUE(wait_idle());
    // Names the latest capture correctly, so the refusal comes from the unfinished screenshot and
    // not from the name check.
    EXPECT_EQ(failure("capture_retry", R"({"name":")" + status()["latest"].get<std::string>() + R"("})"),
              "Finish the screenshot in Draw before exporting it.");
}

// The upload itself succeeds and only the clipboard write fails. Error and location must then both
// be in the status, so the link can be copied later without another upload.
TEST_F(DeliveryTest, UploadWhoseLocationCannotBeCopiedKeepsItForCopying) {
    ASSERT_EQ(choose_workspace(), "");
    sign_in();
    uploads_.configure({.part_size = 1024, .direct = false});
    clipboard().refuse_writes = true;
    record("RECORDED");
    auto s = status();
    EXPECT_EQ(s["error"], "Upload complete. Use Copy location to copy the saved link.");
    EXPECT_EQ(s["location"], workspace_.origin() + "/f/doc_up1");
}

// Run last in each process's order of tests is not guaranteed, so each test
// that touches secrets checks its own answers here.
TEST_F(DeliveryTest, SecretsReachNoAnswerEventSettingOrRequest) {
    // The wrong secret makes the first upload fail, so that error texts are among the answers
    // searched. The retry with the right one adds a successful delivery.
    ASSERT_EQ(choose_s3(kBucket, "not-the-secret"), "");
    std::string name = record("RECORDED");
    ASSERT_EQ(choose_s3(), "");
    ASSERT_EQ(failure("capture_retry", R"({"name":")" + name + R"("})"), "");
    ASSERT_EQ(choose_workspace(), "");
    sign_in();
    // Part 1 fails both directly and through the service, which leaves the upload no way to finish
    // and yields the workspace error text as well.
    uploads_.configure({.part_size = 4, .direct = true, .direct_fails = {1}, .service_fails = {1}});
    EXPECT_NE(failure("capture_retry", R"({"name":")" + name + R"("})"), "");

    std::string seen = answers_ + settings_text();
    for (const auto& e : t_.events().all()) seen += e.name + e.payload.dump();
    // Signed requests carry the access key and a signature, but the secret itself must not appear
    // in a target or header.
    for (const auto& r : s3_.requests()) {
        seen += r.target;
        for (const auto& [name, value] : r.headers) seen += name + value;
    }
    for (const auto& r : workspace_.requests())
        if (r.path.rfind("/direct/", 0) == 0) seen += r.cookie + r.body;
    {
        // SQLite in write-ahead mode keeps recent changes in the -wal file until a checkpoint, so
        // the main file alone could miss them. A file that does not exist adds nothing.
        for (const char* file : {"utilities.sqlite", "utilities.sqlite-wal"}) {
            std::ifstream db(t_.app().paths().data_dir / "utilities" / file, std::ios::binary);
            seen += std::string(std::istreambuf_iterator<char>(db), {});
        }
    }
    EXPECT_EQ(seen.find(kSecret), std::string::npos);
    EXPECT_EQ(seen.find("not-the-secret"), std::string::npos);
    EXPECT_EQ(seen.find(kCookieValue), std::string::npos);
}

}  // namespace
}  // namespace kova_desktop::testing
