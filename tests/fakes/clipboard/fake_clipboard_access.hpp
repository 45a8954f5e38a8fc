#pragma once
// An in-memory clipboard for tests: another application's copy is staged
// with `copy_from_other`, our writes are kept, and paste key presses are
// counted. Reads answer before they return, like an owner in this process.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "native/clipboard_access.hpp"

namespace kova_desktop::testing {

class FakeClipboardAccess final : public native::ClipboardAccess {
public:
    struct Copy {
        std::vector<std::string> targets;
        std::optional<std::string> text;
        std::map<std::string, std::string> data;  // by target
        std::vector<std::string> application_classes;
        std::optional<std::string> source;
    };

    // Another application takes the clipboard.
    void copy_from_other(Copy copy) {
        current_ = std::move(copy);
        ++count_;
        report_change();
    }
    // Runs before every read answers, e.g. to copy again in the middle of a read.
    std::function<void()> during_read;

    std::int64_t change_count() override { return count_; }

    // Owner changes are reported to the watcher as they happen, like the
    // window system's; with `reports_changes` false it has to look itself.
    bool watch_changes(std::function<void()> changed) override {
        changed_ = std::move(changed);
        return reports_changes;
    }
    bool reports_changes = true;

    void read_offer(std::function<void(native::ClipboardOffer)> done) override {
        ++offer_reads;
        if (during_read) during_read();
        done({current_.targets, current_.application_classes, current_.source});
    }

    void read_text(std::size_t limit, std::function<void(native::ClipboardData)> done) override {
        ++text_reads;
        if (during_read) during_read();
        done(answer(current_.text, limit));
    }

    void read(const std::string& target, std::size_t limit, std::function<void(native::ClipboardData)> done) override {
        if (during_read) during_read();
        auto found = current_.data.find(target);
        done(answer(found == current_.data.end() ? std::nullopt : std::optional(found->second), limit));
    }

    Result<std::int64_t> write(const std::string& bytes, bool is_image) override {
        if (refuse_writes) return Error("Could not write the clipboard");
        Copy ours;
        if (is_image) {
            ours.targets = {"image/png"};
            ours.data["image/png"] = bytes;
        } else {
            ours.targets = {"UTF8_STRING"};
            ours.text = bytes;
        }
        ours.application_classes = {"kova-desktop"};
        current_ = std::move(ours);
        writes.push_back({bytes, is_image});
        const std::int64_t count = ++count_;
        report_change();
        return count;
    }

    bool can_send_keys() override { return keys_available; }
    bool send_paste_keys() override {
        if (!keys_available) return false;
        ++paste_keys;
        if (on_paste_keys) on_paste_keys();
        return true;
    }

    struct Write {
        std::string bytes;
        bool is_image;
    };
    std::vector<Write> writes;
    int paste_keys = 0;
    int offer_reads = 0;
    int text_reads = 0;
    bool keys_available = true;
    bool refuse_writes = false;
    std::function<void()> on_paste_keys;

private:
    void report_change() {
        if (reports_changes && changed_) changed_();
    }

    static native::ClipboardData answer(const std::optional<std::string>& bytes, std::size_t limit) {
        native::ClipboardData out;
        if (!bytes) return out;
        if (bytes->size() > limit) {
            out.outcome = native::ClipboardData::Outcome::too_large;
            return out;
        }
        out.outcome = native::ClipboardData::Outcome::read;
        out.bytes = *bytes;
        return out;
    }

    Copy current_;
    std::int64_t count_ = 0;
    std::function<void()> changed_;
};

}  // namespace kova_desktop::testing
