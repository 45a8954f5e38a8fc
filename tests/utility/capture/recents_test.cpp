// Screenshot Recents, the editor windows and finishing an edit, through the
// real commands, the real store and real files in the capture folder; the
// windows are kept in memory.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "core/base64.hpp"
#include "fakes/screen_capture/fake_screen_capture.hpp"
#include "fakes/windows/memory_windows.hpp"
#include "main/command_gate.hpp"
#include "main/startup.hpp"
#include "support/recording_events.hpp"
#include "support/temp_dir.hpp"
#include "support/test_platform.hpp"
#include "utility/capture/capture_service.hpp"
#include "utility/capture/capture_time.hpp"
#include "utility/capture/finish.hpp"
#include "utility/capture/screenshot_recents.hpp"
#include "utility/png_fixture.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using utility::capture::CaptureService;

// Only the minute varies, so a higher minute means a newer screenshot; it must stay within 0 to 59
// to name a real time. Minute 7 gives "Kova Screenshot 2026-01-31 09.07.07-0123456789abcdef.png".
std::string screenshot_name(int minute, std::string_view hex = "0123456789abcdef") {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2026-01-31 09.%02d.07", minute);
    return "Kova Screenshot " + std::string(stamp) + "-" + std::string(hex) + ".png";
}

// Replaces whatever the file held. The stream closes on return, so a command called next reads all
// the bytes.
void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// A file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the app's commands against a temporary folder, with a fake screen capture tool and windows
// kept in memory. A test usually puts files in the capture folder first, then makes the call that
// scans it, then checks answers, windows and files. Later files are not picked up by that scan, so
// the order matters.
class RecentsTest : public ::testing::Test {
protected:
    RecentsTest()
        : app_(runtime_, AppPaths{data_.path() / "data", data_.path() / "config"}, events_, windows_, platform()) {
        // The pictures folder is set before the states are registered and setup runs, so that
        // nothing started there can be given another one.
        tools_->set_pictures(data_.path() / "Pictures");
        register_early_states(app_);
        register_shell_states(app_);
        EXPECT_TRUE(setup_headless(app_).ok());
        app_.state<utility::UtilityState>()->launcher_enabled = true;
        fs::create_directories(folder());
    }
    // Work on the blocking pool may still use the app, so it has to finish before the members are
    // destroyed.
    ~RecentsTest() override { runtime_.blocking().wait_idle(); }

    // Called while app_ is being initialised, so it may use only members declared before app_;
    // tools_ is one of them. The pointer is shared, which lets the fixture go on steering the
    // fake.
    native::Platform platform() {
        native::Platform p = test_platform();
        p.screen_capture = tools_;
        return p;
    }
    fs::path folder() { return data_.path() / "Pictures" / "Kova Captures"; }
    CaptureService& service() { return *app_.state<CaptureService>(); }

