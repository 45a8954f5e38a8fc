#include "assets/asset_scheme.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace kova_desktop::assets {
namespace {

namespace fs = std::filesystem;

// The $APPDATA prefix stands for the directory given as the second argument of AssetScope, so the
// same patterns serve every temporary tree.
const std::vector<std::string> kScope = {"$APPDATA/utilities/clipboard/**", "$APPDATA/utilities/appshots/**"};
// Holds a byte above 0x7F and line-ending characters, so an equal body shows that the bytes come
// back unaltered.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest-of-png";

class AssetSchemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/kova-asset-scheme-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        data_ = root_ / "com.kova.native";
        fs::create_directories(data_ / "utilities/clipboard/sub/deeper");
        fs::create_directories(data_ / "utilities/appshots");
        fs::create_directories(root_ / "outside");
        write(data_ / "utilities/clipboard/a.png", kPng);
        write(data_ / "utilities/clipboard/digits.mp3", "0123456789");
        write(data_ / "utilities/clipboard/empty.mp3", "");
        write(data_ / "utilities/clipboard/sub/deeper/b.jpg", "deep");
        write(data_ / "utilities/clipboard/notes.txt", "notes");
        write(data_ / "utilities/appshots/shot.jpg", "shot");
        // Sits one level above the clipboard folder: inside the data directory but outside both
        // scope patterns.
        write(data_ / "utilities/store.sqlite", "database");
        write(root_ / "outside/secret.png", "secret");
        fs::create_symlink(root_ / "outside/secret.png", data_ / "utilities/clipboard/escape.png");
        fs::create_symlink(root_ / "outside", data_ / "utilities/clipboard/escape-dir");
        // A relative target is resolved from the folder holding the link, so this one reaches
        // utilities/store.sqlite: still in the data directory, but out of scope.
        fs::create_symlink("../store.sqlite", data_ / "utilities/clipboard/db-link.png");
        // This link and the next stay inside the scope, so refusing them shows that the link
        // itself is the reason and not its target.
        fs::create_symlink("sub/deeper/b.jpg", data_ / "utilities/clipboard/inside-link.jpg");
        fs::create_directory_symlink("sub", data_ / "utilities/clipboard/inside-dir");
    }
    // remove_all deletes links without following them, so the links to the outside folder do no
    // harm to the order of removal.
    void TearDown() override { fs::remove_all(root_); }

    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // the next request. The parent folder must already exist.
    static void write(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Percent-encodes everything except letters, digits and "-_.~". Slashes are encoded too: '/'
    // is 0x2F, whose high half 2 and low half 15 give "%2F". The loop variable is unsigned because
    // a negative char would break both isalnum and the index into hex.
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

    // Builds a new scope for each call, so no answer can depend on an earlier request. The last
    // argument is the application's own origin, which the allow-origin test relies on.
    SchemeResponse get(const std::string& uri, Headers headers = {}) const {
        AssetScope scope(kScope, data_.string());
        return answer_asset_request(scope, SchemeRequest{"GET", uri, std::move(headers)}, "kova://localhost");
    }

    // data_ lies below root_, which lets tests place files outside the data directory and still
    // have TearDown remove them.
    fs::path root_, data_;
};

