// Workspace file upload over real HTTPS to the fake service on loopback:
// direct parts four at a time, the switch to the service path, resuming
// after a failure or a dropped connection, and the checks of the service's
// answers.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <fstream>

#include "connection/url.hpp"
#include "core/unique_fd.hpp"
#include "fakes/workspace_service/fake_file_uploads.hpp"
#include "fakes/workspace_service/fake_workspace_service.hpp"
#include "runtime/blocking_pool.hpp"
#include "support/temp_dir.hpp"
#include "utility/capture/sigv4.hpp"
#include "utility/capture/workspace_upload.hpp"

namespace kova_desktop::testing {
namespace {

using utility::capture::WorkspaceUpload;
using U64s = std::vector<std::uint64_t>;
using Json = nlohmann::json;

constexpr const char* kCookie = "__Host-kova_session=cookie-value";
constexpr const char* kName = "Kova Recording 2026.mov";

class WorkspaceUploadTest : public ::testing::Test {
protected:
    WorkspaceUploadTest() { service_.export_environment(); }

    UniqueFd file_with(const std::string& bytes) {
        auto path = dir_.path() / kName;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    }
    connection::WorkspaceSession session() {
        return {connection::Url::parse(service_.origin() + "/").value(), kCookie};
    }
    Result<std::string> upload(int fd, WorkspaceUpload& state, const std::string& org = "org_1") {
        return utility::capture::upload_to_workspace(pool_, org, kName, "video/quicktime", session(), fd, state);
    }
    std::string link(const std::string& id) { return service_.origin() + "/f/" + id; }

    TempDir dir_;
    FakeWorkspaceService service_;
    FakeFileUploads uploads_{service_, "org_1"};
    runtime::BlockingPool pool_;
};

TEST_F(WorkspaceUploadTest, DirectPartsGoFourAtATimeAndTheLinkNamesTheDocument) {
    uploads_.configure({.part_size = 2, .direct = true});
    auto fd = file_with("0123456789");
    WorkspaceUpload state;
    auto answered = upload(fd.get(), state);
    ASSERT_TRUE(answered.ok()) << answered.error().message;
    EXPECT_EQ(*answered, link("doc_up1"));
    EXPECT_EQ(uploads_.completed_file(), "0123456789");

    auto created = uploads_.created();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].name, kName);
    EXPECT_EQ(created[0].mime_type, "video/quicktime");
    EXPECT_EQ(created[0].size, 10u);
    EXPECT_EQ(created[0].folder_id, "fld_home_org_1");
    EXPECT_EQ(created[0].fingerprint, utility::capture::sigv4::sha256_hex(kName));

    EXPECT_EQ(uploads_.address_requests(), std::vector<U64s>({{1, 2, 3, 4, 5}}));  // all known ones at once
    auto direct = uploads_.direct_puts();
    std::sort(direct.begin(), direct.end());
    EXPECT_EQ(direct, U64s({1, 2, 3, 4, 5}));
    EXPECT_TRUE(uploads_.service_puts().empty());
    EXPECT_EQ(uploads_.progress_reports(), std::vector<U64s>({{1, 2, 3, 4}, {5}}));
    EXPECT_EQ(state.receipts.size(), 5u);

    // The session goes to the service only, never to a direct address.
    for (const auto& r : service_.requests()) {
        bool to_direct = r.path.rfind("/direct/", 0) == 0;
        EXPECT_EQ(r.cookie, to_direct ? "" : kCookie) << r.path;
        EXPECT_EQ(r.origin, to_direct ? "" : service_.origin()) << r.path;
    }
}

TEST_F(WorkspaceUploadTest, FailedDirectPartGoesThroughTheServiceAndTheRestFollows) {
    uploads_.configure({.part_size = 2, .direct = true, .initial_parts = 16, .direct_fails = {2}});
    auto fd = file_with("0123456789");
    WorkspaceUpload state;
    ASSERT_TRUE(upload(fd.get(), state).ok());
    EXPECT_EQ(uploads_.completed_file(), "0123456789");
    EXPECT_TRUE(uploads_.address_requests().empty());  // handed out with the create answer
    EXPECT_EQ(uploads_.service_puts(), U64s({2, 5}));   // part 5 comes after the switch
    EXPECT_TRUE(uploads_.progress_reports().empty());   // not for a batch that went partly through the service
    EXPECT_FALSE(state.direct);
}