    // A payload that does not parse comes back as a refused outcome with the parser's message, so
    // the caller handles it like a refused command. The label says which window is calling, and
    // the answer can depend on it.
    CommandOutcome call(const std::string& command, const std::string& payload = "{}",
                        const std::string& label = "launcher") {
        auto parsed = json::parse_payload(payload);
        if (!parsed) return CommandError::sentence(parsed.error().message);
        return call_and_wait(app_, CommandCall{command, CommandPayload(std::move(parsed).value()), label, nullptr});
    }
    // Goes round call() because this command takes raw bytes as its body, with the screenshot's
    // name, the crop and the action in the headers.
    CommandOutcome finish(const std::string& label, const std::string& body,
                          std::map<std::string, std::string> headers) {
        RawRequest raw{Bytes(body.begin(), body.end()), std::move(headers)};
        return call_and_wait(app_, CommandCall{"capture_finish", CommandPayload(std::move(raw)), label, nullptr});
    }
    // Gives text for either result, so it serves both for comparisons and for failure messages. A
    // sentence from an error comes without quotes while a successful string is dumped with them,
    // so the two cannot be mistaken for each other.
    static std::string text_of(const CommandOutcome& outcome) {
        if (outcome.ok()) return outcome.is_bytes() ? "<bytes>" : outcome.json().dump();
        const Json& v = outcome.error().value;
        return v.is_string() ? v.get<std::string>() : v.dump();
    }
    // Records a failure but lets the test go on with a null value. Bytes also give null; use the
    // outcome itself for those.
    Json ok(const CommandOutcome& outcome) {
        EXPECT_TRUE(outcome.ok()) << text_of(outcome);
        return outcome.ok() && !outcome.is_bytes() ? outcome.json() : Json();
    }
    // Writes the file only. It appears in Recents if this happens before the first scan.
    std::string add_screenshot(int minute, const std::vector<std::uint8_t>& png = black_png(4, 3)) {
        std::string name = screenshot_name(minute);
        write_file(folder() / name, png);
        return name;
    }
    // The first call also makes the app scan the folder, which is why some tests call it and
    // ignore the names.
    std::vector<std::string> recent_names() {
        std::vector<std::string> names;
        for (const auto& item : ok(call("capture_recents"))) names.push_back(item["name"]);
        return names;
    }
    // Opens the newest screenshot in an editor and answers its label.
    std::string open_editor() {
        // Reopening may focus an editor that is already open. The count of created windows then
        // stays the same, and the answer is an empty string.
        auto before = windows_.created.size();
        EXPECT_TRUE(call("capture_reopen").ok());
        return windows_.created.size() > before ? windows_.created.back() : std::string();
    }
    // The status is answered for the window that asks, so the label selects the editor. No open
    // screenshot gives an empty string.
    std::string editing_name(const std::string& label) {
        Json status = ok(call("capture_status", "{}", label));
        return status["editingName"].is_string() ? status["editingName"].get<std::string>() : "";
    }

    // The order of these members matters. The app is built last from the ones above it and
    // destroyed first, so the runtime, events, windows and folder outlive it.
    TempDir data_;
    runtime::Runtime runtime_;
    RecordingEvents events_;
    MemoryWindows windows_;
    std::shared_ptr<FakeScreenCapture> tools_ = std::make_shared<FakeScreenCapture>();
    App app_;
};

