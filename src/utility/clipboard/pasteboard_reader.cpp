#include "utility/clipboard/pasteboard_reader.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "utility/chat_queue/follow_up_text.hpp"
#include "utility/clipboard/privacy.hpp"

namespace kova_desktop::utility {
namespace {

using native::ClipboardData;

// WM_CLASS names (instance or class, lower case) of the password managers
// of Linux desktops.
constexpr std::array<std::string_view, 14> kPasswordManagers = {
    "keepassxc",      "org.keepassxc.keepassxc", "keepass2",        "keeweb",
    "bitwarden",      "1password",               "enpass",          "proton pass",
    "seahorse",       "org.gnome.seahorse.application",             "secrets",
    "org.gnome.world.secrets",                   "gnome-passwordsafe", "kwalletmanager5",
};

bool offers(const native::ClipboardOffer& offer, std::string_view target) {
    return std::find(offer.targets.begin(), offer.targets.end(), target) != offer.targets.end();
}

// One read, step by step; each step runs when the owner has answered the
// previous one. The job keeps itself alive through the pending callback.
class ReadJob : public std::enable_shared_from_this<ReadJob> {
public:
    ReadJob(std::shared_ptr<native::ClipboardAccess> access, std::int64_t count, SnapshotDone done)
        : access_(std::move(access)), count_(count), done_(std::move(done)) {}

    void start() {
        access_->read_offer([self = shared_from_this()](native::ClipboardOffer offer) { self->on_offer(std::move(offer)); });
    }

private:
    void on_offer(native::ClipboardOffer offer) {
        for (const auto& name : offer.application_classes)
            if (is_password_manager(name)) return finish(std::nullopt);
        if (offer.targets.empty() || offers(offer, kPasswordManagerHint)) return finish(std::nullopt);
        source_ = std::move(offer.source);
        if (offers(offer, "image/png"))
            image_target_ = "image/png";
        else if (offers(offer, "image/tiff"))
            image_target_ = "image/tiff";
        access_->read_text(kCapturedTextLimit,
                           [self = shared_from_this()](ClipboardData text) { self->on_text(std::move(text)); });
    }

    void on_text(ClipboardData text) {
        // Too much text refuses the whole copy, an image with it too.
        if (text.outcome == ClipboardData::Outcome::too_large) return finish(std::nullopt);
        if (text.outcome == ClipboardData::Outcome::read) text_ = std::move(text.bytes);
        if (image_target_.empty()) return on_image({});
        access_->read(image_target_, kCapturedImageLimit,
                      [self = shared_from_this()](ClipboardData image) { self->on_image(std::move(image)); });
    }

    void on_image(ClipboardData image) {
        if (image.outcome == ClipboardData::Outcome::too_large) return finish(std::nullopt);
        if (image.outcome == ClipboardData::Outcome::read) {
            // An image wins over the text copied with it, unless that text
            // gives a secret away.
            if (text_ && looks_like_secret(*text_)) return finish(std::nullopt);
            return finish(PasteboardSnapshot{std::move(image.bytes), std::move(source_), PasteboardSnapshot::Kind::image});
        }
        if (!text_ || !chat_queue::has_visible_character(*text_)) return finish(std::nullopt);
        // The privacy filter runs again where every text is stored.
        finish(PasteboardSnapshot{std::move(*text_), std::move(source_), PasteboardSnapshot::Kind::text});
    }

    void finish(std::optional<PasteboardSnapshot> snapshot) {
        // Contents that changed while they were read may be a mix of two
        // copies; the next tick sees the change and reads afresh.
        if (snapshot && access_->change_count() != count_) snapshot.reset();
        auto done = std::move(done_);
        done(std::move(snapshot));
    }

    std::shared_ptr<native::ClipboardAccess> access_;
    std::int64_t count_;
    SnapshotDone done_;
    std::optional<std::string> source_;
    std::optional<std::string> text_;
    std::string image_target_;
};

}  // namespace

bool is_password_manager(std::string_view application_class) {
    std::string lower(application_class);
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return std::find(kPasswordManagers.begin(), kPasswordManagers.end(), lower) != kPasswordManagers.end();
}

bool read_pasteboard(const std::shared_ptr<native::ClipboardAccess>& access, std::int64_t& last, SnapshotDone done) {
    const std::int64_t count = access->change_count();
    if (count == last) return false;
    const std::int64_t previous = std::exchange(last, count);
    // The first reading only sets the baseline: what was on the clipboard
    // before the watcher started (or the launcher was switched) is never kept.
    if (previous == -1) return false;
    std::make_shared<ReadJob>(access, count, std::move(done))->start();
    return true;
}

}  // namespace kova_desktop::utility
