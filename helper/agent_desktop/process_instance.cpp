#include "process_instance.hpp"

#include <fstream>
#include <sstream>
#include <vector>

namespace agent_desktop {
namespace {

std::string first_line(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

}  // namespace

std::optional<std::string> process_instance(unsigned pid) {
    if (pid == 0) return std::nullopt;
    std::string stat = first_line("/proc/" + std::to_string(pid) + "/stat");
    // The command name in parentheses may hold blanks and parentheses; the
    // fields after the last ")" start with the third one.
    auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    constexpr std::size_t start_time_index = 22 - 3;
    if (words.size() <= start_time_index) return std::nullopt;
    std::string boot = first_line("/proc/sys/kernel/random/boot_id");
    if (boot.empty()) return std::nullopt;
    return boot + ":" + words[start_time_index];
}

}  // namespace agent_desktop
