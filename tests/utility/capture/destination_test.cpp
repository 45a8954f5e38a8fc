// The destination value: its checks in the settings pane's sentences, its
// JSON form, and the identifier rule.

#include <gtest/gtest.h>

#include "utility/capture/capture_folder.hpp"
#include "utility/capture/destination.hpp"

namespace kova_desktop::testing {
namespace {

using namespace utility::capture;
using json::Json;

// These sentences are compared whole with the message from validate_destination, so a reworded
// message has to change here too. kNotUrl is expected where the text lacks a scheme or has a space
// in the host; kEndpoint where the URL can be read but breaks a rule, such as plain http or a
// path.
constexpr const char* kBucket = "Enter the S3 bucket name without a path.";
constexpr const char* kRegion = "Enter the bucket region.";
constexpr const char* kNotUrl = "Enter a valid HTTPS endpoint.";
constexpr const char* kEndpoint = "Use an HTTPS endpoint with no credentials, path, or query.";
constexpr const char* kWorkspace = "Select a connected Kova workspace.";

// An accepted destination gives the empty string, so one column in the table can hold either
// result. This works as long as every refusal carries a sentence.
std::string outcome(const Destination& d) {
    auto checked = validate_destination(d);
    return checked ? "" : checked.error().message;
}

// The defaults are a region and an empty endpoint that both pass, so a case that sets the bucket
// alone can fail on the bucket rule alone.
S3Destination s3(std::string bucket, std::string region = "eu-west-1", std::string endpoint = "") {
    return {std::move(bucket), std::move(region), std::move(endpoint)};
}

// The cases sit on both sides of each limit: a workspace name of 256 passes and 257 fails, a
// bucket of 63 passes while 64 and 2 fail. The case with a bad bucket and an empty region expects
// the bucket sentence, which fixes the order of the two checks.
TEST(CaptureDestination, ChecksInTheirOrder) {
    struct Case {
        Destination destination;
        std::string expected;
    };
    // The longest region that passes; adding one letter below makes 129 characters, which is
    // refused.
    const std::string plain128(128, 'a');
    // In an endpoint a port and a bare trailing slash are fine, but a question mark is refused
    // even when nothing follows it.
    const std::vector<Case> cases = {
        {LocalDestination{}, ""},
        {WorkspaceDestination{"org_1-A", "ada@example.com"}, ""},
        {WorkspaceDestination{"org 1", "ada@example.com"}, kWorkspace},
        {WorkspaceDestination{"", "ada@example.com"}, kWorkspace},
        {WorkspaceDestination{"org", " \t\u00a0 "}, kWorkspace},  // Unicode white space only
        {WorkspaceDestination{"org", std::string(256, 'n')}, ""},
        {WorkspaceDestination{"org", std::string(257, 'n')}, kWorkspace},
        {s3(std::string(63, 'b')), ""},
        {s3("my.bucket-1"), ""},
        {s3(std::string(64, 'b')), kBucket},
        {s3("bb"), kBucket},
        {s3("Bucket"), kBucket},
        {s3("my_bucket"), kBucket},
        {s3("bucket/path"), kBucket},
        {s3("bucket/path", ""), kBucket},  // the bucket rule comes first
        {s3("bucket", ""), kRegion},
        {s3("bucket", plain128), ""},
        {s3("bucket", plain128 + "a"), kRegion},
        {s3("bucket", "eu.west"), kRegion},
        {s3("bucket", "eu-west-1", "https://s3.example.com"), ""},
        {s3("bucket", "eu-west-1", "https://s3.example.com:9000"), ""},
        {s3("bucket", "eu-west-1", "https://s3.example.com:9000/"), ""},
        {s3("bucket", "eu-west-1", "https://s3.example.com/bucket"), kEndpoint},
        {s3("bucket", "eu-west-1", "https://s3.example.com/?x=1"), kEndpoint},
        {s3("bucket", "eu-west-1", "https://s3.example.com/?"), kEndpoint},
        {s3("bucket", "eu-west-1", "https://s3.example.com/#top"), kEndpoint},
        {s3("bucket", "eu-west-1", "https://user:pw@s3.example.com"), kEndpoint},
        {s3("bucket", "eu-west-1", "https://user@s3.example.com"), kEndpoint},
        {s3("bucket", "eu-west-1", "http://s3.example.com"), kEndpoint},
        {s3("bucket", "eu-west-1", "s3.example.com"), kNotUrl},
        {s3("bucket", "eu-west-1", "https://exa mple.com"), kNotUrl},
    };
    for (const auto& c : cases) {
        // Many cases share a sentence, so the trace prints the destination that failed. It also
        // means destination_json has to write destinations that the checks refuse.
        SCOPED_TRACE(destination_json(c.destination).dump());
        EXPECT_EQ(outcome(c.destination), c.expected);
    }
}

// The samples mark out the rule: 1 to 128 characters from ASCII letters, digits, underscore and
// hyphen. Empty text, 129 characters, dots, slashes, spaces and accented letters fail.
TEST(CaptureDestination, PlainIdentifiers) {
    EXPECT_TRUE(is_plain_id("a"));
    EXPECT_TRUE(is_plain_id("Az09_-"));
    EXPECT_TRUE(is_plain_id(std::string(128, 'x')));
    // Each entry is spelled as std::string because a braced list in a range-for needs a single
    // element type.
    for (std::string bad : {std::string(), std::string(129, 'x'), std::string("a.b"), std::string("a/b"),
                            std::string("é"), std::string("a b")})
        EXPECT_FALSE(is_plain_id(bad)) << bad;
}

// The dumped text is compared, not the parsed value, so the order of the keys counts and an empty
// endpoint must still be written.
TEST(CaptureDestination, JsonFormKindFirstAndEveryKeyWritten) {
    EXPECT_EQ(destination_json(LocalDestination{}).dump(), R"({"kind":"local"})");
    EXPECT_EQ(destination_json(WorkspaceDestination{"o", "n"}).dump(), R"({"kind":"workspace","id":"o","name":"n"})");
    EXPECT_EQ(destination_json(s3("b1b", "r", "")).dump(),
              R"({"kind":"s3","bucket":"b1b","region":"r","endpoint":""})");

    // Reading is looser than writing: the keys may come in a different order, and the unknown
    // "extra" is ignored.
    auto read = read_destination(Json::parse(R"({"endpoint":"","extra":[1],"region":"r","bucket":"b1b","kind":"s3"})"));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, Destination(s3("b1b", "r", "")));
    // Refused in turn: an unknown kind, no kind, an s3 form without its endpoint key (an empty one
    // would do), a name that is a number, and a value that is no object.
    for (const char* bad : {R"({"kind":"ftp"})", R"({"bucket":"b"})", R"({"kind":"s3","bucket":"b","region":"r"})",
                            R"({"kind":"workspace","id":"o","name":1})", R"("local")"})
        EXPECT_FALSE(read_destination(Json::parse(bad)).ok()) << bad;
}

// The unequal pairs of one kind differ in a single field, so dropping the region, the endpoint or
// the workspace name from the comparison would fail here.
TEST(CaptureDestination, EqualityIsKindAndEveryByte) {
    EXPECT_EQ(Destination(s3("bucket")), Destination(s3("bucket")));
    EXPECT_NE(Destination(s3("bucket")), Destination(s3("bucket", "eu-west-2")));
    EXPECT_NE(Destination(s3("bucket")), Destination(s3("bucket", "eu-west-1", "https://x.example")));
    EXPECT_NE(Destination(WorkspaceDestination{"o", "a"}), Destination(WorkspaceDestination{"o", "b"}));
    EXPECT_NE(Destination(LocalDestination{}), Destination(WorkspaceDestination{"o", "a"}));
}

// A missing destination key is no error: it reads as local, which does not count as a cloud
// destination. A workspace does.
TEST(CaptureDestination, PreferencesWithoutADestinationReadAsLocal) {
    auto empty = parse_preferences("{}");
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->destination, Destination(LocalDestination{}));
    EXPECT_FALSE(empty->cloud_destination());
    auto workspace = parse_preferences(R"({"destination":{"kind":"workspace","id":"o","name":"n"}})");
    ASSERT_TRUE(workspace.ok());
    EXPECT_TRUE(workspace->cloud_destination());
}

}  // namespace
}  // namespace kova_desktop::testing