// The sixteen hex digits may be in either case, but the extension must be lower case. The date has
// to exist: 2026-02-30 has the right shape and is still refused.
TEST(CaptureFileTime, AcceptsOnlyTheCaptureNameShape) {
    struct Case {
        std::string name;
        bool accepted;
    };
    const Case cases[] = {
        {"Kova Screenshot 2026-01-31 09.05.07-0123456789abcdef.png", true},
        {"Kova Screenshot 2026-01-31 09.05.07-0123456789ABCDEF.png", true},
        {"Kova Screenshot 2026-01-31 09.05.07-0123456789abcde.png", false},
        {"Kova Screenshot 2026-13-31 09.05.07-0123456789abcdef.png", false},
        {"Kova Screenshot 2026-02-30 09.05.07-0123456789abcdef.png", false},
        {"Kova Screenshot 2026-01-31 09.05.07-0123456789abcdef.PNG", false},
        {"Kova Recording 2026-01-31 09.05.07-0123456789abcdef.png", false},
        {"Kova Screenshot 2026-01-31 09.05.07-0123456789abcdeg.png", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utility::capture::parse_capture_file_time(c.name).has_value(), c.accepted) << c.name;
}

TEST(CaptureFileTime, FoldTakesTheEarlierInstantAndAGapHasNone) {
    using namespace date;
    const time_zone* york = locate_zone("America/New_York");
    // 01:30 on 2026-11-01 happens twice; the first time is still summer time.
    auto fold = utility::capture::local_instant(local_days{2026_y / November / 1} + 1h + 30min, *york);
    ASSERT_TRUE(fold);
    // 01:30 summer time is four hours behind UTC, so 05:30. The second 01:30, in standard time,
    // would be 06:30.
    EXPECT_EQ(*fold, sys_days{2026_y / November / 1} + 5h + 30min);
    // 02:30 on 2026-03-08 never happens.
    EXPECT_FALSE(utility::capture::local_instant(local_days{2026_y / March / 8} + 2h + 30min, *york));
}

// The name gives whole seconds only. When the file's birth falls in that same second it supplies
// the milliseconds: 750,000,000 ns adds 750. A birth seven seconds later is ignored in favour of
// the name. Birth alone decides when the name's time was skipped by the clock change, or when the
// name is not a capture name.
TEST(CaptureFileTime, NameTimeWinsUnlessBirthIsInTheSameSecondOrTheTimeIsSkipped) {
    using namespace date;
    const time_zone* utc = locate_zone("UTC");
    const time_zone* york = locate_zone("America/New_York");
    // Ten o'clock UTC in seconds since the epoch; created_at is in milliseconds, hence the factor
    // of 1000 in the cases.
    const std::int64_t ten = std::chrono::duration_cast<std::chrono::seconds>(
                                 (sys_days{2026_y / January / 31} + 10h).time_since_epoch()).count();
    const std::string at_ten = "Kova Screenshot 2026-01-31 10.00.00-0123456789abcdef.png";
    const std::string in_gap = "Kova Screenshot 2026-03-08 02.30.00-0123456789abcdef.png";
    struct Case {
        std::string name;
        const time_zone* zone;
        std::int64_t birth_sec;
        std::int64_t birth_nsec;
        std::int64_t created_at;
    };
    const Case cases[] = {
        {at_ten, utc, ten, 750'000'000, ten * 1000 + 750},
        {at_ten, utc, ten + 7, 0, ten * 1000},
        {in_gap, york, ten + 7, 0, (ten + 7) * 1000},
        {"notes.png", utc, ten + 7, 250'000'000, (ten + 7) * 1000 + 250},
    };
    for (const auto& c : cases) {
        utility::capture::FileFacts facts;
        facts.regular = true;
        facts.size = 10;
        // Set well away from the birth and name times, so a row built from the modification time
        // would fail every case.
        facts.modified_sec = ten + 100;
        facts.birth_sec = c.birth_sec;
        facts.birth_nsec = c.birth_nsec;
        // The facts are passed in, so no file has to exist at this path.
        auto row = utility::capture::screenshot_row_for_file(fs::path("/tmp") / c.name, facts, c.zone);
        ASSERT_TRUE(row.ok()) << c.name;
        EXPECT_EQ(row->created_at, c.created_at) << c.name;
    }
}

// Twenty screenshots have minutes 0 to 19. The twelve newest are 19 down to 8, so minute 8 must be
// the last name.
TEST_F(RecentsTest, ScanKeepsTheTwelveNewestCaptureFilesOnly) {
    for (int minute = 0; minute < 20; ++minute) add_screenshot(minute);
    write_file(folder() / "notes.png", black_png(2, 2));
    write_file(folder() / "Kova Recording 2026-01-31 09.59.07-0123456789abcdef.png", black_png(2, 2));
    // This folder and the link below have valid screenshot names with later minutes than the real
    // files. If either were accepted, it would take the first place.
    fs::create_directory(folder() / screenshot_name(58));
    fs::create_symlink(folder() / screenshot_name(0), folder() / screenshot_name(59));

    auto names = recent_names();
    ASSERT_EQ(names.size(), 12u);
    EXPECT_EQ(names.front(), screenshot_name(19));
    EXPECT_EQ(names.back(), screenshot_name(8));
    // Checked as text to fix the order of the keys: the name first, then createdAt.
    const std::string text = call("capture_recents").json_text();
    EXPECT_EQ(text.rfind(R"([{"name":")" + screenshot_name(19) + R"(","createdAt":)", 0), 0u) << text.substr(0, 120);
    // Scanned once per run: a file copied in later is not listed.
    add_screenshot(30);
    EXPECT_EQ(recent_names().front(), screenshot_name(19));
}

TEST_F(RecentsTest, EmptyFolderAndMissingDefaultFolder) {
    // The fixture made this folder, so it is removed to get the state before any capture. A
    // missing folder gives an empty list, not an error.
    fs::remove_all(folder());
    EXPECT_EQ(ok(call("capture_recents")), Json::array());
    EXPECT_EQ(text_of(call("capture_reopen")), "Take a screenshot to reopen it here.");
}

TEST_F(RecentsTest, ReplacedFileIsUnavailableAndItsCachedTextIsNotAnswered) {
    const std::string name = add_screenshot(1, black_png(40, 20));
    // This call scans the folder, so the list now knows the file as it was before the replacement.
    ASSERT_EQ(recent_names().size(), 1u);
    // A black image holds no words, so recognition succeeds with an empty text. That answer must
    // not come back once the file has been replaced.
    EXPECT_EQ(ok(call("capture_recognize_text", R"({"name":")" + name + "\"}")), "");

    // Removed first, so that the name then belongs to a new file and not to the old one with new
    // contents.
    fs::remove(folder() / name);
    write_file(folder() / name, black_png(41, 20));
    auto list = ok(call("capture_recents"));
    EXPECT_FALSE(list[0]["available"].get<bool>());
    EXPECT_EQ(text_of(call("capture_recognize_text", R"({"name":")" + name + "\"}")),
              std::string(utility::capture::kMovedOrChanged));
}

