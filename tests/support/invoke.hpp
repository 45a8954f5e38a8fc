#pragma once
// Runs kova-invoke with a chain of calls and reads its output lines.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/program.hpp"

namespace kova_desktop::testing {

struct InvokeRun {
    int status = -1;
    std::vector<std::string> raw;       // the output lines as printed
    std::vector<nlohmann::json> lines;  // events, channel messages, {"ok"} or {"error"} per call
    std::string err;

    // The last call's answer. Events of the program's own watchers (the
    // applications index, say) can still be printed after it.
    nlohmann::json last() const {
        for (auto line = lines.rbegin(); line != lines.rend(); ++line)
            if (line->contains("ok") || line->contains("error")) return *line;
        return nullptr;
    }
    // The {"ok"}/{"error"} lines in call order.
    std::vector<nlohmann::json> answers() const {
        std::vector<nlohmann::json> out;
        for (const auto& l : lines)
            if (l.contains("ok") || l.contains("error")) out.push_back(l);
        return out;
    }
    int events_named(const std::string& name) const {
        int n = 0;
        for (const auto& l : lines)
            if (l.contains("event") && l["event"] == name) ++n;
        return n;
    }
};

// calls: {"command", "json", "--", "command", …} as kova-invoke takes them.
inline InvokeRun invoke(const std::filesystem::path& data_dir, const std::vector<std::string>& calls,
                        const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv = {KOVA_INVOKE, "--data-dir", data_dir.string()};
    argv.insert(argv.end(), calls.begin(), calls.end());
    ProgramRun run = run_program(argv, env);
    InvokeRun out;
    out.status = run.status;
    out.err = run.err;
    std::size_t start = 0;
    while (start < run.out.size()) {
        auto end = run.out.find('\n', start);
        if (end == std::string::npos) end = run.out.size();
        std::string line = run.out.substr(start, end - start);
        if (!line.empty()) {
            out.raw.push_back(line);
            out.lines.push_back(nlohmann::json::parse(line, nullptr, false));
        }
        start = end + 1;
    }
    return out;
}

// Each call as a command and its JSON argument ("" for none).
inline InvokeRun invoke_calls(const std::filesystem::path& data_dir,
                              const std::vector<std::pair<std::string, std::string>>& calls,
                              const std::vector<std::string>& env = {}) {
    std::vector<std::string> chain;
    for (const auto& [name, argument] : calls) {
        if (!chain.empty()) chain.push_back("--");
        chain.push_back(name);
        if (!argument.empty()) chain.push_back(argument);
    }
    return invoke(data_dir, chain, env);
}

}  // namespace kova_desktop::testing
