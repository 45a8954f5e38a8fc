// A picture linked from a reply, fetched through the real command over HTTPS
// on loopback from the fake service: the data URL, and each refusal with
// its sentence.

#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "fakes/workspace_service/fake_workspace_service.hpp"
#include "support/test_app.hpp"
#include "utility/image_input/remote_image.hpp"
#include "utility/png_fixture.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using testing::FakeReply;

// Runs the image command against the fake service, with the launcher enabled. The window is a
// parameter because the command also decides by the window that calls it.
class RemoteImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        service.export_environment();
        ASSERT_TRUE(t.setup_status().ok()) << t.setup_status().error().message;
        t.app().state<utility::UtilityState>()->launcher_enabled = true;
    }
    CommandOutcome fetch(const std::string& url, const std::string& window = "chat") {
        return t.call("utility_chat_image", nlohmann::json{{"url", url}}.dump(), window);
    }

    // Declared before the app, so the service is built first and still there while the app is torn
    // down.
    testing::FakeWorkspaceService service;
    testing::TestApp t;
};

TEST_F(RemoteImageTest, APictureComesBackAsADataUrl) {
    const auto png = testing::black_png(4, 3);
    const std::string bytes(png.begin(), png.end());
    // Served under a type that names no image: the image/png in the answer must come from the
    // bytes.
    service.on("GET", "/chart.png", FakeReply::text(200, bytes, "application/octet-stream"));
    auto outcome = fetch(service.origin() + "/chart.png");
    ASSERT_TRUE(outcome.ok()) << testing::error_text(outcome);
    EXPECT_EQ(outcome.json(), "data:image/png;base64," + encode_base64(bytes));
}

TEST_F(RemoteImageTest, RefusalsAndTheirSentences) {
    // The redirect carries no picture and is not followed; the user is asked for the final address
    // instead.
    service.on("GET", "/moved", FakeReply::text(302, ""));
    service.on("GET", "/gone", FakeReply::text(404, "nope"));
    // The reverse of the picture test: the header claims PNG, but the body is HTML and is refused.
    service.on("GET", "/page", FakeReply::text(200, "<html></html>", "image/png"));
    // Eight signature bytes and 4194304 of filler come to 4194312, just over 4 MiB. A chunked
    // reply announces no length, so the limit has to take effect while the body is read.
    FakeReply huge = FakeReply::text(200, "\x89PNG\r\n\x1a\n");
    huge.chunked = true;
    huge.filler_bytes = 4194304;
    service.on("GET", "/huge", huge);
    const std::string plain_origin = "http://127.0.0.1:" + std::to_string(service.port());
    // No reply is set up for /chart.png in this test. The cases that use it must be refused for
    // their scheme or their window before a picture is looked for.
    const struct {
        std::string url;
        const char* window;
        const char* sentence;
    } cases[] = {
        {service.origin() + "/moved", "chat", "Use the final HTTPS image URL."},
        {service.origin() + "/gone", "launcher", "HTTP status client error (404 Not Found)"},
        {service.origin() + "/page", "chat", "Unsupported raster image"},
        {service.origin() + "/huge", "chat", "Image exceeds 4 MiB"},
        {plain_origin + "/chart.png", "chat", "Remote images require HTTPS"},
        {"https://10.0.0.1/x.png", "chat", "Use a public HTTPS hostname or an exact loopback server URL."},
        {"https://example.com/x.png#1", "chat", "Invalid app URL"},
        {service.origin() + "/chart.png", "main", "Open AI in the launcher to use this feature."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(testing::error_text(fetch(c.url, c.window)), c.sentence) << c.url;
    }
    // A failed connection is told without the address.
    auto failed = fetch("https://127.0.0.1:1/chart.png");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(testing::error_text(failed).find("127.0.0.1"), std::string::npos) << testing::error_text(failed);
}

// An empty result means that the bytes are no supported raster image.
TEST(RasterType, FirstBytesDecide) {
    using utility::image_input::raster_type;
    using namespace std::string_view_literals;
    EXPECT_EQ(raster_type("\x89PNG\r\n\x1a\nrest"), "image/png");
    EXPECT_EQ(raster_type("\xFF\xD8\xFF\xE0"), "image/jpeg");
    EXPECT_EQ(raster_type("GIF89a.."), "image/gif");
    // The size field holds zero bytes, which would cut a plain literal short; the sv suffix keeps
    // the full length. WEBP is found behind the size, so the WAVE file below, with the same RIFF
    // start, is turned down.
    EXPECT_EQ(raster_type("RIFF\x10\0\0\0WEBPVP8 "sv), "image/webp");
    EXPECT_EQ(raster_type("RIFF\x10\0\0\0WAVEfmt "sv), "");
    EXPECT_EQ(raster_type("<svg xmlns="), "");
}

}  // namespace
}  // namespace kova_desktop