TEST_F(WorkspaceUploadTest, PartThatFailsBothWaysKeepsWhatCameBeforeAndResumesThere) {
    uploads_.configure({.part_size = 2, .direct = true, .direct_fails = {2}, .service_fails = {2}});
    auto fd = file_with("0123456789");
    WorkspaceUpload state;
    auto failed = upload(fd.get(), state);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "Kova refused upload part 2 (HTTP 503).");
    EXPECT_EQ(state.receipts.size(), 1u);  // parts 3 and 4 came after the gap
    EXPECT_TRUE(state.direct);
    EXPECT_EQ(uploads_.progress_reports(), std::vector<U64s>({{1}}));
    EXPECT_EQ(uploads_.completions(), 0u);

    uploads_.configure({.part_size = 2, .direct = true});
    auto resumed = upload(fd.get(), state);
    ASSERT_TRUE(resumed.ok()) << resumed.error().message;
    EXPECT_EQ(uploads_.created().size(), 1u);  // the same upload
    EXPECT_EQ(uploads_.completed_file(), "0123456789");
    EXPECT_EQ(uploads_.progress_reports(), std::vector<U64s>({{1}, {2, 3, 4, 5}}));
}

TEST_F(WorkspaceUploadTest, DroppedConnectionIsRetriedFromTheUnconfirmedPart) {
    uploads_.configure({.part_size = 3, .direct = false, .service_drops_once = {2}});
    auto fd = file_with("abcdefghij");
    WorkspaceUpload state;
    auto failed = upload(fd.get(), state);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "Upload interrupted. Retry to continue.");
    EXPECT_EQ(state.receipts.size(), 1u);

    ASSERT_TRUE(upload(fd.get(), state).ok());
    EXPECT_EQ(uploads_.created().size(), 1u);
    EXPECT_EQ(uploads_.service_puts(), U64s({1, 2, 2, 3, 4}));
    EXPECT_EQ(uploads_.completed_file(), "abcdefghij");

    // Delivered already: a further call confirms nothing again and only completes.
    ASSERT_TRUE(upload(fd.get(), state).ok());
    EXPECT_EQ(uploads_.service_puts().size(), 5u);
    EXPECT_EQ(uploads_.completions(), 2u);
}