TEST_F(AssetSchemeTest, ServesScopedFilesAndRefusesTheRest) {
    struct Case {
        std::string uri;
        int status;
        std::string body;
    };
    // Joining paths with "/" does not normalise them, so the ".." steps written here do reach the
    // URI. The rows that skip url() put the path in unencoded; its own leading slash then
    // separates it from the host.
    const Case cases[] = {
        {url("utilities/clipboard/a.png"), 200, kPng},
        {url("utilities/clipboard/sub/deeper/b.jpg"), 200, "deep"},
        {url("utilities/appshots/shot.jpg"), 200, "shot"},
        {"asset://localhost" + (data_ / "utilities/clipboard/digits.mp3").string(), 200, "0123456789"},
        // outside the two folders
        {url("utilities/store.sqlite"), 403, ""},
        {url("utilities/clipboard"), 403, ""},
        {"asset://localhost/" + encode((root_ / "outside/secret.png").string()), 403, ""},
        {"asset://localhost/etc%2Fpasswd", 403, ""},
        {"asset://localhost/", 403, ""},
        // parent steps, even when they would land inside the scope
        {url("utilities/clipboard/../store.sqlite"), 403, ""},
        {url("utilities/clipboard/../clipboard/a.png"), 403, ""},
        {url("utilities/clipboard/sub/..") , 403, ""},
        {"asset://localhost" + (data_ / "utilities/clipboard/%2E%2E/store.sqlite").string(), 403, ""},
        // no link below the data directory is followed, wherever it points
        {url("utilities/clipboard/escape.png"), 403, ""},
        {url("utilities/clipboard/escape-dir/secret.png"), 403, ""},
        {url("utilities/clipboard/db-link.png"), 403, ""},
        {url("utilities/clipboard/inside-link.jpg"), 403, ""},
        {url("utilities/clipboard/inside-dir/deeper/b.jpg"), 403, ""},
        // missing files and folders
        {url("utilities/clipboard/missing.png"), 404, ""},
        {url("utilities/clipboard/missing/x.png"), 404, ""},
        {url("utilities/clipboard/a.png/x.png"), 404, ""},
        // a name whose type is not served is refused before the disk is asked:
        // present or not, the answer is the same
        {url("utilities/clipboard/notes.txt"), 403, ""},
        {url("utilities/clipboard/missing.txt"), 403, ""},
        {url("utilities/clipboard/sub"), 403, ""},
    };
    for (const auto& c : cases) {
        auto response = get(c.uri);
        EXPECT_EQ(response.status, c.status) << c.uri;
        // Rows with an error status expect an empty body, so a refusal must not carry any file
        // content.
        EXPECT_EQ(response.body, c.body) << c.uri;
    }
}

TEST_F(AssetSchemeTest, TypeComesFromTheNameAloneAndIsNeverSniffed) {
    // Bytes that a browser would take for a page, under a picture's name.
    const std::string page = "<!doctype html><html><script>alert(document.domain)</script></html>";
    struct Case {
        const char* name;
        const char* type;  // nullptr: refused
    };
    // The last extension decides, in either letter case: "page.png.html" counts as html and is
    // refused. ".png" is a name with a leading dot and no extension, so it is refused as well.
    const Case cases[] = {
        {"page.png", "image/png"},       {"page.JPG", "image/jpeg"},       {"page.jpeg", "image/jpeg"},
        {"page.gif", "image/gif"},       {"page.webp", "image/webp"},      {"page.mp4", "video/mp4"},
        {"page.webm", "video/webm"},     {"page.mp3", "audio/mpeg"},       {"page.pdf", "application/pdf"},
        {"page.html", nullptr},          {"page.htm", nullptr},            {"page.svg", nullptr},
        {"page.js", nullptr},            {"page.css", nullptr},            {"page.xml", nullptr},
        {"page.json", nullptr},          {"page", nullptr},                {".png", nullptr},
        {"page.png.html", nullptr},
    };
    for (const auto& c : cases) {
        // The file is written even for names that must be refused, so a 403 below can't be
        // explained by a missing file.
        write(data_ / "utilities/clipboard" / c.name, page);
        auto response = get(url(std::string("utilities/clipboard/") + c.name));
        if (!c.type) {
            EXPECT_EQ(response.status, 403) << c.name;
            EXPECT_EQ(response.body, "") << c.name;
            continue;
        }
        EXPECT_EQ(response.status, 200) << c.name;
        EXPECT_EQ(response.header("Content-Type"), std::optional<std::string_view>(c.type)) << c.name;
        EXPECT_EQ(response.header("X-Content-Type-Options"), std::optional<std::string_view>("nosniff")) << c.name;
        EXPECT_EQ(response.body, page) << c.name;
    }
}

