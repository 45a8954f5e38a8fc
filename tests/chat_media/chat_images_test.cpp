// Pasted images: the data URL's limits, the decodable formats, the picture
// limits and the JPEG attachment made from a stored entry.

#include <gtest/gtest.h>

#include <variant>

#include "chat_media/image_fixtures.hpp"
#include "native/image_jpeg.hpp"
#include "utility/image_input/attachments.hpp"
#include "utility/image_input/pasted_image.hpp"

namespace kova_desktop::utility::image_input {
namespace {

using testing::as_string;
using testing::data_url;

// Calls the image functions directly, without the command layer. Pasted text goes through
// decode_pasted_image, which gives back PNG bytes with a width and height, or an error whose
// sentence tells which check refused it. Stored pictures go through native::image_to_jpeg, whose
// result is a variant: a JpegImage, or JpegOverBudget when the byte budget cannot be met. The
// limits are tested on both sides of their edge, so changing one by a single unit fails a test.
const std::string kPngHeader = "data:image/png;base64";

// The span does not own the bytes; the string must stay alive and unchanged while it is used.
std::span<const std::uint8_t> span_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The sentence in each row identifies the check that fired. A malformed header is reported before
// the Base64 is read, bad Base64 before the decoded size is judged, and the size before the
// picture is decoded.
TEST(PastedImage, DataUrlRulesInOrder) {
    const auto png = testing::black_png(3, 2);
    struct Case {
        const char* what;
        std::string url;
        const char* sentence;  // nullptr: decoded
    };
    // "data:image/" is 11 characters and ";base64" is 7, so 82 fillers put the comma at 11 + 82 +
    // 7 = 100, the last offset allowed. With 83 it lands at 101 and is refused.
    const std::string padded_header = "data:image/" + std::string(82, 'x') + ";base64";  // comma at offset 100
    ASSERT_EQ(padded_header.size(), 100u);
    // An empty url is a marker, not an input: the loop replaces it with a JPEG made at run time.
    // The PNG bombs are only a few dozen bytes long, so they pass the size checks and are refused
    // in the decoding step. At 16,000 × 16,000, one byte per pixel would already take 256,000,000
    // bytes, above the 134,217,728 of 128 MiB.
    const Case cases[] = {
        {"png", data_url(kPngHeader, png), nullptr},
        {"JPEG bytes under a PNG header: the content decides", "", nullptr},
        {"comma at offset 100", data_url(padded_header, png), nullptr},
        {"comma at offset 101", data_url("data:image/" + std::string(83, 'x') + ";base64", png),
         "Paste an image copied from a screenshot or image app"},
        {"comma at offset 11", "data:image/," + encode_base64(as_string(png)),
         "Paste an image copied from a screenshot or image app"},
        {"no ;base64", data_url("data:image/png", png), "Paste an image copied from a screenshot or image app"},
        {"not an image type", data_url("data:text/plain;base64", png),
         "Paste an image copied from a screenshot or image app"},
        {"upper-case scheme", data_url("DATA:image/png;base64", png),
         "Paste an image copied from a screenshot or image app"},
        {"no comma", "data:image/png;base64", "Paste an image copied from a screenshot or image app"},
        {"nothing after the comma", kPngHeader + ",", "Images must be nonempty and no larger than 20 MiB"},
        {"line break in the Base64", kPngHeader + ",iVBO\nRw0KGgo=", "The pasted image could not be read"},
        {"missing padding", kPngHeader + ",AAA", "The pasted image could not be read"},
        {"not an image at all", data_url(kPngHeader, {'h', 'e', 'l', 'l', 'o'}), "Clipboard image could not be decoded"},
        {"GIF", data_url("data:image/gif;base64", testing::tiny_gif()), "Clipboard image could not be decoded"},
        {"WebP", data_url("data:image/webp;base64", testing::webp_start()), "Clipboard image could not be decoded"},
        {"PNG bomb beyond 16,384 pixels", data_url(kPngHeader, testing::png_bomb(100'000, 100'000)),
         "Clipboard image could not be decoded"},
        {"16,385 pixels wide", data_url(kPngHeader, testing::png_bomb(16'385, 1)), "Clipboard image could not be decoded"},
        {"within the sides but above 128 MiB of pixels", data_url(kPngHeader, testing::png_bomb(16'000, 16'000)),
         "Clipboard image could not be decoded"},
    };
    for (const Case& c : cases) {
        std::string url = c.url;
        if (url.empty()) {
            // Turns the 3 × 2 PNG into real JPEG bytes to put under the PNG header. If the
            // conversion gave anything but a JpegImage, std::get would throw and fail the test.
            auto jpeg = native::image_to_jpeg(png, {.limits = {0, 1 << 20}, .box = 8});
            url = data_url(kPngHeader, std::vector<std::uint8_t>(std::get<native::JpegImage>(jpeg).jpeg.begin(),
                                                                  std::get<native::JpegImage>(jpeg).jpeg.end()));
        }
        auto decoded = decode_pasted_image(url);
        if (!c.sentence) {
            ASSERT_TRUE(decoded) << c.what << ": " << decoded.error().message;
            // A PNG starts with the byte 0x89 followed by "PNG", hence offset 1. The JPEG row
            // passes this as well, so the result is PNG whatever format came in.
            EXPECT_EQ(decoded->png.substr(1, 3), "PNG") << c.what;
        } else {
            ASSERT_FALSE(decoded) << c.what;
            EXPECT_EQ(decoded.error().message, c.sentence) << c.what;
        }
    }
}

// The declared size is that of the fixture, 2 × 1, and must survive the conversion.
TEST(PastedImage, TiffBecomesPngWithItsSize) {
    auto tiff = decode_pasted_image(data_url("data:image/tiff;base64", testing::tiny_tiff()));
    ASSERT_TRUE(tiff) << tiff.error().message;
    EXPECT_EQ(tiff->width, 2u);
    EXPECT_EQ(tiff->height, 1u);
}

TEST(PastedImage, SizeLimitsAtTheirEdges) {
    // A real PNG padded after its end to exactly 20 MiB decodes; one more byte is refused.
    auto exact = testing::black_png(4, 4);
    // The zeros go after the PNG's last chunk, so the 4 × 4 picture itself is untouched.
    exact.resize(kMaxPastedImageBytes, 0);
    auto accepted = decode_pasted_image(data_url(kPngHeader, exact));
    ASSERT_TRUE(accepted) << accepted.error().message;
    EXPECT_EQ(accepted->width, 4u);
    // Base64 packs three bytes into four characters, so 20,971,520 and 20,971,521 bytes both
    // encode to 27,962,028. The text length cannot tell them apart; only the check after decoding
    // refuses the extra byte.
    exact.push_back(0);
    auto refused = decode_pasted_image(data_url(kPngHeader, exact));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Images must be nonempty and no larger than 20 MiB");

    // The whole text: 27,962,128 bytes pass the first check, one more does not.
    std::string at_limit = kPngHeader + "," + std::string(kMaxDataUrlBytes - kPngHeader.size() - 1, 'A');
    ASSERT_EQ(at_limit.size(), kMaxDataUrlBytes);
    // The text passes the length check and then fails as Base64: the part after the comma has
    // 27,962,106 characters, which is not a multiple of four. The change of sentence after one
    // more 'A' shows that length is checked first.
    EXPECT_EQ(decode_pasted_image(at_limit).error().message, "The pasted image could not be read");
    at_limit.push_back('A');
    EXPECT_EQ(decode_pasted_image(at_limit).error().message, "Images must be no larger than 20 MiB");
}

// The longer side becomes the box and the other follows in proportion, rounded down but never
// below 1. So 3000 × 1000 gives 1000 × 1024 / 3000 = 341, and 1 × 5000 would give a width of 0.2,
// which is raised to 1.
TEST(ImageAttachment, FitsTheBoxEnlargingSmallPictures) {
    struct Case {
        std::uint32_t w, h, box, want_w, want_h;
    } cases[] = {{100, 50, 1024, 1024, 512}, {3000, 1000, 1024, 1024, 341}, {1, 5000, 1024, 1, 1024}, {640, 480, 160, 160, 120}};
    for (const auto& c : cases) {
        auto [w, h] = native::fit_into_box(c.w, c.h, c.box);
        EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h;
    }
    // The same scaling through the full conversion: 100 × 50 grows by 10.24 to 1024 × 512, with a
    // budget of 524,288 bytes (512 KiB).
    auto jpeg = native::image_to_jpeg(testing::black_png(100, 50),
                                      {.limits = {16'384, 128ull << 20}, .box = 1024, .max_bytes = 524'288});
    ASSERT_TRUE(std::holds_alternative<native::JpegImage>(jpeg));
    EXPECT_EQ(std::get<native::JpegImage>(jpeg).width, 1024u);
    EXPECT_EQ(std::get<native::JpegImage>(jpeg).height, 512u);
    EXPECT_TRUE(native::looks_like_jpeg(span_of(std::get<native::JpegImage>(jpeg).jpeg)));
}

TEST(ImageAttachment, HalvesAPictureWhoseJpegIsOverBudget) {
    // Noise at 1024 × 1024 is far above 512 KiB at quality 80; halved at
    // quality 60 it fits.
    auto jpeg = native::image_to_jpeg(testing::noise_png(1024, 1024),
                                      {.limits = {16'384, 128ull << 20}, .box = 1024, .max_bytes = 524'288});
    ASSERT_TRUE(std::holds_alternative<native::JpegImage>(jpeg));
    // The source already fills the box exactly, so a width of 512 can only come from the halving
    // step.
    EXPECT_EQ(std::get<native::JpegImage>(jpeg).width, 512u);
    EXPECT_LE(std::get<native::JpegImage>(jpeg).jpeg.size(), 524'288u);

    // A budget of 1,000 bytes is out of reach even after halving. The conversion then reports
    // JpegOverBudget instead of returning a picture above the budget.
    auto over = native::image_to_jpeg(testing::noise_png(1024, 1024),
                                      {.limits = {16'384, 128ull << 20}, .box = 1024, .max_bytes = 1'000});
    EXPECT_TRUE(std::holds_alternative<native::JpegOverBudget>(over));
}

// No context at all is acceptable, 96,000 characters is the last length allowed and 96,001 is
// refused.
TEST(ImageAttachment, AttachmentContextLimit) {
    EXPECT_TRUE(check_attachment_context(std::nullopt));
    EXPECT_TRUE(check_attachment_context(std::string(96'000, 'a')));
    auto over = check_attachment_context(std::string(96'001, 'a'));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message, "Chat attachment context exceeds limit");
}

}  // namespace
}  // namespace kova_desktop::utility::image_input
