// Display-sleep holds through the first service of a list that grants one.
// Sessions differ in what keeps them awake: a full desktop has a screen
// saver service, a bare window manager may still have the login manager or
// only the X server. Each hold remembers which service holds it, so its
// release goes there.

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "native/display_sleep.hpp"

namespace kova_desktop::native {
namespace {

class FirstHolding final : public DisplaySleepInhibitor {
public:
    explicit FirstHolding(std::vector<std::unique_ptr<DisplaySleepInhibitor>> services)
        : services_(std::move(services)) {}

    Result<std::uint32_t> hold() override {
        std::lock_guard lock(mutex_);
        std::string refusals;
        for (std::size_t index = 0; index < services_.size(); ++index) {
            auto held = services_[index]->hold();
            if (held) {
                const std::uint32_t id = ++last_;
                held_.emplace(id, std::pair{index, *held});
                return id;
            }
            if (!refusals.empty()) refusals += "; ";
            refusals += held.error().message;
        }
        return Error(refusals.empty() ? std::string("no display-sleep service") : refusals);
    }

    void release(std::uint32_t hold) override {
        std::lock_guard lock(mutex_);
        auto found = held_.find(hold);
        if (found == held_.end()) return;
        const auto [index, inner] = found->second;
        held_.erase(found);
        services_[index]->release(inner);
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<DisplaySleepInhibitor>> services_;
    std::uint32_t last_ = 0;
    // Our id → the service's index and that service's own id.
    std::map<std::uint32_t, std::pair<std::size_t, std::uint32_t>> held_;
};

}  // namespace

std::unique_ptr<DisplaySleepInhibitor> make_first_holding(std::vector<std::unique_ptr<DisplaySleepInhibitor>> services) {
    return std::make_unique<FirstHolding>(std::move(services));
}

std::unique_ptr<DisplaySleepInhibitor> make_desktop_display_sleep() {
    std::vector<std::unique_ptr<DisplaySleepInhibitor>> services;
    services.push_back(make_screen_saver_inhibitor());
    services.push_back(make_logind_idle_inhibitor());
    services.push_back(make_x11_screen_saver_suspension());
    return make_first_holding(std::move(services));
}

}  // namespace kova_desktop::native