TEST_F(RecentsTest, RecognisedTextOfAScreenshotContainsItsWords) {
    // The fixture is copied under a screenshot name because the scan goes by names.
    fs::copy_file(fs::path(KOVA_SOURCE_DIR) / "tests/utility/fixtures/screenshot_text.png",
                  folder() / screenshot_name(2));
    recent_names();
    auto text = ok(call("capture_recognize_text", R"({"name":")" + screenshot_name(2) + "\"}"));
    ASSERT_TRUE(text.is_string());
    // Only the phrase is looked for, so line breaks or other words around it do not matter.
    EXPECT_NE(text.get<std::string>().find("Quarterly report ready"), std::string::npos) << text;
}

// The same file can get a different answer from each command. A bad signature and a cut-off body
// both make the thumbnail merely unavailable, while the text command tells them apart. An image
// that is too wide gets the size sentence from both.
TEST_F(RecentsTest, DamagedFilesGetTheirSentenceBeforeAnyDecoderRuns) {
    auto png = black_png(30, 30);
    // Begins with the GIF signature, so it is no PNG in spite of its name.
    const std::string not_png = add_screenshot(1, std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0});
    const std::string truncated = screenshot_name(2);
    // Dropping the last 20 bytes removes the closing IEND chunk, which takes 12, and part of what
    // stands before it. The header at the front stays whole.
    write_file(folder() / truncated, std::vector<std::uint8_t>(png.begin(), png.begin() + png.size() - 20));
    // Only one pixel high, so it is refused for its width and not for its amount of data.
    const std::string too_wide = add_screenshot(3, black_png(16385, 1));
    recent_names();
    struct Case {
        std::string name;
        std::string thumbnail;
        std::string text;
    };
    const std::string unreadable = "Could not read the PNG. Your original screenshot is still saved.";
    const std::string too_large = "This screenshot is too large for Draw. The original is saved locally.";
    // A truncated file's header reads: the editor's reader passes it on, and
    // the recogniser refuses its body.
    const Case cases[] = {
        {not_png, "Thumbnail unavailable.", unreadable},
        {truncated, "Thumbnail unavailable.", "Could not read text in this screenshot."},
        {too_wide, too_large, too_large},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_of(call("capture_thumbnail", R"({"name":")" + c.name + "\"}")), c.thumbnail) << c.name;
        EXPECT_EQ(text_of(call("capture_recognize_text", R"({"name":")" + c.name + "\"}")), c.text) << c.name;
    }
}

