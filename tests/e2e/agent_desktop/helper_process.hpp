#pragma once
// Runs the desktop helper as the application does: exactly the given
// environment, standard input and standard error on the null device,
// standard output read to its end.

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kova_e2e {

struct HelperRun {
    int exit_code = -1;
    std::string output;     // everything on standard output
    nlohmann::json reply;   // the output read as JSON (discarded when it is none)
};

HelperRun run_helper(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                     std::chrono::milliseconds limit = std::chrono::seconds(15));

}  // namespace kova_e2e
