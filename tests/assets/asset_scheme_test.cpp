#include "assets/asset_scheme.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kova_desktop::assets {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kScope = {"$APPDATA/utilities/clipboard/**", "$APPDATA/utilities/appshots/**"};
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest-of-png";

class AssetSchemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kova-asset-scheme-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        data_ = root_ / "com.kova.native";
        fs::create_directories(data_ / "utilities/clipboard/sub/deeper");
        fs::create_directories(data_ / "utilities/appshots");
        fs::create_directories(root_ / "outside");
        write(data_ / "utilities/clipboard/a.png", kPng);
        write(data_ / "utilities/clipboard/digits.txt", "0123456789");
        write(data_ / "utilities/clipboard/empty.txt", "");
        write(data_ / "utilities/clipboard/sub/deeper/b.txt", "deep");
        write(data_ / "utilities/appshots/shot.txt", "shot");
        write(data_ / "utilities/store.sqlite", "database");
        write(root_ / "outside/secret.txt", "secret");
        fs::create_symlink(root_ / "outside/secret.txt", data_ / "utilities/clipboard/escape.txt");
        fs::create_symlink(root_ / "outside", data_ / "utilities/clipboard/escape-dir");
        fs::create_symlink("../store.sqlite", data_ / "utilities/clipboard/db-link");
        fs::create_symlink("sub/deeper/b.txt", data_ / "utilities/clipboard/inside-link.txt");
    }
    void TearDown() override { fs::remove_all(root_); }

    static void write(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    static std::string encode(const std::string& path) {
        static const char* hex = "0123456789ABCDEF";
        std::string out;
        for (unsigned char c : path) {
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
                out += static_cast<char>(c);
            } else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        return out;
    }

    // The front end's form: the absolute path as one encoded component.
    std::string url(const std::string& relative) const { return "asset://localhost/" + encode((data_ / relative).string()); }

    SchemeResponse get(const std::string& uri, Headers headers = {}) const {
        AssetScope scope(kScope, data_.string());
        return answer_asset_request(scope, SchemeRequest{"GET", uri, std::move(headers)}, "kova://localhost");
    }

    fs::path root_, data_;
};

TEST_F(AssetSchemeTest, ServesScopedFilesAndRefusesTheRest) {
    struct Case {
        std::string uri;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {url("utilities/clipboard/a.png"), 200, kPng},
        {url("utilities/clipboard/sub/deeper/b.txt"), 200, "deep"},
        {url("utilities/appshots/shot.txt"), 200, "shot"},
        {url("utilities/clipboard/inside-link.txt"), 200, "deep"},
        {"asset://localhost" + (data_ / "utilities/clipboard/digits.txt").string(), 200, "0123456789"},
        // outside the two folders
        {url("utilities/store.sqlite"), 403, ""},
        {url("utilities/clipboard"), 403, ""},
        {"asset://localhost/" + encode((root_ / "outside/secret.txt").string()), 403, ""},
        {"asset://localhost/etc%2Fpasswd", 403, ""},
        {"asset://localhost/", 403, ""},
        // parent steps, even when they would land inside the scope
        {url("utilities/clipboard/../store.sqlite"), 403, ""},
        {url("utilities/clipboard/../clipboard/a.png"), 403, ""},
        {url("utilities/clipboard/sub/..") , 403, ""},
        {"asset://localhost" + (data_ / "utilities/clipboard/%2E%2E/store.sqlite").string(), 403, ""},
        // links are followed before the scope is checked
        {url("utilities/clipboard/escape.txt"), 403, ""},
        {url("utilities/clipboard/escape-dir/secret.txt"), 403, ""},
        {url("utilities/clipboard/db-link"), 403, ""},
        // missing files and folders
        {url("utilities/clipboard/missing.png"), 404, ""},
        {url("utilities/clipboard/missing/x.png"), 404, ""},
        {url("utilities/clipboard/sub"), 404, ""},
    };
    for (const auto& c : cases) {
        auto response = get(c.uri);
        EXPECT_EQ(response.status, c.status) << c.uri;
        EXPECT_EQ(response.body, c.body) << c.uri;
    }
}

TEST_F(AssetSchemeTest, ContentTypeFromSignatureThenName) {
    EXPECT_EQ(get(url("utilities/clipboard/a.png")).header("Content-Type"), std::optional<std::string_view>("image/png"));
    EXPECT_EQ(get(url("utilities/clipboard/digits.txt")).header("Content-Type"),
              std::optional<std::string_view>("text/plain"));
}

