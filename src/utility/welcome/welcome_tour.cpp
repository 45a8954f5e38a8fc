/*
 * Keeps the tour's step as text in the settings table and offers it to the page as one command
 * that both reads and writes. The command takes the store lock and hands the locked connection to
 * set_welcome_tour_step, whose answer becomes a number or JSON null. Reads go through stored_step,
 * so text that does not parse or is out of range counts as no step.
 */
#include "utility/welcome/welcome_tour.hpp"

#include <string>

#include "main/command.hpp"
#include "main/features.hpp"
#include "utility/settings/settings_store.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility {
namespace {

constexpr const char* kKey = "welcomeTourStep";

// An unsigned decimal of at most 255: digits only, one optional leading "+".
std::optional<std::uint8_t> read_step(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Testing inside the loop keeps value at 255 or less before each multiplication, so long
        // input cannot overflow: "256" goes 2, 25, 256 and is refused.
        if (value > 255) return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

std::optional<std::uint8_t> stored_step(store::Connection& db) {
    auto step = read_step(read_setting(db, kKey, ""));
    if (step && *step <= 3) return step;
    return std::nullopt;
}

}  // namespace

Result<std::optional<std::uint8_t>> set_welcome_tour_step(store::Connection& db, std::optional<std::uint64_t> step) {
    if (step) {
        // Compared at full width, before the cast: narrowed first, 256 would become 0 and pass.
        if (*step > 3) return Error("Unknown welcome step");
        KOVA_TRY(write_setting(db, kKey, std::to_string(*step)));
        return std::optional<std::uint8_t>(static_cast<std::uint8_t>(*step));
    }
    return stored_step(db);
}

bool welcome_tour_pending(App& app) {
    auto* state = app.state<UtilityState>();
    if (!state) return false;
    auto db = state->store.lock();
    if (!db) return false;
    auto step = stored_step(**db);
    // No stored step means not pending, so the tour is pending only after a step has been written.
    return step && *step <= 2;
}

}  // namespace kova_desktop::utility

namespace kova_desktop {
namespace {

struct StepArgs {
    std::optional<std::uint8_t> step;
};
constexpr auto describe(json::Tag<StepArgs>) { return json::arguments<StepArgs>(json::field("step", &StepArgs::step)); }

CommandOutcome welcome_tour_step(CommandContext& call, const StepArgs& args) {
    auto* state = call.app().state<utility::UtilityState>();
    if (!state) return Error("Settings lock");
    auto db = state->store.lock();
    if (!db) return Error("Settings lock");
    auto step = KOVA_TRY(utility::set_welcome_tour_step(
        **db, args.step ? std::optional<std::uint64_t>(*args.step) : std::nullopt));
    if (!step) return Json(nullptr);
    return Json(static_cast<int>(*step));
}

}  // namespace

std::vector<CommandSpec> features::welcome() { return {command("welcome_tour_step", Runs::main, &welcome_tour_step)}; }

}  // namespace kova_desktop