TEST_F(WorkspaceUploadTest, DirectAddressesThatCannotBeUsedSendThePartThroughTheService) {
    struct Case {
        const char* name;
        FileUploadScript script;
    };
    const std::vector<Case> cases = {
        {"plain HTTP address", {.part_size = 2, .direct = true, .direct_scheme = "http"}},
        {"ETag of only quotes", {.part_size = 2, .direct = true, .direct_quote_only_etag = {1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uploads_.configure(c.script);
        auto fd = file_with("0123456789");
        WorkspaceUpload state;
        ASSERT_TRUE(upload(fd.get(), state).ok());
        EXPECT_EQ(uploads_.completed_file(), "0123456789");
        EXPECT_FALSE(state.direct);
        EXPECT_EQ(uploads_.service_puts().back(), 5u);  // every later part goes through the service
    }
}

TEST_F(WorkspaceUploadTest, AnotherOrganisationStartsOver) {
    FakeFileUploads other(service_, "org_2");
    uploads_.configure({.part_size = 4, .direct = false, .service_fails = {2}});
    other.configure({.part_size = 4, .direct = false});
    auto fd = file_with("0123456789");
    WorkspaceUpload state;
    ASSERT_FALSE(upload(fd.get(), state).ok());
    ASSERT_TRUE(upload(fd.get(), state, "org_2").ok());
    EXPECT_EQ(other.completed_file(), "0123456789");
    EXPECT_EQ(state.org_id, "org_2");
    EXPECT_EQ(other.service_puts(), U64s({1, 2, 3}));
}

class CreateAnswerTest : public WorkspaceUploadTest {
protected:
    Result<std::string> upload_empty_file_with(const std::string& create_answer) {
        service_.on("POST", "/api/organizations/org_1/file-uploads", FakeReply::json(200, create_answer));
        service_.on("POST", "/api/organizations/org_1/file-uploads/u1/complete",
                    FakeReply::json(200, R"({"documentId":"d1"})"));
        auto fd = file_with("");
        state_ = WorkspaceUpload{};
        return upload(fd.get(), state_);
    }
    WorkspaceUpload state_;
};

TEST_F(CreateAnswerTest, AnswersAreCheckedInOrder) {
    struct Case {
        std::string answer;
        std::string expected;  // "" for success
    };
    const std::vector<Case> cases = {
        {R"({"uploadId":"u1","partSize":33554432})", ""},
        {R"({"uploadId":"u1","partSize":1})", ""},
        {R"({"uploadId":"u1","partSize":33554433})", "Unsupported upload part size."},
        {R"({"uploadId":"u1","partSize":0})", "Unsupported upload part size."},
        {R"({"uploadId":"u1","partSize":-4})", "Unsupported upload part size."},
        {R"({"uploadId":"u1","partSize":4.5})", "Unsupported upload part size."},
        {R"({"uploadId":"u1","partSize":"4"})", "Unsupported upload part size."},
        {R"({"uploadId":"u1"})", "Unsupported upload part size."},
        {R"({"uploadId":"../u1","partSize":4})", "Invalid upload response."},
        {R"({"uploadId":7,"partSize":0})", "Invalid upload response."},
        {R"([])", "Invalid upload response."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        auto answered = upload_empty_file_with(c.answer);
        EXPECT_EQ(answered.ok() ? "" : answered.error().message, c.expected);
        if (c.expected.empty()) {
            EXPECT_EQ(*answered, link("d1"));
        }
    }
    // An empty file sends no part and completes with no receipts.
    auto completes = service_.requests_to("/api/organizations/org_1/file-uploads/u1/complete");
    ASSERT_FALSE(completes.empty());
    EXPECT_EQ(Json::parse(completes.back().body), Json::parse(R"({"parts":[]})"));
}

TEST_F(CreateAnswerTest, DirectOnlyForTheValueTrue) {
    for (const char* flag : {"\"true\"", "1", "null"}) {
        ASSERT_TRUE(upload_empty_file_with(std::string(R"({"uploadId":"u1","partSize":4,"directUpload":)") + flag +
                                           "}")
                        .ok());
        EXPECT_FALSE(state_.direct) << flag;
    }
    ASSERT_TRUE(upload_empty_file_with(R"({"uploadId":"u1","partSize":4,"directUpload":true})").ok());
    EXPECT_TRUE(state_.direct);
}

TEST_F(CreateAnswerTest, CompleteAnswerWithoutAPlainDocumentId) {
    service_.on("POST", "/api/organizations/org_1/file-uploads", FakeReply::json(200, R"({"uploadId":"u1","partSize":4})"));
    for (const char* answer : {R"({})", R"({"documentId":"a/b"})", R"({"documentId":5})"}) {
        service_.on("POST", "/api/organizations/org_1/file-uploads/u1/complete", FakeReply::json(200, answer));
        auto fd = file_with("");
        WorkspaceUpload state;
        auto answered = upload(fd.get(), state);
        ASSERT_FALSE(answered.ok()) << answer;
        EXPECT_EQ(answered.error().message, "Missing Kova file link.");
    }
}

TEST(UploadParts, OnlyWellFormedElementsAreEntered) {
    std::map<std::uint64_t, std::string> urls;
    utility::capture::parse_upload_parts(Json::parse(R"([
        {"partNumber":1,"url":"https://a/1"},
        {"partNumber":2,"url":""},
        {"partNumber":-3,"url":"https://a/3"},
        {"partNumber":4.5,"url":"https://a/4"},
        {"url":"https://a/5"},
        {"partNumber":6},
        {"partNumber":1,"url":"https://a/1b"},
        "junk"
    ])"),
                                         urls);
    EXPECT_EQ(urls, (std::map<std::uint64_t, std::string>{{1, "https://a/1b"}}));
    utility::capture::parse_upload_parts(Json::parse(R"({"partNumber":9,"url":"https://a/9"})"), urls);
    EXPECT_EQ(urls.size(), 1u);
}

}  // namespace
}  // namespace kova_desktop::testing
