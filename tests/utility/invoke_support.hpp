#pragma once
// The launcher tests' view of the shared kova-invoke runner.

#include <string>
#include <utility>
#include <vector>

#include "support/invoke.hpp"

namespace kova_desktop::utility {

using Invocation = testing::InvokeRun;

// `calls`: each a command name and its JSON argument ("" for none).
inline Invocation invoke(const std::string& data_dir, const std::vector<std::pair<std::string, std::string>>& calls) {
    return testing::invoke_calls(data_dir, calls);
}

// The answers ({"ok":…} or {"error":…}) in call order, events left out.
inline std::vector<nlohmann::json> answers(const Invocation& run) { return run.answers(); }

}  // namespace kova_desktop::utility
