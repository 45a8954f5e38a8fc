#include "utility/clipboard/pasting.hpp"

#include <memory>
#include <utility>

#include "main/app.hpp"
#include "runtime/one_shot.hpp"
#include "utility/clipboard/clipboard_state.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility {
namespace {

using Reply = std::shared_ptr<runtime::OneShot<Status>::Sender>;

constexpr const char* kNoAccessBeforePaste =
    "Enable Kova Accessibility access in System Settings to paste. Use Copy to Clipboard until access is enabled.";

// Runs `step` on the main thread and waits for its answer.
template <class Step>
Status on_main(App& app, Step step) {
    auto [sender, receiver] = runtime::OneShot<Status>::make();
    Reply reply = std::make_shared<runtime::OneShot<Status>::Sender>(std::move(sender));
    app.runtime().main().post([&app, reply, step = std::move(step)]() mutable { step(app, reply); });
    auto outcome = receiver.wait();
    if (!outcome || !outcome->value) return Error("Clipboard write interrupted");
    return std::move(*outcome->value);
}

void paste_on_main(App& app, const std::string& bytes, bool is_image, bool paste, const Reply& reply) {
    auto* clipboard = app.state<ClipboardState>();
    auto* state = app.state<UtilityState>();
    if (!clipboard || !state) return;
    // Tested before the clipboard is touched.
    if (paste && !clipboard->access()->can_send_keys()) {
        reply->send(Error(kNoAccessBeforePaste));
        return;
    }
    // The focus hand-off that makes typing safe is not there yet.
    if (paste) {
        reply->send(Error("Pasting is not available yet."));
        return;
    }
    auto count = write_pasteboard(app, bytes, is_image);
    if (!count) {
        reply->send(std::move(count).error());
        return;
    }
    // The watcher sees no change: what we put back is not captured again.
    state->last_change_count.store(*count, std::memory_order_relaxed);
    reply->send({});
}

}  // namespace

Result<std::int64_t> write_pasteboard(App& app, const std::string& bytes, bool is_image) {
    auto* clipboard = app.state<ClipboardState>();
    if (!clipboard) return Error("Could not write the clipboard");
    return clipboard->access()->write(bytes, is_image);
}

// Not until pasting waits for the focus hand-off.
bool paste_available(App&) { return false; }

Status copy_to_clipboard(App& app, const std::string& bytes, bool is_image) {
    return on_main(app, [bytes, is_image](App& app, const Reply& reply) {
        auto count = write_pasteboard(app, bytes, is_image);
        reply->send(count ? Status{} : Status(std::move(count).error()));
    });
}

Status paste_text(App& app, const std::string& bytes, bool is_image, bool paste) {
    return on_main(app, [bytes, is_image, paste](App& app, const Reply& reply) {
        paste_on_main(app, bytes, is_image, paste, reply);
    });
}

}  // namespace kova_desktop::utility