// The sizes fit a box of 240 by 150, keep the proportions and may enlarge. For 100 by 40 the width
// limits the scale to 2.4, giving 240 by 96. For 1 by 1 the height limits it to 150, giving 150 by
// 150.
TEST_F(RecentsTest, ThumbnailFitsTheBoxAndIsCachedAfterTheFileIsGone) {
    const std::string tiny = add_screenshot(1, black_png(1, 1));
    const std::string wide = add_screenshot(2, black_png(100, 40));
    recent_names();
    struct Case {
        std::string name;
        std::uint32_t width, height;
    };
    for (const Case& c : {Case{tiny, 150, 150}, Case{wide, 240, 96}}) {
        auto url = ok(call("capture_thumbnail", R"({"name":")" + c.name + "\"}"));
        ASSERT_TRUE(url.is_string());
        const std::string prefix = "data:image/png;base64,";
        ASSERT_EQ(url.get<std::string>().rfind(prefix, 0), 0u);
        auto png = decode_base64_strict(url.get<std::string>().substr(prefix.size()));
        ASSERT_TRUE(png);
        // png_size reads from a path, so the decoded thumbnail is written to disk first. It goes
        // outside the capture folder.
        write_file(data_.path() / "thumb.png", *png);
        EXPECT_EQ(png_size((data_.path() / "thumb.png").string()), std::make_pair(c.width, c.height)) << c.name;
    }
    auto first = ok(call("capture_thumbnail", R"({"name":")" + tiny + "\"}"));
    // With the file gone, an equal answer can only come from the stored thumbnail.
    fs::remove(folder() / tiny);
    EXPECT_EQ(ok(call("capture_thumbnail", R"({"name":")" + tiny + "\"}")), first);
    EXPECT_EQ(text_of(call("capture_thumbnail", R"({"name":"unknown.png"})")),
              "Could not access screenshot history: Query returned no rows");
}

// The limit is 32 × 1024 × 1024 = 33,554,432 bytes: a draft of exactly that size is kept, and one
// byte more is refused.
TEST_F(RecentsTest, DraftsAreLimitedTo32MiB) {
    const std::string name = add_screenshot(1);
    recent_names();
    // Ends inside the draft's opening quote; each call adds the text and closes the string and the
    // object.
    const std::string args = R"({"name":")" + name + R"(","draft":")";
    EXPECT_TRUE(call("capture_save_draft", args + std::string(33'554'432, 'd') + "\"}").ok());
    EXPECT_EQ(ok(call("capture_draft", R"({"name":")" + name + "\"}")).get<std::string>().size(), 33'554'432u);
    EXPECT_EQ(text_of(call("capture_save_draft", args + std::string(33'554'433, 'd') + "\"}")),
              "This draft is too large for Recents. Use Save to folder to keep an image of your edits.");
    // Asking for the draft of an unknown screenshot gives null, while saving one for it is an
    // error.
    EXPECT_EQ(ok(call("capture_draft", R"({"name":"unknown.png"})")), Json(nullptr));
    EXPECT_EQ(text_of(call("capture_save_draft", R"({"name":"unknown.png","draft":"x"})")),
              "This screenshot is no longer in Recents.");
}

