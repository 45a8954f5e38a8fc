// What the watcher makes of another application's copy: the baseline, the
// privacy rules, the size limits and a copy that changes while it is read.

#include <gtest/gtest.h>

#include <memory>

#include "fakes/clipboard/fake_clipboard_access.hpp"
#include "utility/clipboard/pasteboard_reader.hpp"

namespace kova_desktop::utility {
namespace {

using testing::FakeClipboardAccess;
using Copy = FakeClipboardAccess::Copy;
using Kind = PasteboardSnapshot::Kind;

const std::string kPng = "\x89PNG\r\n\x1a\n png bytes";

struct Reading {
    bool started = false;
    bool answered = false;
    std::optional<PasteboardSnapshot> snapshot;
};

// Reads once after a baseline, as the watcher's ticks do.
Reading read_copy(const std::shared_ptr<FakeClipboardAccess>& clipboard, const Copy& copy) {
    std::int64_t last = clipboard->change_count();
    clipboard->copy_from_other(copy);
    Reading out;
    out.started = read_pasteboard(clipboard, last, [&](std::optional<PasteboardSnapshot> s) {
        out.answered = true;
        out.snapshot = std::move(s);
    });
    EXPECT_EQ(last, clipboard->change_count());
    return out;
}

Copy text_copy(std::string text) {
    Copy copy;
    copy.targets = {"UTF8_STRING", "TEXT"};
    copy.text = std::move(text);
    copy.source = "Gedit";
    copy.application_classes = {"gedit", "Gedit"};
    return copy;
}

TEST(ClipboardReader, TheFirstReadingAndAnUnchangedCountReadNothing) {
    auto clipboard = std::make_shared<FakeClipboardAccess>();
    clipboard->copy_from_other(text_copy("there before the watcher"));
    std::int64_t last = -1;
    bool answered = false;
    EXPECT_FALSE(read_pasteboard(clipboard, last, [&](auto) { answered = true; }));
    EXPECT_EQ(last, clipboard->change_count());
    EXPECT_FALSE(read_pasteboard(clipboard, last, [&](auto) { answered = true; }));
    EXPECT_FALSE(answered);
    EXPECT_EQ(clipboard->offer_reads, 0);
}

TEST(ClipboardReader, TextIsCapturedWithItsSource) {
    auto clipboard = std::make_shared<FakeClipboardAccess>();
    auto reading = read_copy(clipboard, text_copy("  hello\n"));
    ASSERT_TRUE(reading.started && reading.answered && reading.snapshot);
    EXPECT_EQ(reading.snapshot->content, "  hello\n");  // untrimmed
    EXPECT_EQ(reading.snapshot->kind, Kind::text);
    EXPECT_EQ(reading.snapshot->source, "Gedit");
}

TEST(ClipboardReader, PrivateAndUnfitCopiesYieldNothing) {
    auto with = [](Copy copy, auto change) {
        change(copy);
        return copy;
    };
    const std::string mib(1'048'576, 'x');
    const struct {
        const char* name;
        Copy copy;
    } cases[] = {
        {"password-manager hint", with(text_copy("hunter2"), [](Copy& c) { c.targets.push_back("x-kde-passwordManagerHint"); })},
        {"copied from a password manager", with(text_copy("hunter2"), [](Copy& c) { c.application_classes = {"keepassxc", "KeePassXC"}; })},
        {"password manager in another letter case", with(text_copy("pw"), [](Copy& c) { c.application_classes = {"BITWARDEN"}; })},
        {"password manager active", with(text_copy("pw"), [](Copy& c) { c.application_classes = {"xclip", "1Password"}; })},
        {"nobody owns the clipboard", Copy{}},
        {"blanks and line breaks", text_copy(" \n\t\u00a0\u3000 ")},
        {"text over 1 MiB", text_copy(mib + "x")},
        {"an image with text over 1 MiB", with(text_copy(mib + "x"), [&](Copy& c) {
             c.targets.push_back("image/png");
             c.data["image/png"] = kPng;
         })},
        {"an image with a token", with(text_copy("key ghp_" + std::string(36, 'a')), [&](Copy& c) {
             c.targets.push_back("image/png");
             c.data["image/png"] = kPng;
         })},
        {"an image with a private key", with(text_copy("-----BEGIN OPENSSH PRIVATE KEY-----"), [&](Copy& c) {
             c.targets.push_back("image/png");
             c.data["image/png"] = kPng;
         })},
        {"an image over 20 MiB", with(Copy{}, [](Copy& c) {
             c.targets = {"image/png"};
             c.data["image/png"] = std::string(20'971'521, 'i');
         })},
        {"neither text nor image", with(Copy{}, [](Copy& c) { c.targets = {"text/uri-list"}; })},
    };
    for (const auto& c : cases) {
        auto clipboard = std::make_shared<FakeClipboardAccess>();
        auto reading = read_copy(clipboard, c.copy);
        EXPECT_TRUE(reading.started) << c.name;
        EXPECT_TRUE(reading.answered) << c.name;
        EXPECT_FALSE(reading.snapshot) << c.name;
    }
}

TEST(ClipboardReader, TheConcealedMarkIsSeenBeforeAnyTextIsRead) {
    auto clipboard = std::make_shared<FakeClipboardAccess>();
    auto copy = text_copy("hunter2");
    copy.targets.push_back("x-kde-passwordManagerHint");
    read_copy(clipboard, copy);
    EXPECT_EQ(clipboard->text_reads, 0);
}

TEST(ClipboardReader, TheLimitsAreInclusive) {
    auto clipboard = std::make_shared<FakeClipboardAccess>();
    auto text = read_copy(clipboard, text_copy(std::string(1'048'576, 'x')));
    ASSERT_TRUE(text.snapshot);
    EXPECT_EQ(text.snapshot->content.size(), 1'048'576u);

    Copy image;
    image.targets = {"image/png"};
    image.data["image/png"] = std::string(20'971'520, 'i');
    auto big = read_copy(clipboard, image);
    ASSERT_TRUE(big.snapshot);
    EXPECT_EQ(big.snapshot->kind, Kind::image);
}

TEST(ClipboardReader, AnImageWinsOverItsTextAndPngOverTiff) {
    auto clipboard = std::make_shared<FakeClipboardAccess>();
    auto cell = text_copy("a spreadsheet cell");
    cell.targets.insert(cell.targets.end(), {"image/tiff", "image/png"});
    cell.data["image/png"] = kPng;
    cell.data["image/tiff"] = "II*\0";
    auto reading = read_copy(clipboard, cell);
    ASSERT_TRUE(reading.snapshot);
    EXPECT_EQ(reading.snapshot->kind, Kind::image);
    EXPECT_EQ(reading.snapshot->content, kPng);
    EXPECT_EQ(reading.snapshot->source, "Gedit");

    Copy tiff;
    tiff.targets = {"image/tiff"};
    tiff.data["image/tiff"] = std::string("II*\0tiff", 8);
    reading = read_copy(clipboard, tiff);
    ASSERT_TRUE(reading.snapshot);
    EXPECT_EQ(reading.snapshot->content, std::string("II*\0tiff", 8));
}

TEST(ClipboardReader, ACopyMadeWhileReadingIsLeftForTheNextTick) {
    auto clipboard = std::make_shared<FakeClipboardAccess>();
    clipboard->during_read = [&] {
        clipboard->during_read = nullptr;
        clipboard->copy_from_other(text_copy("second"));
    };
    std::int64_t last = clipboard->change_count();
    clipboard->copy_from_other(text_copy("first"));
    const std::int64_t first = clipboard->change_count();
    std::optional<PasteboardSnapshot> snapshot;
    bool answered = false;
    ASSERT_TRUE(read_pasteboard(clipboard, last, [&](auto s) {
        answered = true;
        snapshot = std::move(s);
    }));
    EXPECT_TRUE(answered);
    EXPECT_FALSE(snapshot);
    EXPECT_EQ(last, first);

    // The next reading sees the change and takes the second copy.
    ASSERT_TRUE(read_pasteboard(clipboard, last, [&](auto s) { snapshot = std::move(s); }));
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->content, "second");
}

TEST(ClipboardReader, PasswordManagersByTheirApplicationClass) {
    for (const char* name : {"keepassxc", "KeePassXC", "org.keepassxc.KeePassXC", "Bitwarden", "1Password", "seahorse",
                             "Seahorse", "org.gnome.seahorse.Application", "KeePass2"})
        EXPECT_TRUE(is_password_manager(name)) << name;
    for (const char* name : {"", "gedit", "keepassxc2", "firefox", "Bitwarden Send"})
        EXPECT_FALSE(is_password_manager(name)) << name;
}

}  // namespace
}  // namespace kova_desktop::utility
