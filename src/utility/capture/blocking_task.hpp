#pragma once
// Runs a command's file work on the blocking pool and waits for it; a job
// that never answers (the pool stopped) gives the command's own sentence.

#include <functional>
#include <memory>
#include <string>

#include "core/result.hpp"
#include "main/app.hpp"
#include "main/main_step.hpp"
#include "runtime/one_shot.hpp"

namespace kova_desktop::utility::capture {

template <class T>
Result<T> on_blocking_pool(App& app, std::function<Result<T>()> job, std::string_view lost) {
    auto [sender, receiver] = runtime::OneShot<Result<T>>::make();
    app.runtime().blocking().spawn(
        [job = std::move(job), sender = std::make_shared<decltype(sender)>(std::move(sender))] { sender->send(job()); });
    auto outcome = receiver.wait();
    if (!outcome || outcome->closed || !outcome->value) return Error(std::string(lost));
    return std::move(*outcome->value);
}

// Runs one step on the main thread and waits for its answer; `lost` when
// the main loop dropped it or did not answer in time.
template <class T>
Result<T> on_main_thread(App& app, std::function<Result<T>()> step, std::string_view lost) {
    return kova_desktop::on_main_thread(app, std::move(step), lost);
}

}  // namespace kova_desktop::utility::capture
