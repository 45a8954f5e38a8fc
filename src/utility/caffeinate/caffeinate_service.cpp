#include "utility/caffeinate/caffeinate_service.hpp"

namespace kova_desktop::utility {
namespace {

class NoDisplaySleep final : public native::DisplaySleepInhibitor {
public:
    Result<std::uint32_t> hold() override { return Error("no display-sleep service"); }
    void release(std::uint32_t) override {}
};

}  // namespace

native::DisplaySleepInhibitor& display_sleep(App& app) {
    if (auto* service = app.platform().display_sleep.get()) return *service;
    // Holds nothing and keeps nothing: one for everyone is harmless.
    static NoDisplaySleep none;
    return none;
}

}  // namespace kova_desktop::utility