TEST_F(AssetSchemeTest, ByteRanges) {
    struct Case {
        std::string range;
        int status;
        std::string body;
        const char* content_range;  // nullptr: no header
    };
    // Joins count parts with commas: parts(3, ...) returning "0-" gives "bytes=0-,0-,0-". The
    // callback has to return std::string, since the separator in front of it is a plain character
    // pointer.
    auto parts = [](int count, auto part) {
        std::string header = "bytes=";
        for (int i = 0; i < count; ++i) header += (i ? "," : "") + part(i);
        return header;
    };
    // The file has 10 bytes, at offsets 0 to 9. A suffix counts from the end, so "-2" starts at 10
    // - 2 = 8, and "-20" is cut to the whole file. An end past the file is cut to 9. In "0-1,
    // 20-30" the second part is dropped and the first goes out as a plain single range. "-3,7-7"
    // is refused because the suffix covers 7 to 9 and so contains byte 7.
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
        // the same bytes asked for twice, in any form
        {"bytes=0-5,3-8", 416, "", "bytes */10"},
        {"bytes=0-,0-", 416, "", "bytes */10"},
        {"bytes=-3,7-7", 416, "", "bytes */10"},
        {"bytes=5-9,0-5", 416, "", "bytes */10"},
        // too many parts, overlapping or not
        {parts(2001, [](int) { return std::string("0-"); }), 416, "", "bytes */10"},
        {parts(17, [](int i) { return std::to_string(i % 10) + "-" + std::to_string(i % 10); }), 416, "", "bytes */10"},
    };
    for (const auto& c : cases) {
        auto response = get(url("utilities/clipboard/digits.mp3"), {{"Range", c.range}});
        // Shortens the failure message: the header with 2001 parts is 6008 characters long.
        EXPECT_EQ(response.status, c.status) << c.range.substr(0, 40);
        EXPECT_EQ(response.body, c.body) << c.range.substr(0, 40);
        EXPECT_EQ(response.header("Content-Range"), std::optional<std::string_view>(c.content_range))
            << c.range.substr(0, 40);
    }
    // An empty file has no byte 0, so even an open range from the start can't be satisfied. The
    // lower-case header name must be recognised too, or the request would count as one without a
    // range.
    auto empty = get(url("utilities/clipboard/empty.mp3"), {{"range", "bytes=0-"}});
    EXPECT_EQ(empty.status, 416);
    EXPECT_EQ(empty.header("Content-Range"), std::optional<std::string_view>("bytes */0"));
}

TEST_F(AssetSchemeTest, TheLargestAllowedNumberOfPartsIsServed) {
    // Two bytes per part leave a gap of one byte between the single-byte ranges 0-0, 2-2, 4-4 and
    // so on, so they neither overlap nor touch.
    std::string bytes(kMaxRangeParts * 2, 'x');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    write(data_ / "utilities/clipboard/letters.mp3", bytes);
    std::string header = "bytes=";
    for (std::size_t i = 0; i < kMaxRangeParts; ++i) header += (i ? "," : "") + std::to_string(2 * i) + "-" + std::to_string(2 * i);
    auto response = get(url("utilities/clipboard/letters.mp3"), {{"Range", header}});
    EXPECT_EQ(response.status, 206);
    // The last range above took offset 2n - 2 for n parts, so this one asks for the final byte, 2n
    // - 1, which exists and is not yet covered. The count of parts is thus the one thing left to
    // refuse.
    header += "," + std::to_string(2 * kMaxRangeParts - 1) + "-";
    EXPECT_EQ(get(url("utilities/clipboard/letters.mp3"), {{"Range", header}}).status, 416);
}

TEST_F(AssetSchemeTest, AnswersAboveTheCapAreRefused) {
    // A sparse file: large on paper, nothing on the disk.
    const auto big = data_ / "utilities/clipboard/big.mp4";
    write(big, "");
    // One byte over the cap, the smallest size that must be refused as a whole.
    fs::resize_file(big, kMaxAssetAnswerBytes + 1);
    EXPECT_EQ(get(url("utilities/clipboard/big.mp4")).status, 403);
    auto whole = get(url("utilities/clipboard/big.mp4"), {{"Range", "bytes=0-"}});
    EXPECT_EQ(whole.status, 416);
    EXPECT_TRUE(whole.body.empty());
    // The cap applies to the bytes sent and not to the file's size, so a small slice of the same
    // file is served. Both ends are inclusive: 1023 - 0 + 1 = 1024 bytes.
    auto part = get(url("utilities/clipboard/big.mp4"), {{"Range", "bytes=0-1023"}});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body.size(), 1024u);
}

TEST_F(AssetSchemeTest, SeveralRangesGoOutAsMultipart) {
    auto response = get(url("utilities/clipboard/digits.mp3"), {{"Range", "bytes=0-1,4-5,-1"}});
    ASSERT_EQ(response.status, 206);
    EXPECT_EQ(response.header("X-Content-Type-Options"), std::optional<std::string_view>("nosniff"));
    // A missing header becomes an empty string here, so the prefix check below fails with a
    // message instead of an access to an empty optional.
    auto type = std::string(response.header("Content-Type").value_or(""));
    const std::string prefix = "multipart/byteranges; boundary=";
    ASSERT_EQ(type.rfind(prefix, 0), 0u) << type;
    // The boundary is read back from the header, so the test does not depend on its value, only on
    // the body using the same one.
    std::string boundary = type.substr(prefix.size());
    ASSERT_FALSE(boundary.empty());
    std::string expected;
    // Parts come in the order requested, and the suffix "-1" is reported by its resolved offsets,
    // 9-9. Each part repeats the file's own type, since the outer Content-Type is taken by the
    // multipart form.
    for (auto [range, bytes] : {std::pair{"0-1", "01"}, std::pair{"4-5", "45"}, std::pair{"9-9", "9"}})
        expected += "--" + boundary + "\r\nContent-Type: audio/mpeg\r\nContent-Range: bytes " + range + "/10\r\n\r\n" +
                    bytes + "\r\n";
    expected += "--" + boundary + "--\r\n";
    EXPECT_EQ(response.body, expected);
}

