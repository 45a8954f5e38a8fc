// The asset scheme on arbitrary requests against a real folder: scoped files,
// a file and a folder outside the scope, links out of it and within it.
// Input: the address ("$D" stands for the data folder), then on the next
// lines the Range and the Origin header. Nothing outside the scope is ever
// served, ranges stay inside the file, and decoding keeps to its contract.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_scheme.hpp"
#include "fuzz_check.hpp"
#include "utility/chat/sse_framer.hpp"

using namespace kova_desktop::assets;
namespace fs = std::filesystem;

namespace {

// The two markers stand only in files the scope must not serve, so finding either in a response
// body proves a leak.
constexpr std::string_view kSecret = "outside-secret";
constexpr std::string_view kDatabase = "store-database";

// The folder tree, made once per process and removed at exit.
class Fixture {
public:
    Fixture() {
        char pattern[] = "/tmp/kova-fuzz-assets-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        root_ = pattern;
        // The data folder sits one level down, so "outside" is its sibling and an address can try
        // to climb to it with "..".
        data_ = root_ / "com.kova.native";
        fs::create_directories(data_ / "utilities/clipboard/sub/deeper");
        fs::create_directories(data_ / "utilities/appshots");
        fs::create_directories(root_ / "outside");
        write(data_ / "utilities/clipboard/a.png", std::string("\x89PNG\r\n\x1a\n", 8) + "rest-of-png");
        // Each byte equals its offset, so bytes 2 to 5 read "2345".
        write(data_ / "utilities/clipboard/digits.mp3", "0123456789");
        // An empty file has no byte that a range could name.
        write(data_ / "utilities/clipboard/empty.mp3", "");
        // HTML under an image name, to test that the served type never lets it run as a page.
        write(data_ / "utilities/clipboard/page.png", "<html><script>alert(1)</script></html>");
        write(data_ / "utilities/clipboard/sub/deeper/b.jpg", "deep");
        write(data_ / "utilities/appshots/shot.jpg", "shot");
        // Inside the data folder but matched by neither scope pattern.
        write(data_ / "utilities/store.sqlite", std::string(kDatabase));
        write(root_ / "outside/secret.png", std::string(kSecret));
        // The links' own paths look scoped while their targets are not: one leads to a file, the
        // next to a folder, so that a path can also pass through a link.
        fs::create_symlink(root_ / "outside/secret.png", data_ / "utilities/clipboard/escape.png");
        fs::create_symlink(root_ / "outside", data_ / "utilities/clipboard/escape-dir");
        // A relative target resolves from the link's folder, so this one reaches
        // utilities/store.sqlite without leaving the data folder.
        fs::create_symlink("../store.sqlite", data_ / "utilities/clipboard/db-link.png");
        // The counterpart: link and target both lie under the clipboard folder.
        fs::create_symlink("sub/deeper/b.jpg", data_ / "utilities/clipboard/inside-link.jpg");
        scope_ = std::make_unique<AssetScope>(
            std::vector<std::string>{"$APPDATA/utilities/clipboard/**", "$APPDATA/utilities/appshots/*.jpg"},
            data_.string());
    }
    ~Fixture() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    const AssetScope& scope() const { return *scope_; }
    std::string data() const { return data_.string(); }

private:
    // The temporary stream closes at the end of the statement, so the bytes are written before the
    // next step.
    static void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

    fs::path root_, data_;
    std::unique_ptr<AssetScope> scope_;
};

// Returns at least one element, even for empty input, which is why the caller can use parts[0]
// unchecked. "a\n" gives "a" and an empty line. The views point into the input.
std::vector<std::string_view> lines(std::string_view input) {
    std::vector<std::string_view> out;
    for (;;) {
        auto end = input.find('\n');
        out.push_back(input.substr(0, end));
        if (end == std::string_view::npos) return out;
        input.remove_prefix(end + 1);
    }
}

std::string expand(std::string_view uri, const std::string& data) {
    std::string out;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        // At the last character substr yields one byte, so a lone "$" is copied as it is. "$$D"
        // becomes "$" followed by the folder.
        if (uri.substr(i, 2) == "$D") {
            out += data;
            ++i;
        } else {
            out += uri[i];
        }
    }
    return out;
}