// Follows one editor from opening to dismissal. The steps build on each other: the older
// screenshot must be open in the editor before the fifteen new captures arrive, or nothing would
// hold it in the list.
TEST_F(RecentsTest, EditorWindowOpensOnceAndReadsItsScreenshot) {
    const std::string older = add_screenshot(1, black_png(5, 5));
    const std::string newest = add_screenshot(2, black_png(6, 4));
    const std::string label = open_editor();
    ASSERT_EQ(label, "screenshot-0");
    EXPECT_EQ(windows_.windows[label].spec.url, "index.html?surface=screenshot");
    EXPECT_EQ(windows_.windows[label].spec.title, "Kova Screenshot");
    EXPECT_TRUE(windows_.is_visible(label));
    EXPECT_EQ(editing_name(label), newest);

    auto image = call("capture_image", R"({"name":")" + newest + "\"}", label);
    ASSERT_TRUE(image.is_bytes()) << text_of(image);
    // The answer is the file's own bytes, not an image encoded anew.
    EXPECT_EQ(std::string(image.bytes().begin(), image.bytes().end()), read_file(folder() / newest));
    // An editor may read only the screenshot it has open. A label with no editor behind it gets
    // the other sentence.
    EXPECT_EQ(text_of(call("capture_image", R"({"name":")" + older + "\"}", label)), "The open screenshot changed.");
    EXPECT_EQ(text_of(call("capture_image", R"({"name":")" + older + "\"}", "screenshot-9")),
              "Reopen the screenshot in Draw before finishing.");

    // Reopening the same screenshot focuses that editor; another editor
    // asking for an open screenshot keeps its own.
    EXPECT_EQ(open_editor(), "");
    // Asking from inside the editor for a screenshot that is not open swaps it into the same
    // window, so the number of created windows stays at one.
    EXPECT_TRUE(call("capture_edit", R"({"name":")" + older + "\"}", label).ok());
    EXPECT_EQ(editing_name(label), older);
    EXPECT_EQ(windows_.created.size(), 1u);

    // The editor's screenshot stays in Recents however many follow.
    for (int minute = 10; minute < 25; ++minute) {
        auto path = folder() / screenshot_name(minute);
        write_file(path, black_png(2, 2));
        // The descriptor is moved into open_saved_capture, so this scope must not use or close it
        // afterwards. The capture is recorded directly because the folder is not scanned again.
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        auto capture = utility::capture::open_saved_capture(path, std::move(fd), utility::capture::Mode::area);
        ASSERT_TRUE(capture.ok());
        ASSERT_TRUE(utility::capture::record_capture_in_recents(app_, **capture).ok());
    }
    auto names = recent_names();
    EXPECT_EQ(names.size(), 12u);
    EXPECT_TRUE(ok(call("capture_draft", R"({"name":")" + older + "\"}")).is_null());
    // This is the proof that the older screenshot is still listed. The null draft above would be
    // the same for an unknown name, but saving a draft for one is refused.
    EXPECT_TRUE(call("capture_save_draft", R"({"name":")" + older + R"(","draft":"kept"})").ok());

    EXPECT_TRUE(call("capture_dismiss", R"({"name":")" + older + "\"}", label).ok());
    EXPECT_FALSE(windows_.exists(label));
    EXPECT_EQ(editing_name(label), "");
    // Labels count upwards and are not used again: the closed editor was screenshot-0, so the next
    // is screenshot-1.
    EXPECT_EQ(open_editor(), "screenshot-1");
}

TEST_F(RecentsTest, EditorWindowsMayCallOnlyTheirTenCommands) {
    // An editor opens only if there is a screenshot to reopen.
    add_screenshot(1);
    const std::string label = open_editor();
    for (const char* allowed : {"capture_status", "capture_recents", "utility_settings"})
        EXPECT_TRUE(call(allowed, "{}", label).ok()) << allowed;
    for (const char* refused : {"capture_thumbnail", "capture_recognize_text", "capture_reopen", "capture_start",
                                "utility_recent_items", "utility_hide"}) {
        // The payload carries a name, and the same sentence is expected from each command, so the
        // refusal comes from the window's label and not from the arguments.
        auto outcome = call(refused, R"({"name":"x"})", label);
        EXPECT_EQ(text_of(outcome), "Unavailable in the screenshot editor.") << refused;
    }
}

