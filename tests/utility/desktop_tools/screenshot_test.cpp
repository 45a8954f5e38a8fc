// Window pictures: the PNG the helper writes becomes a JPEG within the byte
// limit, scaled in steps; the private folder never stays behind.

#include <gtest/gtest.h>

#include <random>

#include "core/base64.hpp"
#include "fakes/agent_desktop/fake_helper.hpp"
#include "utility/desktop_tools/window_screenshot.hpp"
#include "utility/png_fixture.hpp"

namespace kova_desktop {
namespace {

using namespace utility::desktop_tools;
using testing::FakeHelper;

// A PNG of random pixels (hard to compress), RGB or RGBA.
std::vector<std::uint8_t> noise_png(std::uint32_t width, std::uint32_t height, bool alpha = false) {
    using testing::append_be32;
    using testing::append_chunk;
    // The eight signature bytes every PNG starts with; a decoder refuses the data without them.
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    append_be32(header, width);
    append_be32(header, height);
    // After width and height the header holds bit depth 8, then colour type 6 (RGB with alpha) or
    // 2 (plain RGB), then zero for the standard compression, the standard filtering and no
    // interlacing.
    header.insert(header.end(), {8, static_cast<std::uint8_t>(alpha ? 6 : 2), 0, 0, 0});
    append_chunk(out, "IHDR", header);
    const std::uint32_t channels = alpha ? 4 : 3;
    // Each row is one filter byte followed by its pixels. A row 2560 pixels wide in RGB takes 1 +
    // 2560 * 3 = 7681 bytes, so 1600 rows make 12,289,600 bytes before compression.
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(height) * (1 + width * channels));
    // The seed is fixed, so each run builds the same pixels and the scaling step chosen for them
    // does not vary between runs.
    std::mt19937 random(7);
    // The first byte of each row must be filter type 0, meaning the pixels are stored as they are;
    // a random byte there could name a filter that does not exist and make the picture
    // undecodable.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = i % (1 + width * channels) == 0 ? 0 : random() & 0xFF;
    // Sets the alpha byte of each pixel to 0, fully transparent. The offset skips the row's filter
    // byte and then three colour bytes: pixel 2 of row 0 has its alpha at 1 + 8 + 3 = 12.
    if (alpha)
        for (std::size_t y = 0; y < height; ++y)
            for (std::size_t x = 0; x < width; ++x) rows[y * (1 + width * 4) + 1 + x * 4 + 3] = 0;
    // compressBound gives the worst-case size. compress then overwrites packed_size with the size
    // really used, and the resize cuts the unused tail so that it does not end up in the IDAT
    // chunk.
    uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
    std::vector<std::uint8_t> packed(packed_size);
    compress(packed.data(), &packed_size, rows.data(), static_cast<uLong>(rows.size()));
    packed.resize(packed_size);
    append_chunk(out, "IDAT", packed);
    append_chunk(out, "IEND", {});
    return out;
}

// Width, height and components from a JPEG's start-of-frame segment.
struct JpegFacts {
    int width = 0, height = 0, components = 0;
};
// Walks the JPEG segment by segment until a frame header turns up. Bytes that do not fit this
// layout give all zeros, which then fail the size or component checks of the tests.
JpegFacts jpeg_facts(const std::vector<std::uint8_t>& jpeg) {
    // Starts at 2 to step over the start-of-image marker, which has no length field. The bound
    // keeps the furthest byte read below, i + 9, inside the data.
    for (std::size_t i = 2; i + 9 < jpeg.size();) {
        if (jpeg[i] != 0xFF) return {};
        std::uint8_t marker = jpeg[i + 1];
        // The length is big-endian and counts its own two bytes but not the two marker bytes,
        // hence the step of 2 + length to the next segment.
        std::size_t length = (jpeg[i + 2] << 8) | jpeg[i + 3];
        // C0 to C2 are the baseline, extended and progressive frame headers. Height comes before
        // width in the segment: 03 20 05 00 is a height of 800 and a width of 1280, which the
        // braces put back into the order of JpegFacts.
        if (marker >= 0xC0 && marker <= 0xC2)
            return {(jpeg[i + 7] << 8) | jpeg[i + 8], (jpeg[i + 5] << 8) | jpeg[i + 6], jpeg[i + 9]};
        i += 2 + length;
    }
    return {};
}

// Gives each picture a folder of its own and checks, for each encoding, that this folder is gone
// afterwards.
class ScreenshotTest : public ::testing::Test {
protected:
    // The running number keeps folder names apart within one test. The caller hands the folder
    // over: encoding deletes it, so it cannot be used for a second call.
    std::filesystem::path folder_with(const std::vector<std::uint8_t>& png) {
        auto folder = dir.path() / ("shot-" + std::to_string(++count));
        std::filesystem::create_directory(folder);
        std::ofstream(folder / "window.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        return folder;
    }
    // Encodes the folder's window.png and turns the base64 text back into bytes to read the real
    // picture size. An error from the encoder is passed on for the test to compare.
    Result<JpegFacts> encode(const std::filesystem::path& folder) {
        auto text = encode_window_screenshot(folder, folder / "window.png");
        // Checked before the result is looked at, so the folder must be gone after a failure just
        // as after a success.
        EXPECT_FALSE(std::filesystem::exists(folder));
        if (!text) return std::move(text).error();
        auto bytes = decode_base64_strict(*text);
        EXPECT_TRUE(bytes);
        // The limit applies to the JPEG bytes, not to the base64 text, which is about a third
        // longer.
        EXPECT_LE(bytes->size(), kMaxScreenshotJpegBytes);
        return jpeg_facts(*bytes);
    }
    testing::TempDir dir;
    int count = 0;
};

// Both pictures start at 2560 by 1600, so the different results come from how well the pixels
// compress. Plain black fits at half size, 1280 by 800.
TEST_F(ScreenshotTest, LargeWindowsAreScaledToTheFirstStepThatFits) {
    auto small = encode(folder_with(testing::black_png(2560, 1600)));
    ASSERT_TRUE(small) << small.error().message;
    EXPECT_EQ(small->width, 1280);
    EXPECT_EQ(small->height, 800);
    EXPECT_EQ(small->components, 3);
    // Noise does not fit at 1280 by 800: a later, smaller step is taken.
    auto noisy = encode(folder_with(noise_png(2560, 1600)));
    ASSERT_TRUE(noisy) << noisy.error().message;
    EXPECT_LT(noisy->width, 1280);
    // Checks the 8:5 shape without division, so rounding cannot hide a distortion. At 1280 by 800
    // both sides are 6400; a step of 1024 by 640 would give 5120 on both.
    EXPECT_EQ(noisy->width * 5, noisy->height * 8);
}

// A picture of 800 by 600 is neither enlarged nor reduced. The second picture is fully
// transparent, and its JPEG must have three components, with no fourth one for alpha.
TEST_F(ScreenshotTest, SmallWindowsKeepTheirSizeAndTransparencyBecomesOpaque) {
    auto kept = encode(folder_with(testing::black_png(800, 600)));
    ASSERT_TRUE(kept) << kept.error().message;
    EXPECT_EQ(kept->width, 800);
    EXPECT_EQ(kept->height, 600);
    auto clear = encode(folder_with(noise_png(64, 48, true)));
    ASSERT_TRUE(clear) << clear.error().message;
    EXPECT_EQ(clear->components, 3);
}

// Each bad input must give its own sentence, and encode() also checks that the folder is removed
// in each case.
TEST_F(ScreenshotTest, FilesThatAreNotAFitPictureFail) {
    auto missing = dir.path() / "shot-missing";
    std::filesystem::create_directory(missing);
    EXPECT_EQ(encode(missing).error().message, "Window screenshot was unavailable.");

    // The empty window.png is removed to free the name for the link. The link's target is a valid
    // small picture, so the refusal can come only from window.png being a link.
    auto linked = folder_with({});
    std::filesystem::remove(linked / "window.png");
    auto real = folder_with(testing::black_png(10, 10));
    std::filesystem::create_symlink(real / "window.png", linked / "window.png");
    EXPECT_EQ(encode(linked).error().message, "Window screenshot exceeds the image limit.");

    // A picture 20000 pixels wide, three bytes of text and an empty file all end in the same
    // sentence, so the caller cannot tell an oversized picture from a broken one.
    EXPECT_EQ(encode(folder_with(testing::black_png(20000, 100))).error().message, "Cannot decode window screenshot.");
    EXPECT_EQ(encode(folder_with({'n', 'o', 't'})).error().message, "Cannot decode window screenshot.");
    EXPECT_EQ(encode(folder_with({})).error().message, "Cannot decode window screenshot.");
}

// Runs three captures in one session: a good one, one where the helper reports success but writes
// no file, and one it refuses. None may leave anything in the session's folder.
TEST_F(ScreenshotTest, CapturingLeavesNoFolderInTheSession) {
    FakeHelper helper;
    auto session = prepare_desktop_session(helper.running_program());
    ASSERT_TRUE(session);
    DesktopWindow window{"w-3-0011223344556677", "Notes", "Todo", "w-3", 501};
    auto png = dir.path() / "source.png";
    auto bytes = testing::black_png(300, 200);
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The replies are used in order. The first also copies the prepared PNG to the path given as
    // the last argument, which stands in for the helper writing its picture.
    helper.script("screenshot", {{{"stdout", R"({"ok":true})"}, {"copy_to_last_argument", png.string()}},
                                 {{"stdout", R"({"ok":true})"}},
                                 FakeHelper::fail("PERM_DENIED")});
    auto taken = capture_window_screenshot(**session, window);
    ASSERT_TRUE(taken) << taken.error().message;
    auto line = helper.command_lines().back();
    // Six fixed arguments and the output path. The path is different for each capture, so it is
    // checked by its parts below.
    ASSERT_EQ(line.size(), 7u);
    // The window is named by the helper's own id, w-3, not by the longer id that starts the
    // DesktopWindow.
    EXPECT_EQ(std::vector<std::string>(line.begin(), line.end() - 1),
              (std::vector<std::string>{"screenshot", "--app", "Notes", "--window-id", "w-3", "--"}));
    EXPECT_EQ(std::filesystem::path(line.back()).filename(), "window.png");
    // The picture goes into a subfolder of the session's folder, so the parent of its parent must
    // be the session's folder.
    EXPECT_EQ(std::filesystem::path(line.back()).parent_path().parent_path(), (*session)->directory());
    EXPECT_EQ(capture_window_screenshot(**session, window).error().message, "Window screenshot was unavailable.");
    EXPECT_EQ(capture_window_screenshot(**session, window).error().message,
              "Allow Kova in macOS Privacy & Security for Accessibility or Screen Recording. (PERM_DENIED)");
    // Checked after all three captures, so it covers the success, the missing file and the refusal
    // together.
    EXPECT_TRUE(std::filesystem::is_empty((*session)->directory()));
}

}  // namespace
}  // namespace kova_desktop