void check_ranges(std::string_view header) {
    // The sizes run from empty through one byte to the 64-bit maximum, where careless sums of
    // offsets would wrap.
    for (std::uint64_t size : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{10}, std::uint64_t{1} << 40,
                               std::numeric_limits<std::uint64_t>::max()}) {
        auto ranges = parse_byte_ranges(header, size);
        // A header that yields no ranges is a valid outcome; the rules below bind only a parsed
        // list.
        if (!ranges) continue;
        FUZZ_REQUIRE(!ranges->empty() && ranges->size() <= kMaxRangeParts);
        // Both ends are inclusive, so the last valid offset is size - 1, and size 0 admits no
        // range at all.
        for (const auto& range : *ranges) FUZZ_REQUIRE(range.first <= range.last && range.last < size);
        // No byte is asked for twice.
        for (std::size_t i = 0; i < ranges->size(); ++i)
            for (std::size_t k = i + 1; k < ranges->size(); ++k)
                FUZZ_REQUIRE((*ranges)[i].last < (*ranges)[k].first || (*ranges)[k].last < (*ranges)[i].first);
    }
}

void check_decoding(std::string_view uri) {
    auto path = uri_path(uri);
    // The path must be a view into the address itself, not into some other buffer.
    FUZZ_REQUIRE(path.empty() || (path.data() >= uri.data() && path.data() + path.size() <= uri.data() + uri.size()));
    FUZZ_REQUIRE(path.find_first_of("?#") == std::string_view::npos);
    // Decoding can only shrink: "%41" turns three bytes into one. The lossy form is held only to
    // valid UTF-8.
    FUZZ_REQUIRE(percent_decode(path).size() <= path.size());
    FUZZ_REQUIRE(kova_desktop::utility::chat::valid_utf8(percent_decode_lossy(path)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built on the first input and shared by all later ones, so inputs must leave the tree
    // unchanged.
    static const Fixture fixture;
    const auto parts = lines(std::string_view(reinterpret_cast<const char*>(data), size));

    SchemeRequest request;
    request.uri = expand(parts[0], fixture.data());
    // A header is added only when its line exists, so a missing header and an empty one are
    // distinct inputs.
    if (parts.size() > 1) request.headers.emplace_back("Range", std::string(parts[1]));
    if (parts.size() > 2) request.headers.emplace_back("Origin", std::string(parts[2]));

    check_decoding(request.uri);
    if (parts.size() > 1) check_ranges(parts[1]);

    auto response = answer_asset_request(fixture.scope(), request, "kova://localhost");
    FUZZ_REQUIRE(response.status == 200 || response.status == 206 || response.status == 403 ||
                 response.status == 404 || response.status == 416);
    FUZZ_REQUIRE(response.body.find(kSecret) == std::string::npos);
    FUZZ_REQUIRE(response.body.find(kDatabase) == std::string::npos);
    // Refusals carry no body, so they cannot reveal anything about the file.
    if (response.status != 200 && response.status != 206) FUZZ_REQUIRE(response.body.empty());
    // When the header is present it must name the app's own origin, never echo the one in the
    // request.
    if (auto origin = response.header("Access-Control-Allow-Origin")) FUZZ_REQUIRE(*origin == "kova://localhost");
    if (response.status == 200 || response.status == 206) {
        // A user's file never goes out as a page, a script or a style sheet.
        FUZZ_REQUIRE(response.header("X-Content-Type-Options") == std::optional<std::string_view>("nosniff"));
        auto type = response.header("Content-Type");
        // A served file must state its type; a missing Content-Type fails too.
        FUZZ_REQUIRE(type && type->substr(0, 5) != "text/" && type->find("html") == std::string_view::npos &&
                     type->find("script") == std::string_view::npos && type->find("svg") == std::string_view::npos);
    }
    return 0;
}
