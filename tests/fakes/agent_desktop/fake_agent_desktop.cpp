// A scripted stand-in for the desktop helper program, for tests of the
// application's side. It records each run (its arguments and environment)
// and answers from a script, both in the folder named by
// FAKE_AGENT_DESKTOP_DIR:
//   calls.jsonl            one line per run: {"argv": [...], "env": {...}}
//   <sub-command>.json     the replies, one per run, the last one repeating:
//                          {"stdout": text, "pad": spaces after it,
//                           "exit": code, "sleep_ms": wait first,
//                           "copy_to_last_argument": file to copy there}
// Without a script for the sub-command it fails with the code FAILED.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

extern char** environ;

namespace {

using Json = nlohmann::json;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir_text = std::getenv("FAKE_AGENT_DESKTOP_DIR");
    if (!dir_text) return 3;
    const std::filesystem::path dir(dir_text);
    std::vector<std::string> words(argv + 1, argv + argc);

    Json env = Json::object();
    for (char** entry = environ; *entry; ++entry) {
        std::string text(*entry);
        auto eq = text.find('=');
        env[text.substr(0, eq)] = eq == std::string::npos ? "" : text.substr(eq + 1);
    }
    {
        std::ofstream log(dir / "calls.jsonl", std::ios::app);
        log << Json{{"argv", words}, {"env", env}}.dump() << "\n";
    }

    const std::string command = words.empty() ? "" : words.front();
    const auto script_path = dir / (command + ".json");
    if (command.empty() || !std::filesystem::exists(script_path)) {
        std::cout << R"({"ok":false,"error":{"code":"FAILED"}})" << std::endl;
        return 1;
    }
    Json replies = Json::parse(read_file(script_path));
    const auto count_path = dir / (command + ".count");
    std::size_t index = 0;
    if (std::filesystem::exists(count_path)) index = std::stoul(read_file(count_path));
    std::ofstream(count_path) << index + 1;
    const Json& reply = replies.at(std::min(index, replies.size() - 1));

    if (reply.contains("sleep_ms"))
        std::this_thread::sleep_for(std::chrono::milliseconds(reply["sleep_ms"].get<int>()));
    if (reply.contains("copy_to_last_argument") && !words.empty())
        std::filesystem::copy_file(reply["copy_to_last_argument"].get<std::string>(), words.back());
    std::string out = reply.value("stdout", "");
    out.append(reply.value("pad", std::size_t{0}), ' ');
    std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
    std::cout.flush();
    return reply.value("exit", 0);
}