TEST_F(AssetSchemeTest, ByteRanges) {
    struct Case {
        const char* range;
        int status;
        std::string body;
        const char* content_range;  // nullptr: no header
    };
    const Case cases[] = {
        {"bytes=0-3", 206, "0123", "bytes 0-3/10"},
        {"bytes=7-", 206, "789", "bytes 7-9/10"},
        {"bytes=-2", 206, "89", "bytes 8-9/10"},
        {"bytes=-20", 206, "0123456789", "bytes 0-9/10"},
        {"bytes=5-100", 206, "56789", "bytes 5-9/10"},
        {"bytes=9-9", 206, "9", "bytes 9-9/10"},
        {" bytes=2-3 ", 206, "23", "bytes 2-3/10"},
        {"bytes=0-1, 20-30", 206, "01", "bytes 0-1/10"},
        // unsatisfiable
        {"bytes=10-12", 416, "", "bytes */10"},
        {"bytes=10-", 416, "", "bytes */10"},
        {"bytes=-0", 416, "", "bytes */10"},
        // malformed
        {"bytes=abc", 416, "", "bytes */10"},
        {"bytes=3-1", 416, "", "bytes */10"},
        {"bytes=", 416, "", "bytes */10"},
        {"bytes=1-2-3", 416, "", "bytes */10"},
        {"bytes=0-1,", 416, "", "bytes */10"},
        {"items=0-1", 416, "", "bytes */10"},
        {"bytes=18446744073709551615-", 416, "", "bytes */10"},
        {"bytes=0-99999999999999999999999", 416, "", "bytes */10"},
    };
    for (const auto& c : cases) {
        auto response = get(url("utilities/clipboard/digits.txt"), {{"Range", c.range}});
        EXPECT_EQ(response.status, c.status) << c.range;
        EXPECT_EQ(response.body, c.body) << c.range;
        EXPECT_EQ(response.header("Content-Range"), std::optional<std::string_view>(c.content_range)) << c.range;
    }
    auto empty = get(url("utilities/clipboard/empty.txt"), {{"range", "bytes=0-"}});
    EXPECT_EQ(empty.status, 416);
    EXPECT_EQ(empty.header("Content-Range"), std::optional<std::string_view>("bytes */0"));
}

TEST_F(AssetSchemeTest, SeveralRangesGoOutAsMultipart) {
    auto response = get(url("utilities/clipboard/digits.txt"), {{"Range", "bytes=0-1,4-5,-1"}});
    ASSERT_EQ(response.status, 206);
    auto type = std::string(response.header("Content-Type").value_or(""));
    const std::string prefix = "multipart/byteranges; boundary=";
    ASSERT_EQ(type.rfind(prefix, 0), 0u) << type;
    std::string boundary = type.substr(prefix.size());
    ASSERT_FALSE(boundary.empty());
    std::string expected;
    for (auto [range, bytes] : {std::pair{"0-1", "01"}, std::pair{"4-5", "45"}, std::pair{"9-9", "9"}})
        expected += "--" + boundary + "\r\nContent-Type: text/plain\r\nContent-Range: bytes " + range + "/10\r\n\r\n" +
                    bytes + "\r\n";
    expected += "--" + boundary + "--\r\n";
    EXPECT_EQ(response.body, expected);
}

TEST_F(AssetSchemeTest, AllowOriginOnlyForTheApplicationsPages) {
    auto own = get(url("utilities/clipboard/a.png"), {{"Origin", "kova://localhost"}});
    EXPECT_EQ(own.header("Access-Control-Allow-Origin"), std::optional<std::string_view>("kova://localhost"));
    auto other = get(url("utilities/clipboard/a.png"), {{"Origin", "https://kova.app"}});
    EXPECT_EQ(other.status, 200);
    EXPECT_FALSE(other.header("Access-Control-Allow-Origin"));
}

TEST_F(AssetSchemeTest, ScopeThroughALinkedDataDirectory) {
    // The data directory itself may sit behind a link (a linked home folder);
    // files inside it are still served.
    fs::create_symlink(data_, root_ / "linked-data");
    AssetScope scope(kScope, (root_ / "linked-data").string());
    auto uri = "asset://localhost/" + encode((root_ / "linked-data/utilities/clipboard/a.png").string());
    EXPECT_EQ(answer_asset_request(scope, SchemeRequest{"GET", uri, {}}, "kova://localhost").status, 200);
    auto escape = "asset://localhost/" + encode((root_ / "linked-data/utilities/clipboard/escape.txt").string());
    EXPECT_EQ(answer_asset_request(scope, SchemeRequest{"GET", escape, {}}, "kova://localhost").status, 403);
}

TEST(AssetScope, MatchesTheDataDirectoryLiterally) {
    AssetScope scope(kScope, "/data/app*");
    EXPECT_TRUE(scope.allows("/data/app*/utilities/clipboard/x.png"));
    EXPECT_TRUE(scope.allows("/data/app*/utilities/clipboard/a/b/c.png"));
    EXPECT_FALSE(scope.allows("/data/appX/utilities/clipboard/x.png"));
    EXPECT_FALSE(scope.allows("/data/app*/utilities/clipboard"));
    EXPECT_FALSE(scope.allows("/data/app*/utilities/clipboardX/x.png"));
    EXPECT_FALSE(scope.allows("/data/app*/utilities/x.png"));
}

}  // namespace
}  // namespace kova_desktop::assets