TEST_F(AssetSchemeTest, AllowOriginOnlyForTheApplicationsPages) {
    auto own = get(url("utilities/clipboard/a.png"), {{"Origin", "kova://localhost"}});
    EXPECT_EQ(own.header("Access-Control-Allow-Origin"), std::optional<std::string_view>("kova://localhost"));
    auto other = get(url("utilities/clipboard/a.png"), {{"Origin", "https://kova.app"}});
    // A foreign origin does not change the status; the answer just lacks the header a browser
    // needs to let that page read it.
    EXPECT_EQ(other.status, 200);
    EXPECT_FALSE(other.header("Access-Control-Allow-Origin"));
}

TEST_F(AssetSchemeTest, ScopeThroughALinkedDataDirectory) {
    // The data directory itself may sit behind a link (a linked home folder);
    // files inside it are still served.
    fs::create_symlink(data_, root_ / "linked-data");
    // get() is bound to data_, so the scope is built by hand here with the path that goes through
    // the link.
    AssetScope scope(kScope, (root_ / "linked-data").string());
    auto uri = "asset://localhost/" + encode((root_ / "linked-data/utilities/clipboard/a.png").string());
    EXPECT_EQ(answer_asset_request(scope, SchemeRequest{"GET", uri, {}}, "kova://localhost").status, 200);
    auto escape = "asset://localhost/" + encode((root_ / "linked-data/utilities/clipboard/escape.png").string());
    // Tolerance for a link ends at the data directory: one below it is still refused, even when
    // reached this way.
    EXPECT_EQ(answer_asset_request(scope, SchemeRequest{"GET", escape, {}}, "kova://localhost").status, 403);
}

TEST_F(AssetSchemeTest, AFolderSwappedForALinkNeverServesAFileOutside) {
    // "swap" is a real folder inside the scope one moment and a link to the
    // outside folder the next, exchanged atomically while requests run.
    const auto clipboard = data_ / "utilities/clipboard";
    fs::create_directories(clipboard / "swap");
    // Has the same name as the file in the outside folder but different bytes, so the body tells
    // which of the two was read.
    write(clipboard / "swap/secret.png", "inside");
    fs::create_directory_symlink(root_ / "outside", clipboard / "swap-other");
    const std::string swap = (clipboard / "swap").string(), other = (clipboard / "swap-other").string();

    std::atomic<bool> stop{false};
    std::atomic<long> exchanges{0};
    std::thread swapper([&] {
        while (!stop.load()) {
            // RENAME_EXCHANGE trades the two names in one step, so "swap" exists at every moment;
            // two separate renames would leave a gap answered as a missing file. If the call
            // fails, the thread ends and the count of exchanges checked below stays low.
            if (::renameat2(AT_FDCWD, swap.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) != 0) return;
            exchanges++;
        }
    });
    long served_inside = 0, served_outside = 0, requests = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        auto response = get(url("utilities/clipboard/swap/secret.png"));
        ++requests;
        if (response.status == 200 && response.body == "inside") ++served_inside;
        // Looks at the body alone, so outside bytes count whatever status comes with them.
        if (response.body == "secret") ++served_outside;
    }
    // Must come before join, because the thread loops until it sees the flag.
    stop = true;
    swapper.join();
    EXPECT_EQ(served_outside, 0) << "of " << requests << " requests";
    // The race really ran: both forms were seen.
    EXPECT_GT(exchanges.load(), 100);
    EXPECT_GT(served_inside, 0);
    // Some requests must have met the link and been turned down; if all were served, the exchange
    // was never observed.
    EXPECT_LT(served_inside, requests);
}

// The star in the data directory is an ordinary character, while "**" from the scope still matches
// at any depth: "/data/appX" is refused, "a/b/c.png" is allowed. The folder itself is not matched,
// nor is a sibling that merely begins with its name.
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