// An empty body means the screenshot itself is delivered, so its file has to be checked although
// the editor sent no image.
TEST_F(RecentsTest, AScreenshotCopiedToTheClipboardIsCheckedAsAPngFirst) {
    const std::string name = add_screenshot(1, black_png(30, 40));
    const std::string label = open_editor();
    const fs::path file = folder() / name;
    struct stat before {};
    // Size and times are taken before the rewrite, since they are needed to restore the look of
    // the old file.
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    {
        // Rewritten in place after the editor opened it, same size and time:
        // the capture still counts as unchanged, but it is no PNG any more.
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        // Opening for both input and output keeps the file in place without truncating it. Writing
        // exactly the old number of bytes leaves the size unchanged.
        out << std::string(static_cast<std::size_t>(before.st_size), 'x');
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    // Must come after the block above has closed the stream: data flushed later would set a new
    // modification time again.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_EQ(text_of(finish(label, "", {{"x-kova-capture", name}, {"x-kova-finish", "deliver"}})),
              "Could not read the PNG. Your original screenshot is still saved.");
}

// The refusals come first and share one open editor with the final save, so each must leave the
// editor open and the folder untouched. The save then closes the editor and adds one file.
TEST_F(RecentsTest, FinishWritesTheAnnotatedCopyBesideTheScreenshot) {
    const std::string name = add_screenshot(1, black_png(30, 40));
    const std::string label = open_editor();
    const auto original = read_file(folder() / name);
    // Adds the screenshot's name, the receipt, to the headers of a case. The first refusal leaves
    // it out on purpose.
    auto headers = [&](std::map<std::string, std::string> more) {
        more["x-kova-capture"] = name;
        return more;
    };
    // A 10 by 20 image, the size of the crops used below. The screenshot is 30 by 40.
    const std::string edited(reinterpret_cast<const char*>(black_png(10, 20).data()), black_png(10, 20).size());
    struct Refusal {
        std::string body;
        std::map<std::string, std::string> headers;
        std::string sentence;
    };
    // Each case breaks one rule. The crop starting at 21 with width 10 ends at 31, past the width
    // of 30. Without a crop the image would have to be 30 by 40, so the 10 by 20 one does not
    // match.
    const Refusal refusals[] = {
        {edited, {{"x-kova-finish", "save"}}, "Missing capture receipt."},
        {edited, headers({{"x-kova-finish", "Save"}}), "Unknown screenshot action."},
        {"", headers({{"x-kova-crop", "[1,2,10,20]"}}), "The cropped screenshot is missing."},
        {edited, headers({{"x-kova-crop", "[1,2,-10,20]"}}), "Invalid screenshot crop."},
        {edited, headers({{"x-kova-crop", "[21,2,10,20]"}, {"x-kova-finish", "save"}}),
         "The crop must be inside the original screenshot."},
        {edited, headers({{"x-kova-finish", "save"}}), "The exported image must match the selected screenshot dimensions."},
        {"not a png", headers({{"x-kova-crop", "[1,2,10,20]"}, {"x-kova-finish", "save"}}),
         "Could not read the PNG. Your original screenshot is still saved."},
    };
    for (const auto& r : refusals) EXPECT_EQ(text_of(finish(label, r.body, r.headers)), r.sentence) << r.sentence;
    {
        // JSON where the editor must send bytes: the receipt is read from the
        // call's headers all the same, and the answer says what to send.
        auto parsed = json::parse_payload("{}");
        ASSERT_TRUE(parsed.ok());
        CommandCall call{"capture_finish", CommandPayload(std::move(parsed).value()), label, nullptr,
                         headers({{"x-kova-finish", "save"}})};
        EXPECT_EQ(text_of(call_and_wait(app_, std::move(call))), "Send the exported PNG as binary data.");
        CommandCall without{"capture_finish", CommandPayload(json::Payload{Json::object(), {}}), label, nullptr};
        EXPECT_EQ(text_of(call_and_wait(app_, std::move(without))), "Missing capture receipt.");
    }
    // Still only the original in the folder: no refusal left a file behind.
    ASSERT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
    EXPECT_TRUE(windows_.exists(label));

    // Captures are readable as the tool wrote them; the edited copy follows its screenshot.
    fs::permissions(folder() / name, fs::perms(0644));
    // The crop is an object here and an array above; both forms are read. It ends at 20 + 10 = 30
    // and 20 + 20 = 40, exactly on the screenshot's edges, which is allowed. With the draft header
    // present the notice gains its second sentence, which the unedited finish below does not have.
    auto saved = finish(label, edited,
                        headers({{"x-kova-crop", R"({"x":20,"y":20,"width":10,"height":20})"},
                                 {"x-kova-finish", "save"},
                                 {"x-kova-draft-unsaved", "0"}}));
    ASSERT_TRUE(saved.ok()) << text_of(saved);
    EXPECT_FALSE(windows_.exists(label));
    Json status = ok(call("capture_status"));
    EXPECT_EQ(status["notice"],
              "Screenshot saved locally. The latest edits could not be kept editable in Recents.");
    const std::string latest = status["latest"];
    // The copy keeps the screenshot's name without its extension, then adds "annotated-" and
    // sixteen lower-case hex digits.
    const std::regex sibling("Kova Screenshot 2026-01-31 09\\.01\\.07-0123456789abcdef annotated-[0-9a-f]{16}\\.png");
    EXPECT_TRUE(std::regex_match(latest, sibling)) << latest;
    EXPECT_EQ(read_file(folder() / latest), edited);
    EXPECT_EQ(read_file(folder() / name), original);
    EXPECT_EQ(fs::status(folder() / latest).permissions(), fs::perms(0644));

    // Editing the annotated copy again makes another sibling of the screenshot.
    EXPECT_TRUE(call("capture_edit", R"({"name":")" + latest + "\"}").ok());
    // The status names the original screenshot, not the copy that was asked for.
    EXPECT_EQ(editing_name(windows_.created.back()), name);
}

