// The chat image commands through kova-invoke: every refused data URL gets
// its sentence and stores nothing; an accepted one is one clipboard entry.

#include <gtest/gtest.h>

#include <fstream>

#include "chat_media/image_fixtures.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"

namespace kova_desktop {
namespace {

using Json = nlohmann::json;
using testing::data_url;

// Runs utility commands in batches through testing::invoke, with "--" between the calls, and
// compares the JSON answers in call order. A refused call answers {"error": sentence} and an
// accepted one {"ok": value}. Each test has its own temporary data folder, so a list call at the
// end of a batch shows exactly what the pastes before it left behind. Change events are counted
// per run, apart from the answers.
const std::string kPngHeader = "data:image/png;base64";

// The argument goes through a file: a 20 MiB image is larger than one
// command-line argument may be.
std::string argument_file(const std::filesystem::path& folder, const std::string& name, const std::string& url) {
    const auto path = folder / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed on.
    std::ofstream(path, std::ios::binary) << Json{{"input", {{"data", url}}}}.dump();
    // The leading "@" marks the argument as a file to read instead of literal JSON.
    return "@" + path.string();
}

TEST(ChatImagesInvoke, RefusedDataUrlsStoreNothing) {
    testing::TempDir temp;
    const auto& data = temp.path();
    auto exact = testing::black_png(4, 4);
    // Zeros after the PNG's end leave the picture readable, so only the byte count differs between
    // exact (20 MiB) and over (one byte more).
    exact.resize(20'971'520, 0);
    auto over = exact;
    over.push_back(0);
    const std::string padded = "data:image/" + std::string(82, 'x') + ";base64";
    struct Case {
        std::string url;
        const char* sentence;
    };
    // The oversized entries hit different checks. 20,971,521 bytes encode to 27,962,028
    // characters, which with the 22 of header and comma stays under the text limit, so that entry
    // is refused on its decoded size. The run of 'A' makes the whole text 27,962,129 characters,
    // one too many, and is refused on its length.
    const Case cases[] = {
        {"data:image/," + encode_base64("abc"), "Paste an image copied from a screenshot or image app"},
        {data_url("data:image/" + std::string(83, 'x') + ";base64", testing::black_png(2, 2)),
         "Paste an image copied from a screenshot or image app"},
        {data_url("data:application/pdf;base64", testing::black_png(2, 2)),
         "Paste an image copied from a screenshot or image app"},
        {kPngHeader + ",not base64!", "The pasted image could not be read"},
        {kPngHeader + ",", "Images must be nonempty and no larger than 20 MiB"},
        {data_url(kPngHeader, over), "Images must be nonempty and no larger than 20 MiB"},
        {kPngHeader + "," + std::string(27'962'129 - kPngHeader.size() - 1, 'A'), "Images must be no larger than 20 MiB"},
        {data_url(kPngHeader, testing::png_bomb(60'000, 60'000)), "Clipboard image could not be decoded"},
        {data_url("data:image/gif;base64", testing::tiny_gif()), "Clipboard image could not be decoded"},
    };
    std::vector<std::string> calls;
    int n = 0;
    for (const Case& c : cases) {
        // The counter gives each case its own file; all of them must still exist when the single
        // invoke below reads them.
        calls.insert(calls.end(), {"utility_chat_attach_image", argument_file(data, "case" + std::to_string(n++), c.url), "--"});
    }
    calls.insert(calls.end(), {"utility_clipboard_list", R"({"input":{"query":"","kind":"all","limit":10}})"});
    auto run = testing::invoke(data, calls);
    auto answers = run.answers();
    // Nine cases and the list call make ten answers. The assertion stops the test here if some are
    // missing, because the loop below indexes by case.
    ASSERT_EQ(answers.size(), std::size(cases) + 1) << run.err;
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(answers[i], Json({{"error", cases[i].sentence}})) << i;
    // One list after all the refusals covers every case at once: any stored image would appear
    // here.
    EXPECT_EQ(answers.back(), Json({{"ok", Json::array()}}));
    EXPECT_EQ(run.events_named("utility-clipboard-changed"), 0);

    // Exactly 20 MiB decoded is accepted: a 4 × 4 PNG followed by padding.
    auto accepted = testing::invoke(data, {"utility_chat_attach_image", argument_file(data, "exact", data_url(kPngHeader, exact))});
    ASSERT_EQ(accepted.answers().size(), 1u) << accepted.err;
    EXPECT_EQ(accepted.last()["ok"]["width"], 4);
}

// The entry's identity follows the picture, so a repeated paste raises copyCount on the existing
// entry and leaves the list at one.
TEST(ChatImagesInvoke, SameImageTwiceIsOneEntryCountedTwice) {
    testing::TempDir temp;
    const auto& data = temp.path();
    const std::string url = data_url(kPngHeader, testing::black_png(30, 20));
    // The header's subtype is not consulted: the same bytes under another type are the same picture.
    const std::string again = data_url("data:image/jpeg;base64", testing::black_png(30, 20));
    auto run = testing::invoke(data, {"utility_chat_attach_image", Json{{"input", {{"data", url}}}}.dump(), "--",
                                      "utility_chat_attach_image", Json{{"input", {{"data", again}}}}.dump(), "--",
                                      "utility_clipboard_list", R"({"input":{"query":"","kind":"all","limit":10}})"});
    auto answers = run.answers();
    ASSERT_EQ(answers.size(), 3u) << run.err;
    const Json& first = answers[0]["ok"];
    ASSERT_TRUE(first.is_object()) << answers[0];
    const std::string id = first["id"];
    // The prefix "image_" takes 6 characters and the rest of the id 64.
    EXPECT_EQ(id.size(), 6u + 64u);
    EXPECT_TRUE(id.starts_with("image_"));
    EXPECT_EQ(first["kind"], "image");
    EXPECT_EQ(first["width"], 30);
    EXPECT_EQ(first["height"], 20);
    EXPECT_EQ(first["source"], "Zazuv AR paste");
    EXPECT_TRUE(std::filesystem::exists(first["imagePath"].get<std::string>()));
    EXPECT_EQ(answers[1]["ok"]["id"], id);
    EXPECT_EQ(answers[1]["ok"]["copyCount"], 2);
    EXPECT_EQ(answers[2]["ok"].size(), 1u);
    // The second paste adds no entry but still changes the count, so it announces a change too.
    EXPECT_EQ(run.events_named("utility-clipboard-changed"), 2);
}

TEST(ChatImagesInvoke, CopyImageOnlyFromTheChatWindows) {
    testing::TempDir temp;
    const std::string bad = R"({"input":{"data":"not a data url"}})";
    // The same bad URL goes to both windows, so the difference between the first two answers can
    // come only from the window.
    auto run = testing::invoke(temp.path(), {"--window", "main", "utility_copy_image", bad, "--", "--window", "chat",
                                             "utility_copy_image", bad, "--", "--window", "launcher",
                                             "utility_workspace_chat_image",
                                             R"({"conversationId":"c1","turnId":"t1","index":2})", "--", "--window",
                                             "launcher", "utility_workspace_chat_image",
                                             R"({"conversationId":"c1","turnId":"t1","index":256})"});
    auto answers = run.answers();
    ASSERT_EQ(answers.size(), 4u) << run.err;
    // The window is checked before the data URL is looked at.
    EXPECT_EQ(answers[0]["error"], "Open a chart in AI to copy its image");
    EXPECT_EQ(answers[1]["error"], "Paste an image copied from a screenshot or image app");
    EXPECT_EQ(answers[2]["error"], "Invalid chat image");
    // Index 256 fails with a message that is matched only by the field's name, unlike index 2,
    // which gets the command's own fixed sentence.
    EXPECT_TRUE(answers[3]["error"].get<std::string>().find("index") != std::string::npos) << answers[3];
}

}  // namespace
}  // namespace kova_desktop
