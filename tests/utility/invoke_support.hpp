#pragma once
// Runs kova-invoke with a data folder and reads its JSON lines.

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kova_desktop::utility {

struct Invocation {
    std::vector<nlohmann::json> lines;
    std::vector<std::string> raw;
    int status = -1;
};

inline std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// `calls`: each a command name and its JSON argument ("" for none).
inline Invocation invoke(const std::string& data_dir, const std::vector<std::pair<std::string, std::string>>& calls) {
    std::string cmd = std::string(KOVA_INVOKE) + " --data-dir " + shell_quote(data_dir);
    bool first = true;
    for (const auto& [name, arg] : calls) {
        if (!first) cmd += " --";
        first = false;
        cmd += " " + name;
        if (!arg.empty()) cmd += " " + shell_quote(arg);
    }
    cmd += " </dev/null 2>/dev/null";
    Invocation out;
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe) return out;
    std::string line;
    int c;
    while ((c = std::fgetc(pipe)) != EOF) {
        if (c == '\n') {
            out.raw.push_back(line);
            out.lines.push_back(nlohmann::json::parse(line, nullptr, false));
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    int status = ::pclose(pipe);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// The answers ({"ok":…} or {"error":…}) in call order, events left out.
inline std::vector<nlohmann::json> answers(const Invocation& run) {
    std::vector<nlohmann::json> out;
    for (const auto& line : run.lines)
        if (line.contains("ok") || line.contains("error")) out.push_back(line);
    return out;
}

}  // namespace kova_desktop::utility