// With no body and no crop there is nothing to write: the latest capture is the screenshot itself,
// the folder still holds one file, and the notice says nothing about drafts.
TEST_F(RecentsTest, AnUneditedFinishKeepsTheScreenshotItself) {
    const std::string name = add_screenshot(1, black_png(30, 40));
    const std::string label = open_editor();
    auto saved = finish(label, "", {{"x-kova-capture", name}, {"x-kova-finish", "save"}});
    ASSERT_TRUE(saved.ok()) << text_of(saved);
    Json status = ok(call("capture_status"));
    EXPECT_EQ(status["latest"], name);
    EXPECT_EQ(status["notice"], "Screenshot saved locally.");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
}

TEST(CaptureCrop, MustLieInsideTheScreenshot) {
    using utility::capture::Crop;
    struct Case {
        Crop crop;
        bool accepted;
    };
    // An edge may touch the border: 29 + 1 = 30 and 39 + 1 = 40 pass. An empty crop fails. In the
    // last case 0xffffffff + 2 would wrap round to 1 in 32-bit arithmetic and seem to fit, so the
    // check must not add that way.
    const Case cases[] = {
        {{0, 0, 30, 40}, true},  {{0, 0, 31, 40}, false}, {{1, 0, 30, 40}, false},
        {{0, 0, 0, 40}, false},  {{29, 39, 1, 1}, true},  {{0xffffffff, 0, 2, 1}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utility::capture::check_crop(c.crop, 30, 40).ok(), c.accepted) << c.crop.x << "," << c.crop.width;
    // The array holds x, y, width and height in that order. White space after it is accepted, but
    // other text or a fraction is not.
    auto array = utility::capture::parse_crop("[10, 20, 30, 40] ");
    ASSERT_TRUE(array.ok());
    EXPECT_EQ(array->y, 20u);
    EXPECT_EQ(array->height, 40u);
    EXPECT_FALSE(utility::capture::parse_crop("[10, 20, 30, 40.5]").ok());
    EXPECT_FALSE(utility::capture::parse_crop("[10, 20, 30, 40] x").ok());
}

}  // namespace
}  // namespace kova_desktop::testing
