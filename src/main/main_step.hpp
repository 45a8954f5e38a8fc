#pragma once
// Window work asked for by a command or a job off the main thread: the step
// runs on the main thread (in place when the caller is there) and the caller
// waits for its answer up to a limit. A step that does not answer in time, or
// that the ending main loop dropped, answers `lost`.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/result.hpp"
#include "main/app.hpp"
#include "main/main_loop_end.hpp"
#include "runtime/main_thread.hpp"

namespace kova_desktop {

// Long enough for a busy main loop to create a window; short enough that a
// stuck one is reported instead of waited for.
inline constexpr std::chrono::seconds kMainStepLimit{10};

inline constexpr std::string_view kMainStepLost = "The window did not answer in time.";

// The signal that fires when the main loop has ended; one that never fires
// in a run without a desktop loop.
inline runtime::StopSignal loop_end_of(App& app) {
    auto* end = app.state<MainLoopEnd>();
    return end ? end->ended : runtime::StopSignal();
}

template <class Step>
std::invoke_result_t<Step&> on_main_thread(App& app, Step step, std::string_view lost = kMainStepLost,
                                           std::chrono::milliseconds limit = kMainStepLimit) {
    const auto loop_end = loop_end_of(app);
    auto answer = runtime::run_on_main(app.runtime().main(), limit, std::move(step), &loop_end);
    if (!answer) return Error(std::string(lost));
    return std::move(*answer);
}

// Asks the user for a folder with the picker of window `label` and waits for
// the choice (nothing when cancelled). The wait has no limit of its own: the
// user takes the time they need, and the picker closes unanswered at exit.
inline Result<std::optional<std::string>> choose_folder_from_task(App& app, const std::string& label,
                                                                  const std::string& title,
                                                                  const std::optional<std::string>& start,
                                                                  std::string_view lost) {
    using Chosen = Result<std::optional<std::string>>;
    const auto loop_end = loop_end_of(app);
    auto chosen = runtime::ask_on_main<Chosen>(
        app.runtime().main(), std::nullopt,
        [&app, label, title, start](const runtime::MainReply<Chosen>& reply) {
            Status shown = app.windows().choose_folder(label, title, start, [reply](std::optional<std::string> location) {
                reply.send(Chosen(std::move(location)));
            });
            if (!shown) reply.send(Chosen(std::move(shown).error()));
        },
        &loop_end);
    if (!chosen) return Error(std::string(lost));
    return std::move(*chosen);
}

// Asks the user a yes-or-no question above window `label` and waits for the
// answer; like the folder picker, without a limit of its own.
inline Result<bool> ask_from_task(App& app, const std::string& label, const Question& question, std::string_view lost) {
    const auto loop_end = loop_end_of(app);
    auto answered = runtime::ask_on_main<Result<bool>>(
        app.runtime().main(), std::nullopt,
        [&app, label, question](const runtime::MainReply<Result<bool>>& reply) {
            Status shown = app.windows().ask(label, question, [reply](bool yes) { reply.send(Result<bool>(yes)); });
            if (!shown) reply.send(Result<bool>(std::move(shown).error()));
        },
        &loop_end);
    if (!answered) return Error(std::string(lost));
    return std::move(*answered);
}

}  // namespace kova_desktop
