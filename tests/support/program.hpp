#pragma once
// Runs a program for a test and collects what it wrote.

#include <optional>
#include <string>
#include <vector>

namespace kova_desktop::testing {

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a program (absolute path, argument vector, no shell) with extra
// environment entries ("NAME=value", replacing inherited ones) and optional
// standard input; answers its exit status and what it wrote.
ProgramRun run_program(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {},
                       std::optional<std::string> input = std::nullopt);

}  // namespace kova_desktop::testing
